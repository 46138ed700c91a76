# SPDX-License-Identifier: BSD-3-Clause
"""The package's version: the one place it is written (pyproject.toml reads
it from here; the library's own version, which the tests compare it with,
comes from the top-level CMakeLists.txt)."""

__version__ = "0.1.0"
