"""The trace log, where the library writes its messages.

The library writes information and error lines ("<timestamp> <LEVEL>
<text>") to the trace log of the Orvinta base library. The binding reads
the lines a failing call wrote and puts the last error line (or, if none,
the last line) into the exception it raises.

Unless told otherwise, the binding opens a private log in a temporary file
the first time it makes a call that can fail, and removes the file at exit.
``open_log(path)`` logs to a file of your choice instead (the binding reads
from it all the same); ``close_log()`` stops logging, and exceptions then
carry no log line. The trace log belongs to the whole process: opening one
here replaces a log that other code in the process opened.
"""

import atexit
import os
import shutil
import tempfile
import threading

from . import capi
from .errors import MissingExportError, status_error

__all__ = ["open_log", "close_log", "log_path"]

_lock = threading.RLock()
_path = None  # the open log (str), or None
_private_dir = None  # the temporary directory of a log the binding opened itself
_open_private_on_demand = True


def _remove_private():
    global _private_dir
    if _private_dir is not None:
        shutil.rmtree(_private_dir, ignore_errors=True)
        _private_dir = None


def open_log(path=None):
    """Appends the trace log to path (created if missing), or to a private
    temporary file when path is None. Returns the path. Raises
    FileStatusError if the file cannot be opened."""
    global _path, _private_dir, _open_private_on_demand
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
        _path = os.fsdecode(path)
        _open_private_on_demand = False
        return _path


def close_log():
    """Closes the trace log; later messages are dropped and exceptions carry
    no log line. A private log file is removed."""
    global _path, _open_private_on_demand
    with _lock:
        _open_private_on_demand = False
        if _path is not None:
            capi.library().function("OrvintaLogClose")()
            _path = None
        _remove_private()


def log_path():
    """The path of the trace log the binding opened, or None."""
    return _path


def _at_exit():
    with _lock:
        if _private_dir is not None:
            try:
                close_log()
            except Exception:  # the library may already be gone
                _remove_private()


atexit.register(_at_exit)


def _split(line):
    # "<timestamp> <LEVEL> <text>"
    parts = line.split(" ", 2)
    if len(parts) == 3:
        return parts[1], parts[2]
    return "", line


class capture:
    """Records what the trace log gains during a with-block. Calls that can
    fail run inside one, one at a time, so the lines are theirs unless other
    code of the process logs at the same moment."""

    _serial = threading.Lock()

    def __enter__(self):
        capture._serial.acquire()
        try:
            with _lock:
                if _path is None and _open_private_on_demand:
                    try:
                        open_log()
                    except (MissingExportError, OSError):
                        pass  # no log: exceptions carry no line
                self._path = _path
            self._start = self._size()
        except BaseException:
            capture._serial.release()
            raise
        return self

    def __exit__(self, *exc):
        try:
            self._lines = self._read()
        finally:
            capture._serial.release()
        return False

    def _size(self):
        if self._path is None:
            return 0
        try:
            return os.path.getsize(self._path)
        except OSError:
            return 0

    def _read(self):
        if self._path is None:
            return []
        try:
            with open(self._path, "rb") as log:
                log.seek(self._start)
                data = log.read()
        except OSError:
            return []
        return [line for line in data.decode("utf-8", "replace").splitlines() if line]

    def lines(self):
        """The (level, text) pairs written during the block."""
        return [_split(line) for line in self._lines]

    def message(self):
        """The text of the last error line written during the block, else of
        its last line; None if nothing was written."""
        lines = self.lines()
        for level, text in reversed(lines):
            if level == "ERROR":
                return text
        return lines[-1][1] if lines else None
