"""Build step of the vellamor package (the metadata is in pyproject.toml).

Without VELLAMOR_BUILD_DIR the package is pure Python and finds libvellamor
at run time (VELLAMOR_LIBRARY, an installed prefix, the system loader; see
vellamor/capi.py). With VELLAMOR_BUILD_DIR naming a CMake build of the
library, that build's libvellamor, liborvinta and libpalundra are copied
into vellamor/_libs under their SONAMEs, and the wheel is marked as one for
this platform:

    VELLAMOR_BUILD_DIR=build pip install --no-index --no-build-isolation ./python
"""

import os
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

BUILD_DIR = os.environ.get("VELLAMOR_BUILD_DIR")
# The libraries and where a CMake build puts them, relative to its top.
LIBRARIES = ("libvellamor.so.0", "platform/liborvinta.so.0", "platform/libpalundra.so.0")


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "vellamor", "_libs")
        # Never libraries left from an earlier build in the same folder.
        shutil.rmtree(target, ignore_errors=True)
        if not BUILD_DIR:
            return
        os.makedirs(target)
        for relative in LIBRARIES:
            source = os.path.join(BUILD_DIR, relative)
            if not os.path.exists(source):
                raise SystemExit("VELLAMOR_BUILD_DIR=%s holds no %s: build the library first" % (BUILD_DIR, relative))
            # The file itself, not the SONAME link.
            shutil.copyfile(os.path.realpath(source), os.path.join(target, os.path.basename(relative)))


class PlatformDistribution(Distribution):
    def has_ext_modules(self):
        return bool(BUILD_DIR)


setup(cmdclass={"build_py": BuildWithLibraries}, distclass=PlatformDistribution)
