"""The build of the Python package veldran behind pip (pyproject.toml).

Why setuptools: pip must build the package offline with what Debian ships
(python3-setuptools, python3-wheel, pybind11-dev, cmake), and Debian has no
CMake-aware build backend. setuptools.build_meta with this file is the backend: it
keeps CMakeLists.txt the one description of the build, so pip's module is the
module the tests test. build_ext configures the project with VELDRAN_PYTHON_ONLY
(the library and the package alone: no programs, tools, tests, Fortran, netCDF,
benchmarks or manual pages) for the Python that runs pip (sys.executable), builds
it and lets cmake --install put the package into setuptools' build folder, from
which setuptools makes the wheel or installs it.

The version is the project's one, read from project(veldran VERSION ...).
Everything pip and setuptools write goes to build-pip/ (ignored by git); the CMake
build in it is kept between runs, one per Python version. CMAKE_BUILD_PARALLEL_LEVEL
sets how many compilers run at once."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD_BASE = os.path.join(HERE, "build-pip")
os.makedirs(BUILD_BASE, exist_ok=True)  # egg_info writes only into a folder that exists


def project_version():
    with open(os.path.join(HERE, "CMakeLists.txt")) as f:
        return re.search(r"^project\(veldran VERSION ([0-9.]+)", f.read(), re.M).group(1)


class CMakeBuild(build_ext):
    """Builds the module veldran._veldran, and the package around it, with CMake."""

    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        # The folder setuptools takes the built package from: the module's package's parent.
        lib = os.path.dirname(os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name))))
        # A build configured for another Python (same version, other environment) or
        # from a source tree since moved starts again: the cache holds their paths.
        cache = os.path.join(build, "CMakeCache.txt")
        if os.path.exists(cache):
            with open(cache) as f:
                text = f.read()
            if ("VELDRAN_PYTHON_EXE:FILEPATH=%s\n" % sys.executable not in text
                    or "CMAKE_HOME_DIRECTORY:INTERNAL=%s\n" % HERE not in text):
                shutil.rmtree(build)
        configure = ["cmake", "-S", HERE, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                     "-DVELDRAN_PYTHON_ONLY=ON", "-DVELDRAN_PYTHON_EXE=" + sys.executable,
                     "-DVELDRAN_PYTHON_DIR=."]
        try:  # pybind11 from PyPI, in pip's isolated build environment
            import pybind11
            configure.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:  # the system's (Debian: pybind11-dev)
            pass
        make = ["cmake", "--build", build]
        if self.parallel:
            make += ["--parallel", str(self.parallel)]
        for command in (configure, make,
                        ["cmake", "--install", build, "--prefix", lib, "--strip"]):
            subprocess.run(command, check=True)


setup(
    version=project_version(),
    packages=["veldran"],
    package_dir={"veldran": "api/python/veldran"},
    ext_modules=[Extension("veldran._veldran", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
    zip_safe=False,
)
