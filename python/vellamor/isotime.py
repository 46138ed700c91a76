# SPDX-License-Identifier: BSD-3-Clause
"""Instants from text, as the vellamor command reads its TIME argument.

``parse_time(text, scale="utc")`` gives the ds50 of a text in the scale
named:

- ISO 8601 in extended form: a calendar date YYYY-MM-DD or an ordinal date
  YYYY-DDD, optionally "T" (or a blank) and hh, hh:mm or hh:mm:ss[.fff]
  (a comma may stand for the point), optionally "Z" or an offset +hh[:mm] /
  -hh[:mm]; 24:00 is the end of the day;
- "now": the system clock;
- "mjd:N", "jd:N", "ds50:N": a Modified Julian Date, Julian Date or ds50;
- any date text the library's date-time-group reader takes (DTG20
  "2024/061 1200 00.500", DTG19, DTG17, DTG15, the compact forms).

A text without "Z" or an offset is a clock reading in the scale named. A
text with one, and "now", is a UTC instant: it is converted into the scale
named (``parse_time("2024-01-01T00:00:00Z", "tai")`` is 27029.0 + 37 s).
23:59:60 has no ds50 UTC of its own (every ds50 day has 86400 s): give such
an instant in TAI. A text that is no instant raises ``DateError`` (a
``ValueError``) saying why::

    parse_time("2024-03-01T12:00:00.5Z")        # 27089.50000578704
    parse_time("2024-061T12:00", "tt")          # 27089.5, a TT reading
    parse_time("mjd:60310.5")                   # 27029.5
"""

import datetime as _datetime
import re
import time
from typing import Tuple

from .errors import DateError

__all__ = ["parse_time"]

_MJD_OF_DS50_ZERO = 33281.0
_JD_OF_MJD_ZERO = 2400000.5
_SECONDS_PER_DAY = 86400.0
_DS50_ZERO_ORDINAL = _datetime.date(1949, 12, 31).toordinal()
_UNIX_EPOCH_DS50 = float(_datetime.date(1970, 1, 1).toordinal() - _DS50_ZERO_ORDINAL)

_ISO = re.compile(
    r"(?P<year>\d{4})-(?:(?P<ordinal>\d{3})(?!\d)|(?P<month>\d{2})-(?P<day>\d{2}))"
    r"(?:[Tt ](?P<hour>\d{2})(?::(?P<minute>\d{2})(?::(?P<second>\d{2}(?:[.,]\d+)?))?)?)?"
    r"(?:(?P<zulu>[Zz])|(?P<sign>[+-])(?P<offset_hours>\d{2})(?::?(?P<offset_minutes>\d{2}))?)?")

# A finite decimal number, as the command reads one (no "nan", "inf" or "1_0").
_NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")

_NUMBER_FORMS = (
    ("mjd:", lambda value: value - _MJD_OF_DS50_ZERO),
    ("jd:", lambda value: value - _JD_OF_MJD_ZERO - _MJD_OF_DS50_ZERO),
    ("ds50:", lambda value: value),
)


def _fail(text, reason):
    return DateError('"%s": %s' % (text, reason))


def _iso(text):
    """(ds50, utc_only) of an ISO 8601 text."""
    match = _ISO.fullmatch(text)
    if match is None:
        raise _fail(text, "not ISO 8601 in extended form (YYYY-MM-DD or YYYY-DDD, then Thh:mm:ss.fff, "
                          "then Z or an offset)")
    year = int(match["year"])
    if year < 1:
        raise _fail(text, "year 0000 lies outside 0001-9999")
    if match["ordinal"] is not None:
        day_of_year = int(match["ordinal"])
        days_in_year = 366 if _datetime.date(year, 12, 31).timetuple().tm_yday == 366 else 365
        if not 1 <= day_of_year <= days_in_year:
            raise _fail(text, "day of year %d does not exist in %d" % (day_of_year, year))
        ordinal = _datetime.date(year, 1, 1).toordinal() + day_of_year - 1
    else:
        try:
            ordinal = _datetime.date(year, int(match["month"]), int(match["day"])).toordinal()
        except ValueError:
            raise _fail(text, "the date %s does not exist" % text[:10]) from None
    hour = int(match["hour"] or 0)
    minute = int(match["minute"] or 0)
    second = float((match["second"] or "0").replace(",", "."))
    if minute > 59:
        raise _fail(text, "minute %d is beyond 59" % minute)
    if 60.0 <= second < 61.0:
        raise _fail(text, "23:59:60, the inserted second of a leap second, has no ds50 UTC of its own "
                          "(every ds50 day has 86400 s); give the instant in TAI")
    if second >= 60.0:
        raise _fail(text, "second %g is beyond 59" % second)
    if hour == 24 and (minute != 0 or second != 0.0):
        raise _fail(text, "hour 24 is only allowed as 24:00:00")
    if hour > 24:
        raise _fail(text, "hour %d is beyond 23" % hour)
    offset = 0.0
    utc_only = match["zulu"] is not None
    if match["sign"] is not None:
        offset_hours, offset_minutes = int(match["offset_hours"]), int(match["offset_minutes"] or 0)
        if offset_hours > 23 or offset_minutes > 59:
            raise _fail(text, "the offset must lie within -23:59 to +23:59")
        offset = (1.0 if match["sign"] == "+" else -1.0) * (offset_hours * 3600 + offset_minutes * 60)
        utc_only = True
    seconds_of_day = hour * 3600 + minute * 60 + second
    return float(ordinal - _DS50_ZERO_ORDINAL) + (seconds_of_day - offset) / _SECONDS_PER_DAY, utc_only


def read_time(text: str) -> Tuple[float, bool]:
    """(ds50, utc_only): the instant a text names and whether it is a UTC
    instant whatever the scale ("Z", an offset, "now")."""
    from . import dtg_to_utc  # the library's reader, in the package's main module

    if not isinstance(text, str):
        raise TypeError("expected a text, not %s" % type(text).__name__)
    stripped = text.strip(" \t")
    if not stripped:
        raise DateError("empty TIME")
    if stripped.lower() == "now":
        return _UNIX_EPOCH_DS50 + time.time() / _SECONDS_PER_DAY, True
    for prefix, to_ds50 in _NUMBER_FORMS:
        if stripped[:len(prefix)].lower() == prefix:
            number = stripped[len(prefix):].strip(" \t")
            if _NUMBER.fullmatch(number) is None:
                raise _fail(stripped, "%s needs a finite number" % prefix)
            return to_ds50(float(number)), False
    if len(stripped) >= 5 and stripped[4] == "-" and stripped[:4].isdigit() and stripped[:4].isascii():
        return _iso(stripped)
    try:
        if len(stripped) <= 20 and stripped.isascii():
            return dtg_to_utc(stripped), False
    except (DateError, ValueError):
        pass
    raise _fail(stripped, "is no instant: give ISO 8601 (2024-03-01T12:00:00.5Z), a date-time group "
                          "(2024/061 1200 00.500, 24061120000.500, ...), now, mjd:N, jd:N or ds50:N")


def parse_time(text: str, scale: str = "utc") -> float:
    """The ds50 in scale of a text (see the module's description)."""
    from .scales import convert, scale_number

    scale_number(scale)  # a bad scale name raises before anything is read
    ds50, utc_only = read_time(text)
    if utc_only and scale.lower() != "utc":
        return convert(ds50, "utc", scale)
    return ds50
