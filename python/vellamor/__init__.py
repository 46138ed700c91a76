# SPDX-License-Identifier: BSD-3-Clause
"""Vellamor: time-system services for orbit and astrodynamics software.

A binding of libvellamor's C interface through ctypes (standard library
only; numpy is used when it is there). Instants are ds50 day counts (days
since 1950 January 0.0; 2024-01-01 00:00 is 27029.0), ``datetime`` objects
or numpy arrays of either; a function given a datetime returns a datetime,
given an array an array of the same shape::

    import vellamor
    vellamor.load("timing-constants.txt")               # raises on failure
    vellamor.convert(27029.5, "utc", "tai")             # ds50 in, ds50 out
    vellamor.convert(datetime(2024, 1, 1, 12), "utc", "tdb")
    vellamor.convert(numpy_array, "utc", "ut1")         # one call for the whole array
    vellamor.utc_to_dtg20(27029.5)                      # '2024/001 1200 00.000'
    vellamor.parse_time("2024-01-01T12:00:00Z")         # 27029.5

The scales are "utc", "tai", "tt" (the library's ET), "ut1", "tdb", "tcg",
"tcb" and "gps" (``vellamor.scales``). A conversion that needs the timing
constants and finds none loaded loads the built-in ones first, with an
``EmptyTableWarning``.

Failures raise ``VellamorError`` subclasses carrying the status and the
error line the failing call wrote (``vellamor.errors``). Texts are checked
before they reach the library: a file name of more than 512 bytes, or one
with leading or trailing blanks (which the library drops), raises
ValueError instead of opening another file.

Datetimes: naive ones are clock readings in the scale the function names;
aware ones are UTC instants. Results are naive. The whole library is shared
by the process: the timing-constants table and the 6P card are the same for
every thread and every caller.

The library is found as ``vellamor.capi`` describes (``VELLAMOR_LIBRARY``
first).

Conversions on predicted or extrapolated values warn once per process
(``TimingConstantsWarning`` and its subclasses; ``eop_quality`` tells
more): see ``vellamor.provenance``.
"""

import ctypes
import datetime as _datetime
import operator
import os
from collections import namedtuple
from typing import Any, Optional, Sequence, Tuple, Union

from . import capi, errors, provenance, scales, tracelog
from ._version import __version__
from .capi import load_library
from .errors import (ConversionError, DateError, EmptyTableWarning, FileStatusError, LibraryNotFoundError,
                     MissingExportError, NoConstantsError, RecordError, StatusError, VellamorError)
from .isotime import parse_time, read_time
from .provenance import (EopQuality, ExtrapolatedValuesWarning, LeapSecondListExpiredWarning,
                         PredictedValuesWarning, TimingConstantsWarning)
from .scales import SCALES, convert
from .times import as_ds50, from_datetime, to_datetime
from .tracelog import close_log, last_error_line, log_path, open_log

__all__ = [
    "__version__",
    # time scales
    "SCALES", "convert", "parse_time", "read_time",
    "utc_to_tai", "utc_to_ut1", "utc_to_et", "tai_to_utc", "tai_to_ut1", "time_conv_fr_to",
    # timing constants and where their values come from
    "init", "info", "load", "load_input_file", "load_builtin", "builtin_metadata", "save", "add_record",
    "add_leap_second", "clear", "is_loaded", "time_span", "constants_at", "eop_quality",
    # calendar, date-time groups, sidereal angle, 6P card
    "utc_to_year_day", "year_day_to_utc", "utc_to_time_comps1", "time_comps1_to_utc", "utc_to_time_comps2",
    "time_comps2_to_utc", "utc_to_dtg15", "utc_to_dtg17", "utc_to_dtg19", "utc_to_dtg20", "dtg_to_utc",
    "theta_greenwich", "theta_greenwich_fk4", "theta_greenwich_fk5", "set_6p", "get_6p", "card_6p_line",
    # instants
    "to_datetime", "from_datetime", "as_ds50",
    # results
    "TimeSpan", "TimingConstants", "DayOfYearTime", "CalendarTime", "Card6P", "EopQuality",
    # errors and the trace log
    "VellamorError", "LibraryNotFoundError", "MissingExportError", "StatusError", "RecordError",
    "FileStatusError", "DateError", "ConversionError", "NoConstantsError", "EmptyTableWarning",
    "TimingConstantsWarning", "PredictedValuesWarning", "ExtrapolatedValuesWarning", "LeapSecondListExpiredWarning",
    "last_error_line", "open_log", "close_log", "log_path", "load_library", "capi",
]

