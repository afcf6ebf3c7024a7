"""What the package says of itself: veldran.__version__ is the project's version; the
package and its module are imported from the folder given; the module was built
for this processor; the check of the processor it was built for against the one it
runs on, on a table of names, and the one warning an import on another processor
gives. Arguments: the project's version, the folder the package must come from."""
import os
import platform
import subprocess
import sys
import unittest
import warnings

try:
    import veldran
    from veldran import _machine
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

VERSION, FOLDER = sys.argv[1:3]

# The processor the module was built for, the one it runs on, and whether the
# package warns: the same processor under the names of different systems does not.
MACHINES = [
    ("x86_64", "x86_64", False),
    ("x86_64", "AMD64", False),
    ("AMD64", "x86_64", False),
    ("aarch64", "arm64", False),
    ("x86_64", "aarch64", True),
    ("x86_64", "arm64", True),
    ("aarch64", "x86_64", True),
    ("x86_64", "i686", True),
    ("x86_64", "ppc64le", True),
    ("x86_64", "", False),  # platform.machine() knows no name
]


class Package(unittest.TestCase):
    def test_version_is_the_projects(self):
        self.assertEqual(veldran.__version__, VERSION)

    def test_imported_from_the_folder(self):
        for module in (veldran, veldran._veldran):
            self.assertEqual(os.path.dirname(os.path.realpath(module.__file__)),
                             os.path.realpath(FOLDER), module.__name__)

    def test_built_for_this_processor(self):
        self.assertIsNone(_machine.mismatch(veldran._build.machine, platform.machine()))

    def test_machine_check(self):
        for built, running, warns in MACHINES:
            with self.subTest(built=built, running=running):
                with warnings.catch_warnings(record=True) as got:
                    warnings.simplefilter("always")
                    self.assertEqual(_machine.check(built, running), warns)
                self.assertEqual(len(got), int(warns))
                if warns:
                    self.assertIs(got[0].category, veldran.MachineWarning)
                    self.assertTrue(issubclass(veldran.MachineWarning, RuntimeWarning))
                    text = str(got[0].message)
                    self.assertIn("built for %s and this machine is %s" % (built, running), text)
                    self.assertNotIn("\n", text)

    def test_import_on_another_processor_warns_once(self):
        # platform.machine() naming another processor than the module's: the import
        # says so in one warning (and the module, built for this one, still loads).
        built = veldran._build.machine
        other = "s390x" if _machine.normalise(built) != "s390x" else "x86_64"
        code = ("import platform, warnings; warnings.simplefilter('always'); "
                "platform.machine = lambda: %r; import veldran; print(veldran.__version__)")
        for running, warns in ((other, True), (platform.machine(), False)):
            with self.subTest(running=running):
                r = subprocess.run([sys.executable, "-c", code % running], capture_output=True,
                                   text=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.strip(), VERSION)
                said = [line for line in r.stderr.splitlines() if "MachineWarning" in line]
                self.assertEqual(len(said), int(warns), r.stderr)
                if warns:
                    self.assertIn("built for %s and this machine is %s" % (built, other), said[0])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
