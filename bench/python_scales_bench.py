#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Python: 10^6 UTC instants to TAI and to UT1 through vellamor.convert (one
array call), beside astropy.time in the same run (Debian's python3-astropy,
IERS-B data bundled with it, nothing downloaded), and beside the binding's
per-instant function for scale.

    VELLAMOR_LIBRARY=build/libvellamor.so PYTHONPATH=python /usr/bin/python3 bench/python_scales_bench.py

Prints the best of several runs of each, in milliseconds for 10^6 instants,
and astropy's time over ours. docs/benchmarks.md holds the figures.
"""

import os
import sys
import time

import numpy
from astropy.time import Time
from astropy.utils import iers

import vellamor

iers.conf.auto_download = False  # the bundled IERS-B table only
COUNT = 10 ** 6
PER_CALL_COUNT = 10 ** 5
REPEATS = int(os.environ.get("VELLAMOR_BENCH_REPEATS", "5"))
MJD_OF_DS50_ZERO = 33281.0


def best(function, repeats=REPEATS):
    """The least wall time of function() over the repeats, in seconds."""
    times = []
    for _ in range(repeats):
        started = time.perf_counter()
        function()
        times.append(time.perf_counter() - started)
    return min(times)


def main():
    rng = numpy.random.default_rng(13)
    # 1973-2021: inside both the built-in constants and astropy's IERS-B.
    mjd = rng.uniform(41683.0, 59215.0, COUNT)
    ds50 = mjd - MJD_OF_DS50_ZERO
    vellamor.clear()
    vellamor.load_builtin()
    # Warm both up (library binding, IERS table read).
    vellamor.convert(ds50[:10], "utc", "ut1")
    Time(mjd[:10], format="mjd", scale="utc").ut1  # noqa: B018

    rows = []
    for scale in ("tai", "ut1"):
        ours = best(lambda: vellamor.convert(ds50, "utc", scale))
        astropy = best(lambda: getattr(Time(mjd, format="mjd", scale="utc"), scale), repeats=max(2, REPEATS // 2))
        rows.append((scale, ours, astropy))
    function = vellamor.capi.UTCToTAI
    few = ds50[:PER_CALL_COUNT].tolist()
    per_call = best(lambda: [function(t) for t in few], repeats=3) * (COUNT / PER_CALL_COUNT)

    print("machine: %s, Python %s, numpy %s, astropy %s" % (os.uname().machine, sys.version.split()[0],
                                                            numpy.__version__, __import__("astropy").__version__))
    print("%-8s %14s %16s %10s" % ("UTC to", "vellamor ms", "astropy ms", "astropy/ours"))
    for scale, ours, astropy in rows:
        print("%-8s %14.1f %16.1f %10.1f" % (scale.upper(), ours * 1e3, astropy * 1e3, astropy / ours))
    print("UTCToTAI one call per instant through ctypes: %.0f ms for 10^6 (from 10^5)" % (per_call * 1e3))


if __name__ == "__main__":
    main()
