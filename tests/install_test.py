"""cmake --install puts the programs into bin/, a manual page for each into
share/man/man1 (veldran(1) from doc/program.md, the tools' from their --help) and
README.md with doc/*.md into share/doc/veldran, and veldran(1) says what
doc/program.md says, every sentence, table row and example of it; a project of its
own finds the installed library with find_package(veldran), and /usr/bin/python3 the installed
package, and both get the program's values; the package's module builds from its
source against the installed headers and library alone, and gets them too.
Arguments: the build folder, doc/program.md."""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD, PROGRAM = sys.argv[1:3]
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(PROGRAM)))
CONSUMER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "consumer")
PACKAGE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "api",
                       "python")
# The run of the consumer, in the Python package's words: its values in hexadecimal.
PYRUN = ("import veldran; g = veldran.Grid.gaussian(ilat=4, ilg1=9); "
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


def markdown_units(text):
    """The words of each paragraph, list item, table row and line of a fenced block
    of a Markdown text, as a reader sees them (a shell block's lines after "$ ")."""
    units, para, fence = [], [], None

    def flush():
        if para:
            units.append(" ".join(para))
            para.clear()

    for line in text.split("\n"):
        if fence is not None:
            if line.startswith("```"):
                fence = None
            elif line.strip():
                units.append(("$ " if fence == "sh" else "") + line)
        elif line.startswith("```"):
            flush()
            fence = (line[3:].split() or [""])[0]
        elif not line.strip() or line.startswith("#"):
            flush()
        elif line.startswith("|"):
            flush()
            cells = [c.strip() for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
            if not all(re.fullmatch(r"-+", c) for c in cells):
                units.append(" ".join(cells))
        elif line.startswith("- "):
            flush()
            para.append(line[2:])
        else:
            para.append(line.strip())
    flush()
    words = []
    for u in units:
        u = re.sub(r"\[([^]]*)\]\([^)]*\)", r"\1", u).replace("`", "").replace("\\|", "|")
        words.append(" ".join(u.split()))
    return words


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
            # synopsis; and the documentation beside them.
            for b in bins:
                with open(os.path.join(prefix, "share", "man", "man1", b + ".1")) as f:
                    page = plain(f.read())
                self.assertIn("NAME %s - " % b, page)
                if b != "veldran":
                    helptext = subprocess.run([os.path.join(prefix, "bin", b), "--help"],
                                              check=True, capture_output=True, text=True).stdout
                    usage = helptext.split("\n")[0].replace("usage: ", "")
                    self.assertIn("SYNOPSIS " + " ".join(usage.split()), page)
            docs = os.path.join(prefix, "share", "doc", "veldran")
            want = ["README.md"] + ["doc/" + f for f in os.listdir(os.path.join(SOURCE, "doc"))
                                    if f.endswith(".md")]
            for f in want:
                self.assertTrue(os.path.exists(os.path.join(docs, f)), f)
        for part in ("SYNOPSIS", "COMMAND LINE", "INPUT CARD", "LISTING", "FILES",
                     "ENVIRONMENT", "EXIT STATUS"):
            self.assertIn(" %s " % part, man)
        # Every sentence, table row (card columns, environment, termination codes)
        # and example line of doc/program.md stands in the manual page.
        with open(PROGRAM) as f:
            units = markdown_units(f.read())
        self.assertGreater(len(units), 80)
        for row in ("11-15 DAY ", "F_UFMTENDIAN big or little ", "VELDRAN -9 ", "RECPUT -1, -2 "):
            self.assertTrue(any(u.startswith(row) for u in units), row)
        for words in units:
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

    @staticmethod
    def cache(name):
        """The value of name in the build's CMake cache ("" when it has none)."""
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            m = re.search(r"^%s:[A-Z]+=(.*)$" % re.escape(name), f.read(), re.M)
        return m.group(1) if m else ""

    @staticmethod
    def package_site(prefix):
        """The folder under prefix that cmake --install put the package veldran in, or
        None when it installed none."""
        found = glob.glob(os.path.join(prefix, "**", "veldran", "_veldran*.so"), recursive=True)
        return os.path.dirname(os.path.dirname(found[0])) if found else None

    def test_python_package_where_its_python_looks(self):
        # cmake --install --prefix P puts the package where its Python
        # (VELDRAN_PYTHON_EXE) finds it under P, asked when it installs: here P is a
        # temporary folder made the Python's user base (PYTHONUSERBASE), so that the
        # Python searches it; the package imports from there with no PYTHONPATH, of
        # the project's version. With VELDRAN_PYTHON_DIR, that folder under P.
        python = self.cache("VELDRAN_PYTHON_EXE")
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        with tempfile.TemporaryDirectory() as prefix:
            env["PYTHONUSERBASE"] = prefix
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                           capture_output=True, env=env)
            site = self.package_site(prefix)
            if site is None:
                self.skipTest("the Python package is not built")
            if self.cache("VELDRAN_PYTHON_DIR"):
                self.assertEqual(os.path.relpath(site, prefix),
                                 os.path.normpath(self.cache("VELDRAN_PYTHON_DIR")))
                env["PYTHONPATH"] = site
            got = subprocess.run([python, "-c", "import veldran; print(veldran.__version__); "
                                  "print(veldran.__file__)"], env=env, cwd="/", check=True,
                                 capture_output=True, text=True).stdout.split("\n")
            self.assertEqual(got[0], self.cache("CMAKE_PROJECT_VERSION"))
            self.assertTrue(got[1].startswith(site + os.sep), got[1])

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
            # The Python package, where its Python finds it under the prefix.
            site = self.package_site(prefix)
            py = None
            if site is not None:
                py = subprocess.run([self.cache("VELDRAN_PYTHON_EXE"), "-c", PYRUN],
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
            # The package's Python files, and those the build writes: the module and
            # _build.py, its version and processor.
            for f in glob.glob(os.path.join(PACKAGE, "veldran", "*.py")) + glob.glob(
                    os.path.join(build, "_veldran*.so")) + [os.path.join(build, "_build.py")]:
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
