"""cmake --install puts the programs into bin/, a manual page for each into
share/man/man1 (veldran(1) from the README, the tools' from their --help) and the
README into share/doc/veldran, and veldran(1) says what the README says; a project
of its own finds the
installed library with find_package(veldran), and /usr/bin/python3 the installed
package, and both get the program's values.
Arguments: the build folder, the README."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

BUILD, README = sys.argv[1:3]
CONSUMER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "consumer")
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
            bin = os.path.join(prefix, "bin")
            subprocess.run([os.path.join(bin, "mkgrid"), "in.grd", "9", "4", "2", "6", "6", "1",
                            "little"], check=True, cwd=work, capture_output=True)
            with open(os.path.join(work, "card"), "w") as f:
                f.write(card("172.", "0.", "3600.", "1", "1361."))
            subprocess.run([os.path.join(bin, "veldran"), "in.grd", "out.fso", "card"], check=True,
                           cwd=work, capture_output=True)
            want = [v for r in records(os.path.join(work, "out.fso")) for v in r]
            # The Python package, where /usr/bin/python3 finds it under the prefix.
            site = os.path.join(prefix, "lib", "python3", "dist-packages")
            py = None
            if os.path.isdir(os.path.join(site, "veldran")):
                py = subprocess.run(
                    ["/usr/bin/python3", "-c",
                     "import veldran; g = veldran.gaussian_grid(4, 9); "
                     "print(*(v.hex() for v in veldran.fso(g, 172, 0, 3600, 6, 2, "
                     "solarc=1361).ravel()))"],
                    env=dict(os.environ, PYTHONPATH=site), check=True, capture_output=True,
                    text=True).stdout.split()
        self.assertEqual(len(want), 72)
        self.assertEqual([float.fromhex(v) for v in got], want)
        if py is not None:
            self.assertEqual([float.fromhex(v) for v in py], want)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
