"""pip builds the package from the source tree and installs it into the environment
whose Python runs pip. A fresh virtual environment of /usr/bin/python3, with the
system's packages (numpy, xarray, ERFA; setuptools and wheel to build with), gets
pip install --no-build-isolation --no-index of a copy of the source tree, offline;
the package's tests then run with that environment's Python and no PYTHONPATH,
import the package installed there and read the project's version. The CMake build
behind pip is of the library and the package alone, for that Python, and writes
nothing into the source tree but build-pip/; pip wheel of the same tree reuses it
and makes a wheel of the package alone.
Arguments: the source tree, the project's version, the programs veldran, mkgrid and
rec2nc (empty when it is not built). Skips (77) when /usr/bin/python3 lacks venv,
ensurepip, setuptools, wheel, numpy or its headers, or cmake is missing.
CMAKE_BUILD_PARALLEL_LEVEL (default 2) sets the compilers run at once."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE, VERSION, VELDRAN, MKGRID, REC2NC = (sys.argv[1:6] + [""])[:5]
HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"

NEEDS = ("import venv, ensurepip, setuptools, wheel, numpy, os, sysconfig; "
         "h = os.path.join(sysconfig.get_paths()['include'], 'Python.h'); "
         "os.path.exists(h) or exit('no ' + h)")
if not os.path.exists(PYTHON) or shutil.which("cmake") is None:
    print("skipped: no %s or no cmake" % PYTHON)
    sys.exit(77)
_needs = subprocess.run([PYTHON, "-c", NEEDS], capture_output=True, text=True)
if _needs.returncode != 0:
    print("skipped: %s: %s" % (PYTHON, (_needs.stderr.strip().splitlines() or ["?"])[-1]))
    sys.exit(77)


def tree(top):
    """The files under top, relative to it."""
    return {os.path.relpath(os.path.join(d, f), top) for d, _, fs in os.walk(top) for f in fs}


def copy_source(dst):
    """The source tree without the version control's folder and the build folders in it."""
    def ignore(folder, names):
        top = os.path.samefile(folder, SOURCE)
        return [n for n in names if n in ("__pycache__", ".git") or n.endswith(".egg-info")
                or top and (n.startswith("build") and os.path.isdir(os.path.join(folder, n))
                            or n == "example-run")]
    shutil.copytree(SOURCE, dst, symlinks=True, ignore=ignore)


class Venv(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.src = os.path.join(cls.tmp.name, "src")
        cls.venv = os.path.join(cls.tmp.name, "venv")
        cls.wheels = os.path.join(cls.tmp.name, "wheels")
        copy_source(cls.src)
        cls.source_files = tree(cls.src)
        # The environment of a user's shell, without what would lead Python elsewhere.
        cls.env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
        cls.env.update(PYTHONNOUSERSITE="1", PIP_DISABLE_PIP_VERSION_CHECK="1",
                       CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2"))
        cls.run_ok([PYTHON, "-m", "venv", "--system-site-packages", cls.venv])
        cls.python = os.path.join(cls.venv, "bin", "python")
        pip = [cls.python, "-m", "pip"]
        cls.run_ok(pip + ["install", "--no-build-isolation", "--no-index", "--no-cache-dir",
                          cls.src])
        cls.run_ok(pip + ["wheel", "--no-build-isolation", "--no-index", "--no-cache-dir",
                          "--no-deps", "-w", cls.wheels, cls.src])
        cls.site = cls.run_ok([cls.python, "-c",
                               "import sysconfig; print(sysconfig.get_path('platlib'))"]).strip()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def run_ok(cls, cmd):
        r = subprocess.run(cmd, env=cls.env, cwd=cls.tmp.name, capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError("%s: exit %d\n%s%s" % (" ".join(cmd), r.returncode, r.stdout,
                                                         r.stderr))
        return r.stdout

    def test_package_tests_with_the_venvs_python(self):
        # Run outside the source tree and without PYTHONPATH: only the venv has veldran.
        runs = [("package_test.py", VERSION, os.path.join(self.site, "veldran")),
                ("python_test.py", VELDRAN, MKGRID, REC2NC),
                ("almanac_test.py",)]
        for script, *args in runs:
            with self.subTest(script=script):
                r = subprocess.run([self.python, os.path.join(HERE, script)] + list(args),
                                   env=self.env, cwd=self.tmp.name, capture_output=True, text=True)
                if r.returncode == 77 and script != "package_test.py":
                    print("%s skipped: %s" % (script, r.stdout.strip()))
                    continue
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_version_and_place(self):
        out = self.run_ok([self.python, "-c", "import veldran, veldran._veldran as m; "
                           "print(veldran.__version__, veldran.__file__, m.__file__)"])
        version, init, module = out.split()
        self.assertEqual(version, VERSION)
        for f in (init, module):
            self.assertEqual(os.path.dirname(f), os.path.join(self.site, "veldran"))

    def test_build_of_the_package_alone_for_the_venvs_python(self):
        caches = glob.glob(os.path.join(self.src, "build-pip", "*", "cmake", "CMakeCache.txt"))
        self.assertEqual(len(caches), 1, caches)
        with open(caches[0]) as f:
            cache = f.read().splitlines()
        self.assertIn("VELDRAN_PYTHON_EXE:FILEPATH=" + self.python, cache)
        self.assertIn("VELDRAN_PYTHON_ONLY:BOOL=ON", cache)
        built = tree(os.path.dirname(caches[0]))
        for name in ("veldran", "mkgrid", "recinfo", "libveldranlib.a", "veldran.1"):
            self.assertNotIn(name, built)
        self.assertFalse(any(f.startswith("tests" + os.sep) for f in built))
        # pip and setuptools wrote into build-pip/ alone.
        self.assertEqual({f for f in tree(self.src) - self.source_files
                          if not f.startswith("build-pip" + os.sep)}, set())

    def test_wheel_holds_the_package_alone(self):
        wheels = os.listdir(self.wheels)
        self.assertEqual(len(wheels), 1, wheels)
        name = wheels[0].split("-")
        self.assertEqual(name[:2], ["veldran", VERSION])
        self.assertNotEqual(name[-1], "any.whl")  # it holds a compiled module
        with zipfile.ZipFile(os.path.join(self.wheels, wheels[0])) as z:
            files = [f for f in z.namelist() if not f.startswith("veldran-%s.dist-info/" % VERSION)]
        modules = [f for f in files if f.startswith("veldran/_veldran.") and f.endswith(".so")]
        self.assertEqual(len(modules), 1, files)
        # The package's files in the source tree (its templates made into _build.py),
        # and the module: no program, header, library or page.
        package = os.path.join(SOURCE, "api", "python", "veldran")
        want = {"veldran/" + f for f in os.listdir(package)
                if os.path.isfile(os.path.join(package, f)) and not f.endswith(".in")}
        self.assertEqual(set(files), want | {"veldran/_build.py", modules[0]})


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
