# SPDX-License-Identifier: BSD-3-Clause
"""Where the timing constants at an instant come from, and warnings when
they are IERS predictions or extrapolated.

A timing-constants file written by ``vellamor import``, and the built-in
data, carry the importer's notes after the records: comment lines
``* import.KEY: VALUE`` with the last observed and the last predicted EOP
day, the leap-second list's expiry and two error tables for UT1-UTC (the
IERS error of each prediction, sampled, and the error of carrying UT1-UTC on
beyond the data, from a back-test over the IERS C04 series). The package
keeps the notes of the last file or built-in data loaded and, at each
conversion that uses UT1-UTC or polar motion (``convert`` with UT1 on one
side, the conversion functions, ``constants_at``), tells how good they are::

    vellamor.load_builtin()
    vellamor.eop_quality(28117.0)   # 2026-12-24
    # EopQuality(kind='predicted', last_observed=28063.0, last_eop=28273.0,
    #            days_after_last_observed=217.0, ut1_error=0.0168..., ut1_error_95=None)

Warnings (``warnings.warn``) go out once per process for each condition, the
first time a conversion meets it, never per call (an array conversion looks
at its instants once, as a whole: ``vellamor.scales``):

- ``PredictedValuesWarning``: UT1-UTC and polar motion are IERS predictions;
- ``ExtrapolatedValuesWarning``: the instant lies after the last EOP day,
  UT1-UTC is carried on at the last rate and polar motion held;
- ``LeapSecondListExpiredWarning``: the instant lies after the leap-second
  list's expiry, a leap second announced since would be missing.

All derive from ``TimingConstantsWarning`` (a ``UserWarning``), so one filter
silences them all: ``warnings.simplefilter("ignore",
vellamor.TimingConstantsWarning)``. Records a caller adds (``add_record``)
or files without the importer's notes give no warnings: nothing is known of
where their values come from.

The error of a prediction is the finals2000A error column, linear between
the recorded days and from 0 at the last observed day; that of an
extrapolation is the back-test's median and 95th percentile at the days
since the last observed day, linear between its horizons; beyond the last
horizon it is at least the last figure (``error_at_least``).
"""

import datetime as _datetime
import math
import threading
from collections import namedtuple

from .errors import warn

__all__ = ["TimingConstantsWarning", "PredictedValuesWarning", "ExtrapolatedValuesWarning",
           "LeapSecondListExpiredWarning", "EopQuality", "parse_metadata"]

PREFIX = "* import."
_EPOCH = _datetime.datetime(1949, 12, 31)  # ds50 0.0


class TimingConstantsWarning(UserWarning):
    """The timing constants at an instant may be wrong; see the subclasses."""


class PredictedValuesWarning(TimingConstantsWarning):
    """UT1-UTC and polar motion at the instant are IERS predictions."""


class ExtrapolatedValuesWarning(TimingConstantsWarning):
    """The instant lies after the last EOP value: UT1-UTC is extrapolated."""


class LeapSecondListExpiredWarning(TimingConstantsWarning):
    """The instant lies after the leap-second list's expiry."""


EopQuality = namedtuple("EopQuality", "kind last_observed last_eop days_after_last_observed ut1_error "
                                      "ut1_error_95 error_at_least")
EopQuality.__doc__ = (
    "Where UT1-UTC and polar motion at an instant come from: kind is 'observed', 'predicted', "
    "'extrapolated' or 'unknown' (no notes); the days are ds50 UTC; the errors of UT1-UTC in seconds "
    "(the prediction's, or the back-test's median and 95th percentile), None when not known.")


def _ds50(text):
    """The ds50 UTC of the importer's day or instant text; None for 'none' or
    a text that does not read."""
    for layout in ("%Y-%m-%d", "%Y-%m-%dT%H:%M:%SZ"):
        try:
            delta = _datetime.datetime.strptime(text, layout) - _EPOCH
        except ValueError:
            continue
        return delta.days + delta.seconds / 86400.0
    return None


def parse_metadata(text):
    """The importer's notes of a timing-constants file's text, as a dict:
    'leap_seconds_expire', 'last_eop_day', 'last_observed_eop_day',
    'last_predicted_eop_day' (ds50 or None), 'ut1_prediction_error' [(ds50,
    s)], 'ut1_extrapolation_error' [(days, median s, 95 % s)]. None when the
    text holds no such line. Lines that do not read are passed over."""
    notes = {"leap_seconds_expire": None, "last_eop_day": None, "last_observed_eop_day": None,
             "last_predicted_eop_day": None, "ut1_prediction_error": [], "ut1_extrapolation_error": []}
    found = False
    for line in text.splitlines():
        if not line.startswith(PREFIX) or ":" not in line:
            continue
        found = True
        key, value = line[len(PREFIX):].split(":", 1)
        value = value.strip()
        name = key.replace("-", "_")
        if name in ("leap_seconds_expire", "last_eop_day", "last_observed_eop_day", "last_predicted_eop_day"):
            notes[name] = _ds50(value)
        elif name in ("ut1_prediction_error", "ut1_extrapolation_error"):
            words = value.split()
            try:
                if name == "ut1_prediction_error" and len(words) == 2 and _ds50(words[0]) is not None:
                    notes[name].append((_ds50(words[0]), float(words[1])))
                elif name == "ut1_extrapolation_error" and len(words) == 3:
                    notes[name].append((int(words[0]), float(words[1]), float(words[2])))
            except ValueError:
                pass
    return notes if found else None


