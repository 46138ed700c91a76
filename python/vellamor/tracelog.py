# SPDX-License-Identifier: BSD-3-Clause
"""Error lines and the trace log.

Every error the library reports is also written as an error line, which the
library keeps for the calling thread (``VellamorLastErrorText``) whether or
not a trace log is open. The binding clears it before each call that can
fail and puts what the call wrote into the exception it raises
(``error.log_line``), so an exception never carries another thread's or an
earlier call's line, and nothing has to be read from a file.

The trace log itself (information and error lines, "<timestamp> <LEVEL>
<text>", of the Orvinta base library) stays closed unless asked for:
``open_log(path)`` appends it to a file, ``open_log()`` to a private
temporary file that is removed at exit by the process that opened it (a
forked child leaves it alone), ``close_log()`` closes it. The trace log
belongs to the whole process: opening one replaces a log that other code in
the process opened.
"""

import atexit
import ctypes
import os
import shutil
import tempfile
import threading

from . import capi
from .errors import MissingExportError, status_error

__all__ = ["open_log", "close_log", "log_path", "last_error_line", "clear_last_error"]

_LAST_ERROR_CAPACITY = 2048  # the library keeps at most this many characters

_lock = threading.RLock()
_path = None  # the open log (str), or None
_private_dir = None  # the temporary directory of a log opened with open_log()
_private_owner = None  # the process that made it: only it removes it


def last_error_line():
    """The calling thread's last error line (as the trace log shows it after
    its level), or None when there is none or the library cannot tell."""
    try:
        read = capi.library().function("VellamorLastErrorText")
    except MissingExportError:
        return None
    buffer = ctypes.create_string_buffer(_LAST_ERROR_CAPACITY + 1)
    length = read(buffer, len(buffer))
    if length <= 0:
        return None
    return buffer.value.decode("utf-8", "replace")


def clear_last_error():
    """Forgets the calling thread's last error line."""
    try:
        capi.library().function("VellamorClearLastError")()
    except MissingExportError:
        pass


def _remove_private():
    global _private_dir, _private_owner
    if _private_dir is not None and _private_owner == os.getpid():
        shutil.rmtree(_private_dir, ignore_errors=True)
    _private_dir = None
    _private_owner = None


def open_log(path=None):
    """Appends the trace log to path (created if missing), or to a private
    temporary file when path is None. Returns the path. Raises
    FileStatusError if the file cannot be opened."""
    global _path, _private_dir, _private_owner
    with _lock:
        private_dir = None
        if path is None:
            private_dir = tempfile.mkdtemp(prefix="vellamor-log-")
            path = os.path.join(private_dir, "trace.log")
        encoded = os.fsencode(path)
        if not encoded or b"\0" in encoded:
            raise ValueError("a log path must be a non-empty text without NUL")
        status = capi.library().function("OrvintaLogOpen")(encoded)
        if status != 0:
            if private_dir is not None:
                shutil.rmtree(private_dir, ignore_errors=True)
            raise status_error("OrvintaLogOpen", status, filename=path)
        _remove_private()
        _private_dir = private_dir
        _private_owner = os.getpid() if private_dir is not None else None
        _path = os.fsdecode(path)
        return _path


def close_log():
    """Closes the trace log; later lines are dropped (the last error line is
    kept all the same). A private log file is removed."""
    global _path
    with _lock:
        if _path is not None:
            capi.library().function("OrvintaLogClose")()
            _path = None
        _remove_private()


def log_path():
    """The path of the trace log the binding opened, or None."""
    return _path


def _at_exit():
    # Only the process that made the private log removes it: a child made by
    # fork() that exits normally runs these handlers too.
    with _lock:
        if _private_dir is not None and _private_owner == os.getpid():
            try:
                close_log()
            except Exception:  # the library may already be gone
                _remove_private()


def _after_fork_in_child():
    # A thread of the parent may have held the lock at the fork; the child
    # has no such thread, so it starts with a free one.
    global _lock
    _lock = threading.RLock()


atexit.register(_at_exit)
if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_after_fork_in_child)
