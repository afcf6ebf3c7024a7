"""cmake --install puts the programs into bin/, a manual page for each into
share/man/man1 (veldran(1) from the README, the tools' from their --help) and the
README into share/doc/veldran, and veldran(1) says what the README says; a project
of its own finds the
installed library with find_package(veldran), and /usr/bin/python3 the installed
package, and both get the program's values; the package's module builds from its
source against the installed headers and library alone, and gets them too.
Arguments: the build folder, the README."""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD, README = sys.argv[1:3]
CONSUMER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "consumer")
PACKAGE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "api",
                       "python")
# The run of the consumer, in the Python package's words: its values in hexadecimal.
PYRUN = ("import veldran; g = veldran.Grid.gaussian(4, 9); "
         "print(*(v.hex() for v in veldran.fso(g, veldran.Card(172, 0, 3600, solarc=1361), "
         "veldran.Steps.records(6, 12, 12)).ravel()))")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from recfile import card, records  # noqa: E402


def plain(roff):
    """The words of a roff text, without font changes and table markup."""
    roff = re.sub(r"\\f[BIRP]", "", roff).replace("\\&", "").replace("\\-", "-").replace("\\e", "\\")
    roff = re.sub(r"^\.SH (.*)$", r"\1", roff, flags=re.M)
    roff = re.sub(r"^(\..*|'.*|allbox.*|[lbx ]+\.)$", " ", roff, flags=re.M)
    for mark in ("T{", "T}", "@"):
        roff = roff.replace(mark, " ")
    return " ".join(roff.split())


class Install(unittest.TestCase):
    def test_programs_and_manual_page(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                           capture_output=True)
            bins = set(os.listdir(os.path.join(prefix, "bin")))
            self.assertTrue({"veldran", "mkgrid", "recinfo", "quicklook"} <= bins, bins)
            for b in bins:
                self.assertTrue(os.access(os.path.join(prefix, "bin", b), os.X_OK), b)
            with open(os.path.join(prefix, "share", "man", "man1", "veldran.1")) as f:
                man = plain(f.read())
            # A page for every program installed, from its --help: its usage is the
            # synopsis; and the README beside them.
            for b in bins:
                with open(os.path.join(prefix, "share", "man", "man1", b + ".1")) as f:
                    page = plain(f.read())
                self.assertIn("NAME %s - " % b, page)
                if b != "veldran":
                    helptext = subprocess.run([os.path.join(prefix, "bin", b), "--help"],
                                              check=True, capture_output=True, text=True).stdout
                    usage = helptext.split("\n")[0].replace("usage: ", "")
                    self.assertIn("SYNOPSIS " + " ".join(usage.split()), page)
            self.assertTrue(os.path.exists(os.path.join(prefix, "share", "doc", "veldran",
                                                        "README.md")))
        for part in ("SYNOPSIS", "INPUT CARD", "FILES", "ENVIRONMENT", "EXIT STATUS"):
            self.assertIn(part, man)
        # Every row of the README's tables of card columns, environment and
        # termination codes stands in the manual page.
        with open(README) as f:
            text = f.read()
        rows = re.findall(r"^\| (VELDRAN|JCLPNT|RECPUT|[0-9]+-[0-9]+|`F\w+`) \|.*$", text, re.M)
        self.assertGreater(len(rows), 15)
        for row in re.findall(r"^\| (?:VELDRAN|JCLPNT|RECPUT|[0-9]+-[0-9]+|`F\w+`) \|.*$", text, re.M):
            words = " ".join(c.strip() for c in re.split(r"(?<!\\)\|", row)[1:-1])
            words = " ".join(words.replace("`", "").replace("\\|", "|").split())
            self.assertIn(words, man)


    def program_values(self, prefix, work):
        """The values of the installed program's run of the consumer, at density 1."""
        bin = os.path.join(prefix, "bin")
        subprocess.run([os.path.join(bin, "mkgrid"), "in.grd", "9", "4", "2", "6", "6", "1",
                        "little"], check=True, cwd=work, capture_output=True)
        with open(os.path.join(work, "card"), "w") as f:
            f.write(card("172.", "0.", "3600.", "1", "1361."))
        subprocess.run([os.path.join(bin, "veldran"), "in.grd", "out.fso", "card"], check=True,
                       cwd=work, capture_output=True)
        return [v for r in records(os.path.join(work, "out.fso")) for v in r]

    def test_library_from_the_install_prefix(self):
        with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as work:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                           capture_output=True)
            self.assertTrue(os.path.exists(os.path.join(prefix, "include", "veldran",
                                                        "insolation.h")))
            build = os.path.join(work, "build")
            for cmd in (["cmake", "-S", CONSUMER, "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix],
                        ["cmake", "--build", build]):
                r = subprocess.run(cmd, capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            got = subprocess.run([os.path.join(build, "consumer")], check=True,
                                 capture_output=True, text=True).stdout.split()
            # The installed program on the same run, at density 1.
            want = self.program_values(prefix, work)
            # The Python package, where /usr/bin/python3 finds it under the prefix.
            site = os.path.join(prefix, "lib", "python3", "dist-packages")
            py = None
            if os.path.isdir(os.path.join(site, "veldran")):
                py = subprocess.run(["/usr/bin/python3", "-c", PYRUN],
                                    env=dict(os.environ, PYTHONPATH=site), check=True,
                                    capture_output=True, text=True).stdout.split()
        self.assertEqual(len(want), 72)
        self.assertEqual([float.fromhex(v) for v in got], want)
        if py is not None:
            self.assertEqual([float.fromhex(v) for v in py], want)

    def test_python_module_from_the_install_prefix(self):
        # The module's source built as a user would build it, against the installed
        # headers and library alone (tests/consumer/python), beside the package's
        # Python files: the program's values.
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            if re.search(r"^VELDRAN_SANITIZE:BOOL=ON$", f.read(), re.M):
                self.skipTest("a module built with the sanitizers cannot be loaded into Python")
        with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as work:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                           capture_output=True)
            build = os.path.join(work, "build")
            r = subprocess.run(["cmake", "-S", os.path.join(CONSUMER, "python"), "-B", build,
                                "-DCMAKE_PREFIX_PATH=" + prefix,
                                "-DPython_EXECUTABLE=/usr/bin/python3",
                                "-DVELDRAN_BINDING=" + os.path.join(PACKAGE, "_veldran.cpp")],
                               capture_output=True, text=True)
            skip = re.search(r"skip: (.*)", r.stdout + r.stderr)
            if r.returncode != 0 and skip:
                self.skipTest(skip.group(1).strip())
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            r = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            package = os.path.join(work, "site", "veldran")
            os.makedirs(package)
            for f in glob.glob(os.path.join(PACKAGE, "veldran", "*.py")) + glob.glob(
                    os.path.join(build, "_veldran*.so")):
                shutil.copy(f, package)
            py = subprocess.run(["/usr/bin/python3", "-c", PYRUN],
                                env=dict(os.environ, PYTHONPATH=os.path.join(work, "site")),
                                capture_output=True, text=True)
            self.assertEqual(py.returncode, 0, py.stderr)
            want = self.program_values(prefix, work)
        self.assertEqual(len(want), 72)
        self.assertEqual([float.fromhex(v) for v in py.stdout.split()], want)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
