# SPDX-License-Identifier: BSD-3-Clause
"""Conversion between the time scales, one instant or whole arrays.

``convert(values, from_scale, to_scale)`` takes the instant(s) in one scale
and gives them in another; the scales are named "utc", "tai", "tt", "ut1",
"tdb", "tcg", "tcb" and "gps" (any letter case)::

    convert(27029.5, "utc", "tai")                     # 27029.50042824074
    convert(datetime(2024, 1, 1, 12), "utc", "tdb")    # datetime(2024, 1, 1, 12, 1, 9, 184...)
    convert(numpy.array([27029.5, 27030.5]), "utc", "ut1")   # an array of the same shape
    convert(numpy.array(["2024-01-01T12"], "datetime64[us]"), "utc", "tai")

What may be given, and what comes back:

- a number (a ds50: days since 1950 January 0.0 in the scale named) gives a
  float; a numpy number a numpy number;
- a ``datetime`` or ``date`` gives a naive ``datetime``: a clock reading in
  the scale (an aware datetime is a UTC instant, so it is taken only from
  "utc");
- a numpy array of numbers gives a float64 array of the same shape, and a
  ``datetime64`` array a ``datetime64[us]`` array (a ds50 holds about half a
  microsecond, so finer digits would be noise; NaT stays NaT). The whole array goes to the library in
  one call (VellamorConvertArray) without a copy when it already is
  contiguous float64; ``out=`` names the result array (it may be the input
  itself);
- a list or tuple gives a numpy array, or a list without numpy.

numpy is optional: everything but numpy values works without it.

NaN (and NaT) stay NaN. Other instants that cannot be converted (infinite,
or beyond 1e7 days of 1950) raise ``ConversionError`` (a ``ValueError``).
When a conversion that needs the timing constants (UTC or UT1 on one side)
finds the table empty, the built-in constants are loaded first
(``vellamor.load_builtin``) and an ``EmptyTableWarning`` says so: converting
as if there were no leap seconds would be silently wrong.
"""

import ctypes
import datetime as _datetime
from typing import Any
import math
import threading

from . import capi, provenance
from .errors import STATUS_NO_CONSTANTS, STATUS_NOT_FINITE, EmptyTableWarning, status_error, warn
from .times import EPOCH, as_ds50, from_datetime, to_datetime
from .tracelog import last_error_line

__all__ = ["SCALES", "convert", "scale_number"]

# The scale numbers of the C interface (VELLAMOR_SCALE_UTC ... _GPS).
SCALES = ("utc", "tai", "tt", "ut1", "tdb", "tcg", "tcb", "gps")
_NUMBERS = {name: number for number, name in enumerate(SCALES)}

_autoload_lock = threading.Lock()


def scale_number(name: str) -> int:
    """The C scale number of a scale name ("utc" ... "gps", any case)."""
    if isinstance(name, str):
        number = _NUMBERS.get(name.lower())
        if number is not None:
            return number
    raise ValueError("unknown time scale %r: use one of %s" % (name, ", ".join(SCALES)))


_NO_NUMPY = object()
_numpy_module = None  # numpy once looked for, or _NO_NUMPY


def _numpy():
    """numpy, or None without it (looked for once)."""
    global _numpy_module
    if _numpy_module is None:
        try:
            import numpy
        except ImportError:
            numpy = _NO_NUMPY
        _numpy_module = numpy
    return None if _numpy_module is _NO_NUMPY else _numpy_module


def _load_builtin_for(from_scale, to_scale):
    """The table was empty: loads the built-in constants (once, whatever the
    threads) through the package's own load_builtin, which also takes their
    notes on predicted values (vellamor.provenance), and warns."""
    from . import load_builtin  # the package's; this module is imported before it is defined
    with _autoload_lock:
        if capi.library().function("IsTConFileLoaded")() == 1:
            return
        load_builtin()
    span = _span_text()
    warn("vellamor: no timing constants were loaded, so the built-in ones (%s) were loaded for %s to %s; "
         "call vellamor.load() or vellamor.load_builtin() first to choose"
         % (span, from_scale.upper(), to_scale.upper()), EmptyTableWarning)


