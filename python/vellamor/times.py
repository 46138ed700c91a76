# SPDX-License-Identifier: BSD-3-Clause
"""ds50 day counts to and from ``datetime``.

A ds50 is the number of days since 1950 January 0.0, that is 1949-12-31
00:00: 1950-01-01 00:00 is 1.0 and 2000-01-01 00:00 is 18263.0. Every day
has 86400 s; leap seconds live in the timing-constants table. The time scale
is the caller's business: ``to_datetime(ds50TAI)`` is a TAI clock reading.

    to_datetime(27029.5)                     # datetime(2024, 1, 1, 12, 0)
    from_datetime(datetime(2024, 1, 1, 12))  # 27029.5

Datetimes are exact to the microsecond; a ds50 of today holds about half a
microsecond, so a round trip returns the same datetime.
"""

import datetime as _datetime
import math

__all__ = ["EPOCH", "to_datetime", "from_datetime", "as_ds50"]

EPOCH = _datetime.datetime(1949, 12, 31)  # ds50 0.0
_MICROSECONDS_PER_DAY = 86400 * 1000000


def to_datetime(ds50, tzinfo=None):
    """The datetime of a ds50, rounded to the microsecond. It is naive
    unless tzinfo is given, which is attached as it is (no conversion)."""
    value = float(ds50)
    if not math.isfinite(value):
        raise ValueError("ds50 %r is not a finite number" % (ds50,))
    days = math.floor(value)
    microseconds = round((value - days) * _MICROSECONDS_PER_DAY)
    try:
        result = EPOCH + _datetime.timedelta(days=days, microseconds=microseconds)
    except OverflowError:
        raise ValueError("ds50 %r lies outside the years datetime can hold" % (ds50,)) from None
    return result.replace(tzinfo=tzinfo) if tzinfo is not None else result


def from_datetime(moment):
    """The ds50 of a datetime (or date, taken at 00:00). An aware datetime
    is first converted to UTC; a naive one is taken as it is."""
    if isinstance(moment, _datetime.datetime):
        if moment.tzinfo is not None and moment.utcoffset() is not None:
            moment = moment.astimezone(_datetime.timezone.utc).replace(tzinfo=None)
        else:
            moment = moment.replace(tzinfo=None)
    elif isinstance(moment, _datetime.date):
        moment = _datetime.datetime(moment.year, moment.month, moment.day)
    else:
        raise TypeError("expected a datetime or date, not %s" % type(moment).__name__)
    delta = moment - EPOCH
    return delta.days + (delta.seconds * 1000000 + delta.microseconds) / _MICROSECONDS_PER_DAY


def as_ds50(moment):
    """A ds50 from a number, a datetime or a date."""
    if isinstance(moment, (_datetime.date, _datetime.datetime)):
        return from_datetime(moment)
    if isinstance(moment, (bool, str, bytes)):
        raise TypeError("expected a ds50 number or a datetime, not %s" % type(moment).__name__)
    try:
        return float(moment)
    except (TypeError, ValueError):
        raise TypeError("expected a ds50 number or a datetime, not %s" % type(moment).__name__) from None