# A ds50 (days since 1950 January 0.0 in the scale concerned) or a datetime.
Instant = Union[float, _datetime.date, _datetime.datetime]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

TimeSpan = namedtuple("TimeSpan", "records start end")
TimingConstants = namedtuple("TimingConstants", "tai_minus_utc ut1_minus_utc ut1_rate polar_x polar_y")
TimingConstants.__doc__ = ("Constants in force at an instant: TAI-UTC and UT1-UTC in seconds, the "
                           "UT1-UTC rate in milliseconds per day, polar motion in arcseconds.")
DayOfYearTime = namedtuple("DayOfYearTime", "year day_of_year hour minute second")
CalendarTime = namedtuple("CalendarTime", "year month day hour minute second")
Card6P = namedtuple("Card6P", "start_since_epoch stop_since_epoch start stop interval")
Card6P.__doc__ = ("The 6P card: start and stop (a ds50 date when the since-epoch flag is False, "
                  "else a number counted from an epoch) and the interval.")

_INT32_MIN, _INT32_MAX = -(2 ** 31), 2 ** 31 - 1


# ---- Arguments and results -------------------------------------------------

def _function(name):
    return capi.library().function(name)


def _int32(value, name):
    number = operator.index(value)
    if not _INT32_MIN <= number <= _INT32_MAX:
        raise OverflowError("%s = %d does not fit a 32-bit integer" % (name, number))
    return number


def _path_argument(path, function):
    encoded = os.fsencode(path)
    length = capi.TEXT_LENGTHS[function]
    if not encoded.strip(b" "):
        raise ValueError("%s: empty file name" % function)
    if b"\0" in encoded:
        raise ValueError("%s: file name holds a NUL character" % function)
    if len(encoded) > length:
        raise ValueError("%s: file name of %d bytes; at most %d are read" % (function, len(encoded), length))
    if encoded != encoded.strip(b" "):
        raise ValueError("%s: file name with leading or trailing blanks, which would be dropped" % function)
    return encoded


def _text_argument(text, function):
    length = capi.TEXT_LENGTHS[function]
    encoded = text.encode("ascii") if isinstance(text, str) else bytes(text)
    if b"\0" in encoded:
        raise ValueError("%s: text holds a NUL character" % function)
    if len(encoded) > length:
        raise ValueError("%s: text of %d characters; at most %d are read" % (function, len(encoded), length))
    return encoded


def _text_result(function, *arguments):
    """Calls function with an output buffer as its last argument and returns
    the n characters it writes. The buffer has n + 1 characters, the last
    one a NUL the library must leave alone."""
    length = capi.TEXT_LENGTHS[function]
    buffer = ctypes.create_string_buffer(length + 1)
    _function(function)(*arguments, buffer)
    if buffer.raw[length] != 0:
        raise VellamorError("%s wrote more than %d characters" % (function, length), function=function)
    return buffer.raw[:length].decode("ascii", "replace")


def _checked(function, *arguments, filename=None):
    """Calls a function that returns a status; raises on a non-zero one,
    with the error line the call wrote (cleared before it, so never an
    earlier one)."""
    tracelog.clear_last_error()
    status = _function(function)(*arguments)
    if status != 0:
        raise errors.status_error(function, status, tracelog.last_error_line(), filename)
    return status


def _instant(moment):
    return as_ds50(moment)


def _like(moment, ds50):
    """ds50 as the kind of value moment is: a datetime for a datetime."""
    if isinstance(moment, (_datetime.date, _datetime.datetime)):
        return to_datetime(ds50)
    return ds50


# ---- Start-up and information ----------------------------------------------

def init():
    """VellamorInit: returns 0; the library needs no set-up."""
    return _function("VellamorInit")()


def info():
    """The library's name, version and build date."""
    text = _text_result("VellamorGetInfo")
    return text.split("\0", 1)[0].rstrip()


# ---- Timing-constants table and files ---------------------------------------

