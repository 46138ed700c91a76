#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Makes a type-4 timing-constants file from the IERS EOP C04 series.

One record per C04 day (epoch 0h UTC), in the print-record columns the
library's file writer uses:

  cols  2-3  year modulo 100        cols 22-24  TAI-UTC, I3 (seconds)
  cols  6-8  day of year            cols 27-34  UT1-UTC, F8.5 (seconds)
  cols 12-20 date dd-Mon-yy         cols 37-42  UT1-UTC rate, F6.3 (ms/day)
                                    cols 46-52  polar motion X, F7.4 (arcsec)
                                    cols 56-62  polar motion Y, F7.4 (arcsec)

TAI-UTC comes from an NTP leap-seconds.list. The rate of day i is the change
of UT1-TAI from day i to day i+1 (so a leap second does not enter it), which
makes UT1-UTC + rate * (t - epoch) the linear interpolation of the C04 values
between the two days; the last day repeats the rate before it.

The C04 day lines used are written unchanged beside the records, so that a
test can compare what the library computes from the records with the series
itself.

Usage:
  tools/make_c04_tcon.py --c04 data/sources/eopc04_IAU2000.62-now \
      --leap data/sources/leap-seconds.list \
      --from 2015-05-01 --to 2017-02-28 \
      --tcon tests/data/c04_excerpt.tcon --values tests/data/c04_excerpt.txt

Standard library only.
"""

import argparse
import datetime

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
NTP_EPOCH = datetime.date(1900, 1, 1)


def read_leap_seconds(path):
    """(date, TAI-UTC) pairs in date order, from an NTP leap-seconds.list."""
    steps = []
    with open(path, encoding="ascii") as source:
        for line in source:
            if line.startswith("#") or not line.strip():
                continue
            seconds, offset = line.split()[:2]  # NTP seconds since 1900-01-01, a whole day
            steps.append((NTP_EPOCH + datetime.timedelta(days=int(seconds) // 86400), int(offset)))
    return steps


def tai_minus_utc(steps, date):
    offset = None
    for start, value in steps:
        if start <= date:
            offset = value
    if offset is None:
        raise SystemExit(f"make_c04_tcon: {date} is before the leap-second list")
    return offset


def read_c04(path, first, last):
    """The C04 day lines from first to last (dates, both included)."""
    days = []
    with open(path, encoding="ascii") as source:
        for line in source:
            fields = line.split()
            if len(fields) < 7 or not fields[0].isdigit() or len(fields[0]) != 4:
                continue
            date = datetime.date(int(fields[0]), int(fields[1]), int(fields[2]))
            if first <= date <= last:
                days.append((date, line.rstrip("\n"), float(fields[4]), float(fields[5]), float(fields[6])))
    if not days:
        raise SystemExit("make_c04_tcon: no C04 days in the range")
    return days


def record_line(date, tai_utc, ut1_utc, rate_ms_per_day, x, y):
    year = date.year % 100
    day_of_year = date.timetuple().tm_yday
    text = (f" {year:02d}  {day_of_year:03d}   {date.day:02d}-{MONTHS[date.month - 1]}-{year:02d}"
            f" {tai_utc:3d}  {ut1_utc:8.5f}  {rate_ms_per_day:6.3f}   {x:7.4f}   {y:7.4f}")
    return text.ljust(80)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--c04", required=True)
    parser.add_argument("--leap", required=True)
    parser.add_argument("--from", dest="first", required=True, type=datetime.date.fromisoformat)
    parser.add_argument("--to", dest="last", required=True, type=datetime.date.fromisoformat)
    parser.add_argument("--tcon", required=True)
    parser.add_argument("--values", required=True)
    arguments = parser.parse_args()

    steps = read_leap_seconds(arguments.leap)
    days = read_c04(arguments.c04, arguments.first, arguments.last)
    offsets = [tai_minus_utc(steps, date) for date, *_ in days]
    ut1_minus_tai = [ut1 - offset for (_, _, _, _, ut1), offset in zip(days, offsets)]
    rates = [(ut1_minus_tai[i + 1] - ut1_minus_tai[i]) * 1000.0 for i in range(len(days) - 1)]
    rates.append(rates[-1] if rates else 0.0)

    with open(arguments.tcon, "w", encoding="ascii", newline="\n") as out:
        out.write(f"* Type-4 timing constants from IERS EOP 14 C04, {arguments.first} to {arguments.last},\n")
        out.write("* TAI-UTC from leap-seconds.list; made by tools/make_c04_tcon.py.\n")
        for (date, _, x, y, ut1), offset, rate in zip(days, offsets, rates):
            out.write(record_line(date, offset, ut1, rate, x, y) + "\n")
    with open(arguments.values, "w", encoding="ascii", newline="\n") as out:
        out.write("# IERS EOP 14 C04 day lines (unchanged): year month day MJD x\" y\" UT1-UTC(s) ...\n")
        for _, line, *_ in days:
            out.write(line + "\n")


if __name__ == "__main__":
    main()