def _span_text():
    count = ctypes.c_int32()
    first, last = ctypes.c_double(), ctypes.c_double()
    capi.library().function("TConTimeSpan")(ctypes.byref(count), ctypes.byref(first), ctypes.byref(last))
    if count.value == 0:
        return "none"
    return "%s to %s" % (to_datetime(first.value).date(), to_datetime(last.value).date())


def _with_constants(call, from_scale, to_scale):
    """Runs call() (a C conversion returning a status), loading the built-in
    constants and running it again when the table was empty. (Every failure
    of a conversion writes its own error line, so nothing stale is read
    after one: no need to clear the line first.)"""
    status = call()
    if status == STATUS_NO_CONSTANTS:
        _load_builtin_for(from_scale, to_scale)
        status = call()
    return status


def _refused(function, status):
    return status_error(function, status, last_error_line())


_UTC, _UT1 = _NUMBERS["utc"], _NUMBERS["ut1"]


def _uses_eop(from_number, to_number):
    """None for a conversion that needs no timing constants; else whether it
    uses UT1-UTC and polar motion (True) or TAI-UTC alone (False)."""
    if from_number == to_number:
        return None
    if _UT1 in (from_number, to_number):
        return True
    return False if _UTC in (from_number, to_number) else None


def _one(from_number, to_number, value):
    """One ds50 through VellamorConvert; NaN when it does not convert."""
    out = ctypes.c_double()
    status = capi.library().function("VellamorConvert")(from_number, to_number, value, ctypes.byref(out))
    return out.value if status == 0 else math.nan


def _note(uses_eop, utc):
    if not math.isnan(utc):
        (provenance.tracker.note_eop if uses_eop else provenance.tracker.note_leap_seconds)(utc)


def _note_instant(value, result, from_number, to_number):
    """The warnings on predicted or extrapolated values (vellamor.provenance)
    for one converted instant; nothing to do once each was given."""
    uses_eop = _uses_eop(from_number, to_number)
    if uses_eop is None or not provenance.tracker.pending(uses_eop):
        return
    if from_number == _UTC:
        _note(uses_eop, value)
    else:
        _note(uses_eop, result if to_number == _UTC else _one(to_number, _UTC, result))


def _note_array(numpy, result, from_number, to_number):
    """The same for a whole array (or, without numpy, a list) of results,
    looked at once per call: each condition not yet warned about is a range
    of UTC instants, carried into the results' scale (every conversion keeps
    the order of instants), and the results are compared with it as a whole
    (NaN meets none); the first result inside gives the warning."""
    uses_eop = _uses_eop(from_number, to_number)
    if uses_eop is None:
        return
    ranges = provenance.tracker.pending(uses_eop)
    if numpy is not None:
        result = result.reshape(-1)
    if not ranges or len(result) == 0:
        return
    if numpy is not None:
        top, bottom = float(numpy.fmax.reduce(result)), float(numpy.fmin.reduce(result))
    else:
        finite = [value for value in result if not math.isnan(value)]
        top, bottom = (max(finite), min(finite)) if finite else (math.nan, math.nan)
    if math.isnan(top):
        return

    def in_scale(utc):
        return utc if to_number == _UTC or math.isinf(utc) else _one(_UTC, to_number, utc)

    for low, high in ranges:
        low, high = in_scale(low), in_scale(high)
        if not (top > low and bottom <= high):
            continue
        if numpy is not None:
            inside = (result > low) & (result <= high)
            index = int(numpy.argmax(inside))
            found = result[index] if inside[index] else None
        else:
            found = next((value for value in result if low < value <= high), None)
        if found is not None:
            _note(uses_eop, float(found) if to_number == _UTC else _one(to_number, _UTC, float(found)))


