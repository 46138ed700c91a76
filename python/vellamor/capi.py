# SPDX-License-Identifier: BSD-3-Clause
"""The flat C interface of libvellamor, one ctypes function per export.

Each export is bound on first use, so a library that lacks a function fails
only when that function is called (``MissingExportError``)::

    from vellamor import capi
    capi.UTCToTAI(27029.0)            # C double UTCToTAI(double ds50UTC)
    buffer = ctypes.create_string_buffer(capi.TEXT_LENGTHS["UTCToDTG20"] + 1)
    capi.UTCToDTG20(27029.0, buffer)  # 20 characters, no terminator written

The functions take and return exactly what the C functions do; the
package's own functions (``vellamor.utc_to_tai`` ...) wrap them.

Where the library is found, in this order:
 1. ``VELLAMOR_LIBRARY``: the path of libvellamor.so, or of the directory
    holding it. When set, nothing else is tried.
 2. Inside the package: ``vellamor/_libs/``, where ``pip install`` puts the
    libraries of a CMake build when ``VELLAMOR_BUILD_DIR`` names it.
 3. An installed package: the library of the prefix ``cmake --install`` put
    the package into.
 4. A source tree: ``build/libvellamor.so`` beside the ``python`` folder.
 5. The system's loader: ``libvellamor.so.0`` on the usual library path
    (LD_LIBRARY_PATH, ldconfig).
"""

import ctypes
import ctypes.util
import os
import threading

from .errors import LibraryNotFoundError, MissingExportError

__all__ = ["EXPORTS", "ORVINTA_EXPORTS", "TEXT_LENGTHS", "ENV_LIBRARY", "library", "load_library"]

ENV_LIBRARY = "VELLAMOR_LIBRARY"

_i32 = ctypes.c_int32
_i64 = ctypes.c_int64
_f64 = ctypes.c_double
_i32_out = ctypes.POINTER(ctypes.c_int32)
_f64_out = ctypes.POINTER(ctypes.c_double)
_f64_in = ctypes.POINTER(ctypes.c_double)  # const double*
_text_in = ctypes.c_char_p  # read up to n characters or the first NUL
_text_out = ctypes.POINTER(ctypes.c_char)  # exactly n characters written, no terminator

# name: (result type, parameter types), as declared in vellamor/vellamor.h.
EXPORTS = {
    # Start-up and information
    "VellamorInit": (_i32, ()),
    "VellamorGetInfo": (None, (_text_out,)),
    # Timing-constants table and files
    "TConLoadFile": (_i32, (_text_in,)),
    "VellamorLoadFile": (_i32, (_text_in,)),
    "VellamorLoadBuiltin": (_i32, ()),
    "VellamorGetBuiltinMetadata": (_i32, (_text_out, _i32)),
    "TConSaveFile": (_i32, (_text_in, _i32, _i32)),
    "TConAddOne": (_i32, (_f64,) * 6),
    "TConAddARec": (_i32, (_f64,) * 7),
    "TConRemoveAll": (_i32, ()),
    "IsTConFileLoaded": (_i32, ()),
    "TConTimeSpan": (None, (_i32_out, _f64_out, _f64_out)),
    "UTCToTConRec": (None, (_f64,) + (_f64_out,) * 5),
    # Time-scale conversion
    "UTCToTAI": (_f64, (_f64,)),
    "UTCToUT1": (_f64, (_f64,)),
    "UTCToET": (_f64, (_f64,)),
    "TAIToUTC": (_f64, (_f64,)),
    "TAIToUT1": (_f64, (_f64,)),
    "TimeConvFrTo": (None, (_i32, _i32, _f64_out)),  # timeArr[3]
    # Time scales, arrays and error texts (the extension)
    "VellamorConvert": (_i32, (_i32, _i32, _f64, _f64_out)),
    "VellamorConvertArray": (_i32, (_i32, _i32, _f64_in, _f64_out, _i64)),
    "VellamorLastErrorText": (_i32, (_text_out, _i32)),
    "VellamorClearLastError": (None, ()),
    # Calendar fields
    "UTCToYrDays": (None, (_f64, _i32_out, _f64_out)),
    "YrDaysToUTC": (_f64, (_i32, _f64)),
    "UTCToTimeComps1": (None, (_f64,) + (_i32_out,) * 4 + (_f64_out,)),
    "TimeComps1ToUTC": (_f64, (_i32,) * 4 + (_f64,)),
    "UTCToTimeComps2": (None, (_f64,) + (_i32_out,) * 5 + (_f64_out,)),
    "TimeComps2ToUTC": (_f64, (_i32,) * 5 + (_f64,)),
    # Date-time groups
    "UTCToDTG15": (None, (_f64, _text_out)),
    "UTCToDTG17": (None, (_f64, _text_out)),
    "UTCToDTG19": (None, (_f64, _text_out)),
    "UTCToDTG20": (None, (_f64, _text_out)),
    "DTGToUTC": (_f64, (_text_in,)),
    # Greenwich sidereal angle
    "ThetaGrnwch": (_f64, (_i64, _f64)),
    "ThetaGrnwchFK4": (_f64, (_f64,)),
    "ThetaGrnwchFK5": (_f64, (_f64,)),
    # Prediction-interval (6P) card
    "Set6P": (None, (_i32, _i32, _f64, _f64, _f64)),
    "Get6P": (None, (_i32_out, _i32_out, _f64_out, _f64_out, _f64_out)),
    "Get6PCardLine": (None, (_text_out,)),
}

# The trace log of the Orvinta base library, which libvellamor loads.
ORVINTA_EXPORTS = {
    "OrvintaLogOpen": (_i32, (ctypes.c_char_p,)),
    "OrvintaLogClose": (None, ()),
}