def _file_notes(path):
    """The importer's notes of a file (vellamor.provenance); None without."""
    try:
        with open(path, "rb") as file:
            return provenance.parse_metadata(file.read().decode("latin-1"))
    except OSError:
        return None


def load(path):
    """Loads a timing-constants file (and the files its TIMCON/TIMFIL lines
    name) into the table, adding to what it holds (TConLoadFile). Raises
    FileStatusError when a file cannot be opened, RecordError on a record
    line that cannot be read (the records before it stay loaded). The
    file's importer notes, if any, say from now on which instants are
    predicted or extrapolated."""
    _checked("TConLoadFile", _path_argument(path, "TConLoadFile"), filename=os.fsdecode(path))
    provenance.tracker.set_notes(_file_notes(path))


def load_input_file(path):
    """As load, through VellamorLoadFile (another wording of its log line)."""
    _checked("VellamorLoadFile", _path_argument(path, "VellamorLoadFile"), filename=os.fsdecode(path))
    provenance.tracker.set_notes(_file_notes(path))


def builtin_metadata() -> str:
    """The importer's comment lines of the built-in timing constants
    (VellamorGetBuiltinMetadata), one "* import.KEY: VALUE" a line."""
    function = _function("VellamorGetBuiltinMetadata")
    length = function(None, 0)
    buffer = ctypes.create_string_buffer(max(length, 0) + 1)
    function(buffer, len(buffer))
    return buffer.value.decode("ascii", "replace")


def load_builtin():
    """Loads the timing constants built into the library (VellamorLoadBuiltin):
    one record per day from 1972-01-01 to the last day of the IERS EOP data
    they were made from (the last year of it IERS predictions), adding to
    what the table holds. No file is read."""
    _checked("VellamorLoadBuiltin")
    provenance.tracker.set_notes(provenance.parse_metadata(builtin_metadata()))


def eop_quality(utc: Instant) -> EopQuality:
    """EopQuality: whether UT1-UTC and polar motion at a UTC instant are
    observed, IERS predictions or extrapolated, with the error of UT1-UTC,
    by the notes of the file (or built-in data) loaded last."""
    return provenance.quality(provenance.tracker.notes(), _instant(utc))


def save(path, *, append=False, form=0):
    """Writes the table as a timing-constants file (TConSaveFile): the file
    is replaced, or appended to when append is true. Form 0 writes the
    header and the records; any other form writes nothing."""
    _checked("TConSaveFile", _path_argument(path, "TConSaveFile"), 1 if append else 0,
             _int32(form, "form"), filename=os.fsdecode(path))


def add_record(epoch, tai_minus_utc, ut1_minus_utc=0.0, ut1_rate=0.0, polar_x=0.0, polar_y=0.0):
    """Adds one record in force from epoch (UTC ds50 or datetime) on
    (TConAddOne); a record at the same epoch is replaced. Seconds, the
    rate in milliseconds per day, polar motion in arcseconds. Raises
    RecordError for an epoch that is not a finite number."""
    _checked("TConAddOne", _instant(epoch), float(tai_minus_utc), float(ut1_minus_utc), float(ut1_rate),
             float(polar_x), float(polar_y))


def add_leap_second(reference, leap, tai_minus_utc, ut1_minus_utc=0.0, ut1_rate=0.0, polar_x=0.0,
                    polar_y=0.0):
    """Fills the table from the constants in force at reference and the
    instant of a leap second (TConAddARec, both UTC). The records replace
    the table when they reach later than its last record. Raises
    RecordError when the two instants are equal or not finite."""
    _checked("TConAddARec", _instant(reference), _instant(leap), float(tai_minus_utc), float(ut1_minus_utc),
             float(ut1_rate), float(polar_x), float(polar_y))


def clear():
    """Removes every record (TConRemoveAll)."""
    _function("TConRemoveAll")()
    provenance.tracker.set_notes(None)


def is_loaded():
    """True if the table holds at least one record."""
    return _function("IsTConFileLoaded")() == 1


def time_span():
    """TimeSpan(records, start, end): the record count and the first and
    last epochs (UTC ds50; 0.0 with no record)."""
    count = ctypes.c_int32()
    start, end = ctypes.c_double(), ctypes.c_double()
    _function("TConTimeSpan")(ctypes.byref(count), ctypes.byref(start), ctypes.byref(end))
    return TimeSpan(count.value, start.value, end.value)


