#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Draws the thread scaling of the table lookups from tcon_bench's JSON output.

    bench/plot_scaling.py FIGURE.png RESULTS.json [RESULTS.json ...]

Each RESULTS.json is what `tcon_bench --benchmark_filter=Threads
--benchmark_repetitions=N --benchmark_out=RESULTS.json` writes; the
repetitions of several runs are pooled. Two panels,
UTCToTAI over the leap-second table and UTCToUT1 over 20,000 daily records:
lookups per second against threads, without and with the writer reloading the
whole table every 5 ms, beside the shared-nothing ideal (one thread's rate
times the thread count) and the same search on each thread's own records (what
the machine gives when nothing is shared), and that search's scaling applied
to the lookup's one-thread rate (the machine's ideal: where a lookup that
shares nothing would be). Medians of the repetitions; the bars span the
smallest to the largest repetition. Also prints, per thread count, each
series' scaling (its throughput over its own one-thread rate times the
thread count; with the writer, over the lookup's one-thread rate without
it) and each lookup's scaling over the shared-nothing search's.

Needs matplotlib (Debian's python3-matplotlib, hence /usr/bin/python3).
"""

import collections
import json
import re
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

# Panel title -> (label, benchmark family) of each drawn series; the first
# family is the one whose one-thread rate defines the ideal.
PANELS = {
    "UTCToTAI, 28 leap-second records": [
        ("UTCToTAI", "BM_UTCToTAI_Threads"),
        ("UTCToTAI, writer reloading every 5 ms", "BM_UTCToTAI_Threads_Reloading"),
        ("upper_bound on each thread's own records", "BM_UpperBound_LeapTable_Threads"),
    ],
    "UTCToUT1, 20,000 daily records": [
        ("UTCToUT1", "BM_UTCToUT1_Threads"),
        ("UTCToUT1, writer reloading every 5 ms", "BM_UTCToUT1_Threads_Reloading"),
        ("same search on each thread's own records", "BM_SearchWithoutAccess_Daily20000_Threads"),
    ],
}
RUN_NAME = re.compile(r"^(?P<family>BM_\w+?)/real_time/threads:(?P<threads>\d+)$")


def throughputs(paths):
    """family -> threads -> list of items per second, one per repetition."""
    runs = collections.defaultdict(lambda: collections.defaultdict(list))
    for path in paths:
        with open(path, encoding="utf-8") as results:
            benchmarks = json.load(results)["benchmarks"]
        for run in benchmarks:
            if run.get("run_type") != "iteration":
                continue
            match = RUN_NAME.match(run["run_name"])
            if match and "items_per_second" in run:
                runs[match["family"]][int(match["threads"])].append(run["items_per_second"])
    return runs


def scaling(measured, one=None):
    """threads -> median throughput over one thread's rate (by default the
    series' own one-thread median) times the thread count."""
    if one is None:
        one = statistics.median(measured[1])
    return {n: statistics.median(values) / (one * n) for n, values in measured.items()}


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    runs = throughputs(sys.argv[2:])
    figure, axes = plt.subplots(1, len(PANELS), figsize=(12, 5), constrained_layout=True)
    for axis, (title, series) in zip(axes, PANELS.items()):
        for _, family in series:
            if 1 not in runs[family]:
                sys.exit("no one-thread run of " + family)
        reference = runs[series[0][1]]
        one = statistics.median(reference[1])
        counts = sorted(reference)
        axis.plot(counts, [one * n / 1e6 for n in counts], "k--", label="ideal: one thread's rate x threads")
        shared_nothing = scaling(runs[series[-1][1]])
        axis.plot([n for n in counts if n in shared_nothing],
                  [one * n * shared_nothing[n] / 1e6 for n in counts if n in shared_nothing], "k:",
                  label="machine's ideal: one thread's rate x the shared-nothing scaling")
        print(title)
        for label, family in series:
            measured = runs[family]
            xs = sorted(measured)
            medians = [statistics.median(measured[n]) for n in xs]
            low = [m - min(measured[n]) for m, n in zip(medians, xs)]
            high = [max(measured[n]) - m for m, n in zip(medians, xs)]
            axis.errorbar(xs, [m / 1e6 for m in medians], yerr=[[v / 1e6 for v in low], [v / 1e6 for v in high]],
                          marker="o", markersize=3, capsize=2, label=label)
            # The lookups, with the writer too, against the lookup's one-thread
            # rate without it; the shared-nothing search, faster per call,
            # against its own.
            own = scaling(measured) if family == series[-1][1] else scaling(measured, one)
            print("  %s, scaling: %s" % (label, ", ".join("%d: %.2f" % (n, own[n]) for n in xs)))
            if family != series[-1][1]:
                over = ", ".join("%d: %.2f" % (n, own[n] / shared_nothing[n]) for n in xs if n in shared_nothing)
                print("  %s, over the shared-nothing scaling: %s" % (label, over))
        axis.set_title(title)
        axis.set_xlabel("threads")
        axis.set_ylabel("million lookups per second")
        axis.set_xticks(counts)
        axis.grid(True, alpha=0.3)
        axis.legend(loc="upper left", fontsize="small")
    figure.savefig(sys.argv[1], dpi=110)


if __name__ == "__main__":
    main()
