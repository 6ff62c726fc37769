"""The wheel of ascii_server: setuptools drives the project's CMake build.

CMake builds the extension module (the _ascii_server target) and the two
libraries; build_ext below copies the module and both libraries, by their
sonames, into the package and points the module's rpath at $ORIGIN, so the
installed package needs nothing outside itself. The package's .py and .pyi
files and py.typed come from python/ascii_server by setuptools' own
build_py.

ASCII_SERVER_BUILD_DIR names the CMake build folder to take: an existing
build (build/native) is built for the module's target only; a folder with
no build in it yet is configured first (Release, no tools, no tests).
Without it the build goes under setuptools' build_temp. Needs cmake, a C++
compiler, python3-dev and patchelf.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
TARGET = "_ascii_server"


def project_version():
    """The version of the top CMakeLists.txt's project(), the package's own."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as lists:
        found = re.search(r"^project\(ascii_server VERSION ([0-9.]+)", lists.read(), re.MULTILINE)
    if not found:
        sys.exit("setup.py: no project(ascii_server VERSION ...) in " + os.path.join(SOURCE, "CMakeLists.txt"))
    return found.group(1)


def run(command):
    print(" ".join(command), flush=True)
    subprocess.run(command, check=True)


class FreshBuildPy(build_py):
    """Lays out the package afresh: a file gone from the sources (or a
    library of an older build) must not ride along from a previous wheel."""

    def run(self):
        shutil.rmtree(os.path.join(self.build_lib, "ascii_server"), ignore_errors=True)
        super().run()


class CMakeBuild(build_ext):
    """Builds the module with CMake and lays it out with its libraries."""

    def build_extension(self, ext):
        for tool, why in (("cmake", "to build the module"), ("patchelf", "to set the module's rpath")):
            if shutil.which(tool) is None:
                sys.exit("setup.py: " + tool + " is needed " + why + " (apt-get install " + tool + ")")
        build = os.environ.get("ASCII_SERVER_BUILD_DIR") or os.path.join(os.path.abspath(self.build_temp), "cmake")
        build = os.path.abspath(build)
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            run(["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                 "-DASCII_SERVER_BUILD_TOOLS=OFF", "-DPython3_EXECUTABLE=" + sys.executable])
        run(["cmake", "--build", build, "--target", TARGET, "-j", str(os.cpu_count() or 1)])

        listing = os.path.join(build, "python", "wheel_binaries.txt")
        if not os.path.exists(listing):
            sys.exit("setup.py: " + listing + " is missing: the build has no Python module (python3-dev?)")
        with open(listing, encoding="utf-8") as lines:
            module, *libraries = [line.strip() for line in lines if line.strip()]

        # The module under the name setuptools gives it, the libraries under
        # their sonames (the file itself, not the link), all in one folder.
        destination = os.path.abspath(self.get_ext_fullpath(ext.name))
        package = os.path.dirname(destination)
        os.makedirs(package, exist_ok=True)
        shutil.copyfile(module, destination)
        run(["patchelf", "--set-rpath", "$ORIGIN", destination])
        for library in libraries:
            copied = os.path.join(package, os.path.basename(library))
            shutil.copyfile(os.path.realpath(library), copied)
            # Their build-tree paths mean nothing once installed.
            run(["patchelf", "--remove-rpath", copied])


setup(
    version=project_version(),
    # No sources of setuptools' own: CMake builds the module. The entry
    # makes the wheel one for this interpreter and platform.
    ext_modules=[Extension("ascii_server." + TARGET, sources=[])],
    cmdclass={"build_py": FreshBuildPy, "build_ext": CMakeBuild},
)
