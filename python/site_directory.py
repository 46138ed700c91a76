# SPDX-License-Identifier: BSD-3-Clause
"""Prints where this Python interpreter looks for packages under a prefix,
relative to it: the first site-packages or dist-packages folder of sys.path
inside the prefix (Debian's python3 gives lib/python3.X/dist-packages for
/usr/local), else the interpreter's own layout for that prefix
(lib/python3.X/site-packages, what a virtual environment there searches).
Run by `cmake --install` (python/CMakeLists.txt):

    python3 python/site_directory.py /usr/local
"""

import os
import sys
import sysconfig


def site_directory(prefix):
    prefix = os.path.realpath(prefix)
    for entry in sys.path:
        if entry and os.path.basename(entry) in ("site-packages", "dist-packages"):
            real = os.path.realpath(entry)
            if real.startswith(prefix + os.sep):
                return os.path.relpath(real, prefix)
    layout = sysconfig.get_path("purelib", "posix_prefix", {"base": prefix, "platbase": prefix})
    return os.path.relpath(layout, prefix)


if __name__ == "__main__":
    print(site_directory(sys.argv[1]))