def constants_at(utc: Instant) -> TimingConstants:
    """TimingConstants in force at a UTC instant (polar motion interpolated
    between records). With an empty table the built-in constants are loaded
    first (EmptyTableWarning), as for a conversion."""
    if not is_loaded():
        scales._load_builtin_for("utc", "utc")
    values = [ctypes.c_double() for _ in range(5)]
    _function("UTCToTConRec")(_instant(utc), *[ctypes.byref(value) for value in values])
    provenance.tracker.note_eop(_instant(utc))
    return TimingConstants(*(value.value for value in values))


# ---- Time-scale conversion ---------------------------------------------------
# The conversions of the 34 exports, through convert(): arrays and datetime64
# too, and the built-in constants loaded first when the table is empty. UTC
# to TAI and to UT1 and TAI to UTC give what UTCToTAI, UTCToUT1 and TAIToUTC
# give; ET is TT.

def utc_to_tai(utc: Any) -> Any:
    """The TAI instant(s) of UTC instant(s)."""
    return convert(utc, "utc", "tai")


def utc_to_ut1(utc: Any) -> Any:
    """The UT1 instant(s) of UTC instant(s)."""
    return convert(utc, "utc", "ut1")


def utc_to_et(utc: Any) -> Any:
    """The ephemeris-time instant(s) (TT: TAI + 32.184 s) of UTC instant(s)."""
    return convert(utc, "utc", "tt")


def tai_to_utc(tai: Any) -> Any:
    """The UTC instant(s) of TAI instant(s)."""
    return convert(tai, "tai", "utc")


def tai_to_ut1(tai: Any) -> Any:
    """The UT1 instant(s) of TAI instant(s)."""
    return convert(tai, "tai", "ut1")


def time_conv_fr_to(from_type, to_type):
    """TimeConvFrTo: a placeholder of the C interface; always (0.0, 0.0, 0.0)."""
    values = (ctypes.c_double * 3)()
    _function("TimeConvFrTo")(_int32(from_type, "from_type"), _int32(to_type, "to_type"), values)
    return tuple(values)


# ---- Calendar fields ----------------------------------------------------------

def utc_to_year_day(utc):
    """(year, real day of year; 1.0 is January 1 00:00). Instants before
    1956 give (1956, 1.0)."""
    year, day = ctypes.c_int32(), ctypes.c_double()
    _function("UTCToYrDays")(_instant(utc), ctypes.byref(year), ctypes.byref(day))
    return year.value, day.value


def year_day_to_utc(year, day_of_year):
    """The ds50 of a year (two digits: 0-49 are 2000-2049, 50-99 1950-1999)
    and a real day of year."""
    return _function("YrDaysToUTC")(_int32(year, "year"), float(day_of_year))


def _clock_fields(function, integers, utc):
    """The integer fields and the second a UTCToTimeComps export writes."""
    fields = [ctypes.c_int32() for _ in range(integers)]
    second = ctypes.c_double()
    _function(function)(_instant(utc), *[ctypes.byref(field) for field in fields], ctypes.byref(second))
    return [field.value for field in fields] + [second.value]


def utc_to_time_comps1(utc):
    """DayOfYearTime(year, day_of_year, hour, minute, second); the second
    rounded to 9 decimals."""
    return DayOfYearTime(*_clock_fields("UTCToTimeComps1", 4, utc))


def time_comps1_to_utc(year, day_of_year, hour=0, minute=0, second=0.0):
    """The ds50 of a year, day of year, hour, minute and second (none is
    range-checked: hour 25 runs into the next day)."""
    return _function("TimeComps1ToUTC")(_int32(year, "year"), _int32(day_of_year, "day_of_year"),
                                        _int32(hour, "hour"), _int32(minute, "minute"), float(second))


def utc_to_time_comps2(utc):
    """CalendarTime(year, month, day, hour, minute, second); the second
    rounded to 9 decimals."""
    return CalendarTime(*_clock_fields("UTCToTimeComps2", 5, utc))