def _between(x, x0, y0, x1, y1):
    return y1 if x1 == x0 else y0 + (y1 - y0) * (x - x0) / (x1 - x0)


def quality(notes, utc):
    """The EopQuality at a UTC instant (ds50) under the notes."""
    if notes is None:
        return EopQuality("unknown", None, None, None, None, None, False)
    observed, last, predicted = notes["last_observed_eop_day"], notes["last_eop_day"], notes["last_predicted_eop_day"]
    after = utc - observed if observed is not None else None
    if last is not None and utc > last:
        days = utc - (observed if observed is not None else last)
        median = p95 = None
        at_least = False
        x0, m0, q0 = 0.0, 0.0, 0.0
        for horizon, m1, q1 in notes["ut1_extrapolation_error"]:
            if days <= horizon:
                median, p95 = _between(days, x0, m0, horizon, m1), _between(days, x0, q0, horizon, q1)
                break
            x0, m0, q0 = horizon, m1, q1
        else:
            if notes["ut1_extrapolation_error"]:
                median, p95, at_least = m0, q0, True
        return EopQuality("extrapolated", observed, last, after, median, p95, at_least)
    if observed is not None and predicted is not None and utc > observed:
        error = None
        x0, e0 = observed, 0.0
        for day, e1 in notes["ut1_prediction_error"]:
            if utc <= day:
                error = _between(utc, x0, e0, day, e1)
                break
            x0, e0 = day, e1
        else:
            if notes["ut1_prediction_error"]:
                error = e0
        return EopQuality("predicted", observed, last, after, error, None, False)
    return EopQuality("observed", observed, last, None, None, None, False)


def _day_text(ds50):
    return (_EPOCH + _datetime.timedelta(days=ds50)).strftime("%Y-%m-%d")


def _error_text(seconds):
    """As the vellamor command writes an error: "0.03 ms", "16.8 ms", "0.16 s"."""
    if seconds < 0.01:
        return "%.2f ms" % (seconds * 1000.0)
    if seconds < 0.1:
        return "%.1f ms" % (seconds * 1000.0)
    return "%.2f s" % seconds


class _Tracker:
    """The notes of what was loaded last, and the conditions warned about."""

    def __init__(self):
        self._lock = threading.Lock()
        self._notes = None
        self._warned = set()

    def set_notes(self, notes):
        with self._lock:
            self._notes = notes

    def notes(self):
        with self._lock:
            return self._notes

    def pending(self, uses_eop):
        """For a conversion that uses TAI-UTC (and, with uses_eop, UT1-UTC and
        polar motion): the UTC ranges (low, high], ds50, whose instants would
        meet a condition not warned about yet, as in quality(), the earliest
        first; empty without
        notes or once each such condition was warned about. A conversion
        looks at its instants only when there is one, and warns through
        note_eop or note_leap_seconds for an instant inside it."""
        with self._lock:
            notes, warned = self._notes, self._warned
            if notes is None:
                return []
            ranges = []
            expire = notes["leap_seconds_expire"]
            if expire is not None and LeapSecondListExpiredWarning not in warned:
                ranges.append((expire, math.inf))
            if uses_eop:
                observed, last = notes["last_observed_eop_day"], notes["last_eop_day"]
                if last is not None and ExtrapolatedValuesWarning not in warned:
                    ranges.append((last, math.inf))
                if (observed is not None and notes["last_predicted_eop_day"] is not None
                        and PredictedValuesWarning not in warned):
                    ranges.append((observed, math.inf if last is None else last))
            return sorted(ranges)

    def _once(self, category, message):
        with self._lock:
            if category in self._warned:
                return
            self._warned.add(category)
        warn(message, category)

    def note_eop(self, utc):
        """A conversion at a UTC instant that uses UT1-UTC or polar motion
        (and so TAI-UTC too)."""
        notes = self.notes()
        if notes is None:
            return
        self.note_leap_seconds(utc, notes)
        found = quality(notes, utc)
        if found.kind == "predicted":
            error = "" if found.ut1_error is None else "; UT1-UTC error about " + _error_text(found.ut1_error)
            self._once(PredictedValuesWarning,
                       "UT1-UTC and polar motion after %s, the last observed EOP day, are IERS predictions%s "
                       "(warned once)" % (_day_text(found.last_observed), error))
        elif found.kind == "extrapolated":
            error = ""
            if found.ut1_error is not None:
                error = "; UT1-UTC error %s%s (95 %%: %s) by back-test" % (
                    "more than " if found.error_at_least else "about ", _error_text(found.ut1_error),
                    _error_text(found.ut1_error_95))
            self._once(ExtrapolatedValuesWarning,
                       "after %s, the last EOP day, UT1-UTC is extrapolated with the last rate and polar motion "
                       "held at its last value%s (warned once)" % (_day_text(found.last_eop), error))

    def note_leap_seconds(self, utc, notes=None):
        """A conversion at a UTC instant that uses TAI-UTC."""
        notes = self.notes() if notes is None else notes
        if notes is None or notes["leap_seconds_expire"] is None or utc <= notes["leap_seconds_expire"]:
            return
        self._once(LeapSecondListExpiredWarning,
                   "after %s, when the leap-second list expires, a leap second announced since would be "
                   "missing from TAI-UTC (warned once)" % _day_text(notes["leap_seconds_expire"]))


tracker = _Tracker()