def _convert_ds50(value, from_number, to_number, from_scale, to_scale):
    """One ds50 through VellamorConvert; NaN gives NaN."""
    out = ctypes.c_double()
    convert_one = capi.library().function("VellamorConvert")
    status = convert_one(from_number, to_number, value, ctypes.byref(out))
    if status == STATUS_NO_CONSTANTS:
        _load_builtin_for(from_scale, to_scale)
        status = convert_one(from_number, to_number, value, ctypes.byref(out))
    if status == 0:
        _note_instant(value, out.value, from_number, to_number)
        return out.value
    if status == STATUS_NOT_FINITE and math.isnan(value):
        return math.nan
    raise _refused("VellamorConvert", status)


def _convert_contiguous(numpy, data, result, from_number, to_number, from_scale, to_scale):
    """A contiguous float64 array into another (or itself) in one call."""
    convert_array = capi.library().function("VellamorConvertArray")
    pointer = ctypes.POINTER(ctypes.c_double)
    # In place, the NaN given cannot be told afterwards from NaN written.
    given_nan = numpy.isnan(data) if result is data else None
    status = _with_constants(
        lambda: convert_array(from_number, to_number, data.ctypes.data_as(pointer), result.ctypes.data_as(pointer),
                              data.size), from_scale, to_scale)
    if status == STATUS_NOT_FINITE:
        # NaN given is NaN returned; anything else that became NaN is an error.
        if given_nan is None:
            given_nan = numpy.isnan(data)
        if (numpy.isnan(result) & ~given_nan).any():
            raise _refused("VellamorConvertArray", status)
    elif status != 0:
        raise _refused("VellamorConvertArray", status)
    _note_array(numpy, result, from_number, to_number)


def _convert_array(numpy, values, from_number, to_number, from_scale, to_scale, out):
    array = numpy.asarray(values)
    if array.dtype.kind == "M":
        return _convert_datetime64(numpy, array, from_number, to_number, from_scale, to_scale)
    if array.dtype.kind == "O":
        return numpy.array([convert(value, from_scale, to_scale) for value in array.flat],
                           dtype=object).reshape(array.shape)
    if array.dtype.kind not in "fiu":
        raise TypeError("expected ds50 numbers or datetime64 values, not an array of %s" % array.dtype)
    data = numpy.ascontiguousarray(array, dtype=numpy.float64)
    if out is None:
        result = numpy.empty_like(data)
    else:
        if not (isinstance(out, numpy.ndarray) and out.dtype == numpy.float64 and out.flags.c_contiguous
                and out.shape == data.shape and out.flags.writeable):
            raise ValueError("out must be a writeable, contiguous float64 array of shape %s" % (data.shape,))
        result = out
    if result is not data and numpy.shares_memory(result, data):
        raise ValueError("out overlaps the input without being the same array")
    _convert_contiguous(numpy, data, result, from_number, to_number, from_scale, to_scale)
    if out is None and array.ndim == 0:
        return result.reshape(())[()]  # a numpy number for a numpy number
    return result


_NS_PER_DAY = 86400 * 10 ** 9
_US_PER_DAY = 86400 * 10 ** 6
_FINER_THAN_MICROSECONDS = ("ns", "ps", "fs", "as")


def _unit_of(numpy, array):
    """The unit the conversion works in: nanoseconds for a finer unit than
    the microsecond, else microseconds (whose int64 range spans 290,000
    years)."""
    return "ns" if numpy.datetime_data(array.dtype)[0] in _FINER_THAN_MICROSECONDS else "us"


def ds50_from_datetime64(numpy, array):
    """ds50 (float64) of datetime64 values, whole days and the rest apart so
    that every digit of the unit survives; NaT gives NaN."""
    unit = _unit_of(numpy, array)
    per_day = _NS_PER_DAY if unit == "ns" else _US_PER_DAY
    ticks = (array.astype("datetime64[%s]" % unit) - numpy.datetime64(EPOCH, unit)).astype(numpy.int64)
    days = numpy.floor_divide(ticks, per_day)
    rest = ticks - days * per_day
    ds50 = numpy.atleast_1d(days.astype(numpy.float64) + rest.astype(numpy.float64) / per_day)
    ds50[numpy.atleast_1d(numpy.isnat(array))] = numpy.nan
    return ds50


