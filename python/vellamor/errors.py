# SPDX-License-Identifier: BSD-3-Clause
"""Exceptions raised by the binding.

Every exception is a ``VellamorError``. Failures reported by the library
carry the function's name, its status and the error line it wrote (the
calling thread's last error line, ``VellamorLastErrorText``)::

    try:
        vellamor.load("missing.txt")
    except vellamor.FileStatusError as error:
        error.status    # 102: 100 + ENOENT
        error.errno     # 2
        error.log_line  # 'ReadTConstFrFile: Failed to open timing constant file.'
"""

import os
import sys
import warnings

__all__ = [
    "VellamorError",
    "LibraryNotFoundError",
    "MissingExportError",
    "StatusError",
    "RecordError",
    "FileStatusError",
    "DateError",
    "ConversionError",
    "NoConstantsError",
    "EmptyTableWarning",
]

# Status values of the C interface.
STATUS_OK = 0
STATUS_DATE = 1  # a date text that does not parse
STATUS_RECORD = 2  # a record line that cannot be read, or a failed record synthesis
STATUS_BAD_ARGUMENT = 3  # a conversion given a bad scale number, count or pointer
STATUS_NOT_FINITE = 4  # instants that cannot be converted (NaN, infinite, beyond 1e7 days)
STATUS_NO_CONSTANTS = 5  # a conversion to or from UTC or UT1 with no timing constants
STATUS_FILE_BASE = 100  # 100 + errno: a file that cannot be opened, read or written


class VellamorError(Exception):
    """Base of every error of the binding.

    Attributes: ``function`` (the C function, or None), ``status`` (its
    status, or None), ``log_line`` (the error line it wrote, or None).
    """

    def __init__(self, message, *, function=None, status=None, log_line=None):
        super().__init__(message)
        self.message = message
        self.function = function
        self.status = status
        self.log_line = log_line

    def __str__(self):
        return self.message


class LibraryNotFoundError(VellamorError):
    """libvellamor could not be found or loaded (see VELLAMOR_LIBRARY)."""


class MissingExportError(VellamorError):
    """The loaded library does not export the function that was called."""


class StatusError(VellamorError):
    """A C function returned a non-zero status."""


class RecordError(StatusError):
    """Status 2: a timing-constants record line that cannot be read, or
    records that cannot be made from a leap-second pair."""


class FileStatusError(StatusError, OSError):
    """Status 100 + errno: a file that could not be opened, read or written.

    Also an ``OSError``, with ``errno``, ``strerror`` and ``filename`` set.
    """

    def __init__(self, message, *, function=None, status, log_line=None, filename=None):
        super().__init__(message, function=function, status=status, log_line=log_line)
        self.errno = status - STATUS_FILE_BASE
        self.strerror = os.strerror(self.errno)
        self.filename = filename


class DateError(VellamorError, ValueError):
    """A text that is no date, or calendar fields that give no valid date
    (status 1 where the C interface has a status)."""


class ConversionError(StatusError, ValueError):
    """Status 3 or 4 of a conversion: instants that cannot be converted
    (infinite, or beyond 1e7 days of 1950; NaN is carried through, not
    raised) or arguments the C interface refuses."""


class NoConstantsError(StatusError):
    """Status 5: a conversion to or from UTC or UT1 found the table empty
    (the binding loads the built-in constants first; this is raised only if
    that failed too)."""


class EmptyTableWarning(UserWarning):
    """A conversion found no timing constants and the binding loaded the
    built-in ones (vellamor.load_builtin) before converting."""


def warn(message, category):
    """warnings.warn, naming the line of the first caller outside this
    package (whatever the calls in between)."""
    level, frame = 1, sys._getframe(0)
    while frame is not None and frame.f_globals.get("__name__", "").split(".")[0] == "vellamor":
        frame = frame.f_back
        level += 1
    warnings.warn(message, category, stacklevel=level)


def describe_status(status):
    """A short text for a status value of the C interface."""
    if status == STATUS_DATE:
        return "date text does not parse"
    if status == STATUS_RECORD:
        return "timing-constants record cannot be read or made"
    if status == STATUS_BAD_ARGUMENT:
        return "argument refused"
    if status == STATUS_NOT_FINITE:
        return "instant cannot be converted"
    if status == STATUS_NO_CONSTANTS:
        return "no timing constants loaded"
    if status >= STATUS_FILE_BASE:
        return os.strerror(status - STATUS_FILE_BASE)
    return "failure"


def status_error(function, status, log_line=None, filename=None):
    """The exception for a non-zero status of function."""
    message = "%s failed with status %d (%s)" % (function, status, describe_status(status))
    if filename is not None:
        message += " for %r" % (os.fsdecode(filename),)
    if log_line:
        message += ": " + log_line
    if status >= STATUS_FILE_BASE:
        return FileStatusError(message, function=function, status=status, log_line=log_line,
                               filename=filename)
    if status == STATUS_RECORD:
        return RecordError(message, function=function, status=status, log_line=log_line)
    if status == STATUS_DATE:
        return DateError(message, function=function, status=status, log_line=log_line)
    if status in (STATUS_BAD_ARGUMENT, STATUS_NOT_FINITE):
        return ConversionError(message, function=function, status=status, log_line=log_line)
    if status == STATUS_NO_CONSTANTS:
        return NoConstantsError(message, function=function, status=status, log_line=log_line)
    return StatusError(message, function=function, status=status, log_line=log_line)