def _four_digit_year(year):
    if year <= 49:
        return year + 2000
    return year + 1900 if year <= 99 else year


def time_comps2_to_utc(year, month, day, hour=0, minute=0, second=0.0):
    """The ds50 of a calendar date and time. Raises DateError for a month
    outside 1-12 or a day beyond the month (the C function returns 0.0)."""
    ds50 = _function("TimeComps2ToUTC")(_int32(year, "year"), _int32(month, "month"), _int32(day, "day"),
                                        _int32(hour, "hour"), _int32(minute, "minute"), float(second))
    # 0.0 is also the true value of 1949-12-31 00:00.
    if ds50 == 0.0 and (_four_digit_year(year), month, day) != (1949, 12, 31):
        raise DateError("no such date: %d-%d-%d" % (year, month, day), function="TimeComps2ToUTC")
    return ds50


# ---- Date-time groups ---------------------------------------------------------

def utc_to_dtg15(utc):
    """'YYDDDHHMMSS.SSS' (15 characters)."""
    return _text_result("UTCToDTG15", _instant(utc))


def utc_to_dtg17(utc):
    """'YYYY/DDD.DDDDDDDD' (17 characters)."""
    return _text_result("UTCToDTG17", _instant(utc))


def utc_to_dtg19(utc):
    """'YYYYMonDDHHMMSS.SSS' (19 characters)."""
    return _text_result("UTCToDTG19", _instant(utc))


def utc_to_dtg20(utc):
    """'YYYY/DDD HHMM SS.SSS' (20 characters)."""
    return _text_result("UTCToDTG20", _instant(utc))


def dtg_to_utc(text):
    """The UTC ds50 of a date-time group or compact date text of at most 20
    characters (DTG20, DTG19, DTG17, DTG15, 'YYDDD.ddd', ...). Raises
    DateError (status 1) for a text that is no date."""
    ds50 = _function("DTGToUTC")(_text_argument(text, "DTGToUTC"))
    if ds50 == 0.0:  # the parser's failure value; it never yields 1949-12-31 00:00
        raise DateError("not a date: %r" % (text,), function="DTGToUTC", status=errors.STATUS_DATE)
    return ds50


# ---- Greenwich sidereal angle ----------------------------------------------------

def theta_greenwich(ut1, constants):
    """The Greenwich sidereal angle (radians, 0 <= angle < 2 pi) at a UT1
    instant, from a catalogue's three coefficients (c1 rad/day beyond one
    turn, c2 rad/day^2, theta0 rad at ds50 7305.0)."""
    values = tuple(float(value) for value in constants)
    if len(values) != 3:
        raise ValueError("expected three coefficients (c1, c2, theta0), got %d" % len(values))
    array = (ctypes.c_double * 3)(*values)
    return _function("ThetaGrnwch")(ctypes.addressof(array), _instant(ut1))


def theta_greenwich_fk4(ut1):
    """The Greenwich sidereal angle (radians) at a UT1 instant, FK4 constants."""
    return _function("ThetaGrnwchFK4")(_instant(ut1))


def theta_greenwich_fk5(ut1):
    """The Greenwich sidereal angle (radians) at a UT1 instant, FK5 constants."""
    return _function("ThetaGrnwchFK5")(_instant(ut1))


# ---- Prediction-interval (6P) card -------------------------------------------------

def set_6p(start_since_epoch, stop_since_epoch, start, stop, interval):
    """Sets the process-wide 6P card; set_6p(*get_6p()) changes nothing.
    A start or stop given as a datetime is stored as its ds50."""
    _function("Set6P")(1 if start_since_epoch else 0, 1 if stop_since_epoch else 0, _instant(start),
                       _instant(stop), float(interval))


def get_6p():
    """Card6P(start_since_epoch, stop_since_epoch, start, stop, interval)."""
    flags = [ctypes.c_int32() for _ in range(2)]
    values = [ctypes.c_double() for _ in range(3)]
    _function("Get6P")(*[ctypes.byref(flag) for flag in flags], *[ctypes.byref(value) for value in values])
    return Card6P(flags[0].value == 1, flags[1].value == 1, *(value.value for value in values))


def card_6p_line():
    """The 6P card as its 80-column line."""
    return _text_result("Get6PCardLine").rstrip(" ")
