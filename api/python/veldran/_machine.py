"""The processor the package runs on against the one its module was built for. The
module holds machine code for one processor (x86-64 with its AVX2 and AVX-512
paths); on another it does not load, or, under an emulator, runs slowly."""
import platform
import warnings


class MachineWarning(RuntimeWarning):
    """The package was built for another processor than the one it runs on."""


# The names different systems give the same processor (platform.machine() says
# AMD64 on Windows, arm64 on macOS; CMake says what uname says).
_SAME = {"amd64": "x86_64", "x64": "x86_64", "x86-64": "x86_64", "em64t": "x86_64",
         "arm64": "aarch64", "armv8": "aarch64", "armv8l": "aarch64",
         "i386": "x86", "i486": "x86", "i586": "x86", "i686": "x86"}


def normalise(name):
    """The name of a processor in one spelling: x86_64, aarch64, x86 or as given
    (lower case)."""
    name = name.strip().lower()
    return _SAME.get(name, name)


def mismatch(built, running):
    """The one-line warning for a module built for the processor `built` that runs
    on `running`; None when they are the same processor, or one of them is unknown
    (empty)."""
    if not built.strip() or not running.strip() or normalise(built) == normalise(running):
        return None
    return ("veldran was built for %s and this machine is %s: its module may not load "
            "here; build the package on this machine" % (built, running))


def check(built, running=None):
    """Warns with MachineWarning when the package built for `built` runs on another
    processor (running: platform.machine() by default). True when it warned."""
    text = mismatch(built, platform.machine() if running is None else running)
    if text is not None:
        warnings.warn(text, MachineWarning, stacklevel=2)
    return text is not None
