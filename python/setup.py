# SPDX-License-Identifier: BSD-3-Clause
"""Build step of the vellamor package (the metadata is in pyproject.toml).

Without VELLAMOR_BUILD_DIR the package is pure Python and finds libvellamor
at run time (VELLAMOR_LIBRARY, an installed prefix, the system loader; see
vellamor/capi.py). With VELLAMOR_BUILD_DIR naming a CMake build of the
library (absolute, or relative to where pip is run), that build's
libvellamor, liborvinta and libpalundra are copied
into vellamor/_libs under their SONAMEs, and the wheel is marked as one for
this platform:

    VELLAMOR_BUILD_DIR=build pip install --no-index --no-build-isolation ./python
"""

import ast
import os
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

# The libraries and where a CMake build puts them, relative to its top.
LIBRARIES = ("libvellamor.so.0", "platform/liborvinta.so.0", "platform/libpalundra.so.0")


def build_dir():
    """VELLAMOR_BUILD_DIR as the user meant it: pip runs this script in the
    package's own folder, so a relative path is taken from the directory pip
    was started in (PWD), else from the source tree's top."""
    given = os.environ.get("VELLAMOR_BUILD_DIR")
    if not given or os.path.isabs(given):
        return given
    here = os.path.dirname(os.path.abspath(__file__))
    for base in (os.environ.get("PWD"), os.path.dirname(here), os.getcwd()):
        if base and os.path.exists(os.path.join(base, given, LIBRARIES[0])):
            return os.path.join(base, given)
    return given


BUILD_DIR = build_dir()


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


def version():
    """__version__ of vellamor/_version.py, read without importing the package."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vellamor", "_version.py")
    with open(path, encoding="utf-8") as source:
        for node in ast.parse(source.read()).body:
            if isinstance(node, ast.Assign) and any(getattr(t, "id", None) == "__version__" for t in node.targets):
                return ast.literal_eval(node.value)
    raise SystemExit("no __version__ in " + path)


setup(version=version(), packages=["vellamor"], package_data={"vellamor": ["py.typed"]},
      cmdclass={"build_py": BuildWithLibraries}, distclass=PlatformDistribution)