def datetime64_from_ds50(numpy, ds50, unit="us"):
    """datetime64 values (unit "us" or "ns") of ds50 values, rounded to the
    unit; NaN gives NaT."""
    per_day = _NS_PER_DAY if unit == "ns" else _US_PER_DAY
    invalid = ~numpy.isfinite(ds50)
    safe = numpy.where(invalid, 0.0, ds50)
    days = numpy.floor(safe)
    ticks = numpy.rint((safe - days) * per_day).astype(numpy.int64) + days.astype(numpy.int64) * per_day
    result = numpy.datetime64(EPOCH, unit) + ticks.astype("timedelta64[%s]" % unit)
    result[invalid] = numpy.datetime64("NaT")
    return result


def _convert_datetime64(numpy, array, from_number, to_number, from_scale, to_scale):
    ds50 = ds50_from_datetime64(numpy, array)
    _convert_contiguous(numpy, ds50, ds50, from_number, to_number, from_scale, to_scale)
    # A ds50 holds about half a microsecond: finer digits would be noise.
    result = datetime64_from_ds50(numpy, ds50, "us").reshape(array.shape)
    return result[()] if array.ndim == 0 else result


def _convert_list(values, from_number, to_number, from_scale, to_scale):
    """Without numpy: a list of numbers or datetimes in one array call."""
    if any(isinstance(value, (_datetime.date, _datetime.datetime)) for value in values):
        return [convert(value, from_scale, to_scale) for value in values]
    numbers = [as_ds50(value) for value in values]
    data = (ctypes.c_double * len(numbers))(*numbers)
    convert_array = capi.library().function("VellamorConvertArray")
    status = _with_constants(lambda: convert_array(from_number, to_number, data, data, len(numbers)),
                             from_scale, to_scale)
    result = list(data)
    if status == STATUS_NOT_FINITE:
        if any(math.isnan(got) and not math.isnan(given) for got, given in zip(result, numbers)):
            raise _refused("VellamorConvertArray", status)
    elif status != 0:
        raise _refused("VellamorConvertArray", status)
    _note_array(None, result, from_number, to_number)
    return result


def convert(values: Any, from_scale: str, to_scale: str, *, out: Any = None) -> Any:
    """The instant(s) values, given in from_scale, in to_scale (see the
    module's description for what may be given and what comes back)."""
    from_number, to_number = scale_number(from_scale), scale_number(to_scale)
    if type(values) is float and out is None:  # the common case first
        return _convert_ds50(values, from_number, to_number, from_scale, to_scale)
    if isinstance(values, (_datetime.datetime, _datetime.date)):
        aware = isinstance(values, _datetime.datetime) and values.utcoffset() is not None
        if aware and from_number != _NUMBERS["utc"]:
            raise ValueError("an aware datetime is a UTC instant; give it from \"utc\", or a naive "
                             "%s reading" % from_scale.upper())
        return to_datetime(_convert_ds50(from_datetime(values), from_number, to_number, from_scale, to_scale))
    numpy = _numpy()
    if numpy is not None and isinstance(values, (numpy.ndarray, numpy.generic)):
        return _convert_array(numpy, values, from_number, to_number, from_scale, to_scale, out)
    if isinstance(values, (list, tuple)):
        if numpy is not None:
            return _convert_array(numpy, values, from_number, to_number, from_scale, to_scale, out)
        return _convert_list(values, from_number, to_number, from_scale, to_scale)
    if out is not None:
        raise ValueError("out is for arrays")
    return _convert_ds50(as_ds50(values), from_number, to_number, from_scale, to_scale)