# Length n of each text parameter: input texts are read as at most n
# characters, output texts are written as exactly n characters.
TEXT_LENGTHS = {
    "VellamorGetInfo": 128,
    "TConLoadFile": 512,
    "VellamorLoadFile": 512,
    "TConSaveFile": 512,
    "UTCToDTG15": 15,
    "UTCToDTG17": 17,
    "UTCToDTG19": 19,
    "UTCToDTG20": 20,
    "DTGToUTC": 20,
    "Get6PCardLine": 512,
}


class Library:
    """A loaded libvellamor with its exports bound lazily by name."""

    def __init__(self, path):
        self.path = path
        try:
            _load_bundled_dependencies(path)
            self._dll = ctypes.CDLL(path)
        except OSError as error:
            raise LibraryNotFoundError("cannot load %s: %s (set %s to the library's path)"
                                       % (path, error, ENV_LIBRARY)) from None
        self._functions = {}
        self._lock = threading.Lock()

    def function(self, name):
        """The bound C function name; MissingExportError if the library lacks it."""
        found = self._functions.get(name)
        if found is not None:
            return found
        signature = EXPORTS.get(name) or ORVINTA_EXPORTS.get(name)
        if signature is None:
            raise AttributeError("%s is not a function of the C interface" % name)
        with self._lock:
            function = self._lookup(name)
            if function is None:
                raise MissingExportError("%s does not export %s" % (self.path, name),
                                         function=name) from None
            function.restype, argtypes = signature
            function.argtypes = list(argtypes)
            self._functions[name] = function
        return function

    def _lookup(self, name):
        try:
            # A lookup on the handle also searches the libraries it loaded.
            return getattr(self._dll, name)
        except AttributeError:
            pass
        if name not in ORVINTA_EXPORTS:
            return None
        for candidate in self._orvinta_candidates():
            try:
                return getattr(ctypes.CDLL(candidate), name)
            except (OSError, AttributeError):
                continue
        return None

    def _orvinta_candidates(self):
        # Beside libvellamor when installed, in platform/ of a build tree,
        # else wherever the loader finds it.
        folder = os.path.dirname(os.path.abspath(self.path)) if os.path.dirname(self.path) else None
        if folder:
            yield os.path.join(folder, "liborvinta.so")
            yield os.path.join(folder, "platform", "liborvinta.so")
            for entry in sorted(os.listdir(folder)) if os.path.isdir(folder) else ():
                if entry.startswith("liborvinta.so."):
                    yield os.path.join(folder, entry)
        yield ctypes.util.find_library("orvinta") or "liborvinta.so.0"

    def has(self, name):
        """True if the library exports name."""
        try:
            self.function(name)
        except MissingExportError:
            return False
        return True

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        return self.function(name)


# The libraries a pip install took from a CMake build (setup.py), under
# their SONAMEs; libvellamor's own dependencies come first, so that they are
# loaded from here whatever the library's RUNPATH says.
BUNDLED_FOLDER = "_libs"
BUNDLED_DEPENDENCIES = ("liborvinta.so.0", "libpalundra.so.0")
BUNDLED_LIBRARY = "libvellamor.so.0"


def _bundled():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), BUNDLED_FOLDER)
    library = os.path.join(folder, BUNDLED_LIBRARY)
    return folder, library if os.path.exists(library) else None


def _load_bundled_dependencies(path):
    """Before libvellamor from the package's own folder: its siblings from
    there (the loader then takes them for libvellamor's dependencies by
    their SONAME)."""
    folder, library = _bundled()
    if library is None or os.path.dirname(os.path.abspath(path)) != folder:
        return
    for name in BUNDLED_DEPENDENCIES:
        dependency = os.path.join(folder, name)
        if os.path.exists(dependency):
            ctypes.CDLL(dependency, mode=ctypes.RTLD_GLOBAL)


def _candidates():
    package = os.path.dirname(os.path.abspath(__file__))
    bundled = _bundled()[1]
    if bundled is not None:
        yield bundled
    try:
        from . import _installed  # written when the package is installed
        yield os.path.normpath(os.path.join(package, _installed.LIBRARY))
    except ImportError:
        pass
    yield os.path.normpath(os.path.join(package, "..", "..", "build", "libvellamor.so"))


def _locate():
    configured = os.environ.get(ENV_LIBRARY)
    if configured:
        if os.path.isdir(configured):
            return os.path.join(configured, "libvellamor.so")
        return configured
    for candidate in _candidates():
        if os.path.exists(candidate):
            return candidate
    return ctypes.util.find_library("vellamor") or "libvellamor.so.0"


_library = None
_library_lock = threading.Lock()


def load_library(path=None):
    """Loads libvellamor from path (or from where it is found, see above)
    and makes it the library the package uses. Returns the Library."""
    global _library
    with _library_lock:
        _library = Library(path or _locate())
        return _library


def library():
    """The Library in use, loaded on first call."""
    global _library
    if _library is None:
        with _library_lock:
            if _library is None:
                _library = Library(_locate())
    return _library


def _after_fork_in_child():
    # Locks a thread of the parent held at the fork would stay held in the
    # child for ever; the child starts with free ones.
    global _library_lock
    _library_lock = threading.Lock()
    if _library is not None:
        _library._lock = threading.Lock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_after_fork_in_child)


def __getattr__(name):  # capi.UTCToTAI and the like
    if name in EXPORTS or name in ORVINTA_EXPORTS:
        return library().function(name)
    raise AttributeError("module %r has no attribute %r" % (__name__, name))
