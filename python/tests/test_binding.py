# SPDX-License-Identifier: BSD-3-Clause
"""Tests of the Python binding against the library of the build.

Run with VELLAMOR_LIBRARY naming the library (the CMake test does this):
    VELLAMOR_LIBRARY=build/libvellamor.so PYTHONPATH=python \
        python3 -m unittest discover -s python/tests
"""

import ctypes
import datetime
import errno
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest

import vellamor
from vellamor import capi

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEADER = os.path.join(ROOT, "include", "vellamor", "vellamor.h")
SAMPLE = os.path.join(ROOT, "examples", "timing-constants-sample.txt")
PYTHON_DIR = os.path.join(ROOT, "python")

UTC = datetime.timezone.utc


def requires(*names):
    """Skips a test while the library lacks one of the named exports."""
    missing = [name for name in names if not capi.library().has(name)]
    return unittest.skipIf(missing, "library lacks " + ", ".join(missing))


def ds50(year, month, day, hour=0, minute=0, second=0.0):
    """ds50 by date arithmetic of the standard library (independent of ours)."""
    delta = datetime.datetime(year, month, day) - datetime.datetime(1949, 12, 31)
    return delta.days + (hour * 3600 + minute * 60 + second) / 86400.0


def run_python(code, **environment):
    """Runs code in a fresh interpreter; returns (exit status, output)."""
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR, PYTHONDONTWRITEBYTECODE="1")
    env.update(environment)
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


# ---- The interface table -------------------------------------------------------

_C_TYPES = {
    "int32_t": ctypes.c_int32,
    "double": ctypes.c_double,
    "int64_t": ctypes.c_int64,
    "int32_t*": ctypes.POINTER(ctypes.c_int32),
    "double*": ctypes.POINTER(ctypes.c_double),
    "const double*": ctypes.POINTER(ctypes.c_double),
    "const char*": ctypes.c_char_p,
    "char*": ctypes.POINTER(ctypes.c_char),
}


def declared_functions():
    """{name: (result type, [(parameter type, array length or None)])} of vellamor.h."""
    with open(HEADER, encoding="utf-8") as header:
        text = re.sub(r"/\*.*?\*/", " ", header.read(), flags=re.S)
    functions = {}
    for match in re.finditer(r"VELLAMOR_API\s+([\w\s\*]+?)\s*\b(\w+)\s*\(([^)]*)\)", text):
        result, name, parameters = match.groups()
        parsed = []
        for parameter in parameters.split(","):
            parameter = " ".join(parameter.split())
            if parameter in ("", "void"):
                continue
            array = re.search(r"\[(\d*)\]$", parameter)
            declaration = parameter[:array.start()] if array else parameter
            kind = re.sub(r"\s*\w+$", "", declaration).replace(" *", "*").strip()
            if array:
                kind += "*"
            parsed.append((kind, int(array.group(1)) if array and array.group(1) else None))
        functions[name] = (" ".join(result.split()), parsed)
    return functions


class InterfaceTable(unittest.TestCase):
    def test_binding_declares_every_export_of_the_header_with_its_signature(self):
        declared = declared_functions()
        self.assertIn("VellamorInit", declared)
        for name, (result, parameters) in declared.items():
            with self.subTest(name=name):
                self.assertIn(name, capi.EXPORTS, "the binding lacks %s" % name)
                restype, argtypes = capi.EXPORTS[name]
                self.assertIs(restype, None if result == "void" else _C_TYPES[result])
                self.assertEqual(len(argtypes), len(parameters))
                for position, ((kind, length), argtype) in enumerate(zip(parameters, argtypes)):
                    self.assertIs(argtype, _C_TYPES[kind], "parameter %d (%s)" % (position + 1, kind))
                    if kind.endswith("char*") and length is not None:
                        self.assertEqual(capi.TEXT_LENGTHS[name], length)

    def test_every_declared_export_binds(self):
        declared = set(declared_functions())
        missing = [name for name in capi.EXPORTS if name in declared and not capi.library().has(name)]
        self.assertEqual(missing, [], "declared in vellamor.h, but the library lacks them")
        self.assertTrue(capi.library().has("OrvintaLogOpen"))


class LibraryLoading(unittest.TestCase):
    def test_a_missing_export_fails_only_when_it_is_used(self):
        orvinta = os.path.join(os.path.dirname(capi.library().path), "platform", "liborvinta.so")
        if not os.path.exists(orvinta):
            self.skipTest("no liborvinta beside the library")
        library = capi.Library(orvinta)  # a library with the Orvinta exports only
        self.assertTrue(library.has("OrvintaLogClose"))
        with self.assertRaises(vellamor.MissingExportError) as raised:
            library.UTCToTAI(1.0)
        self.assertEqual(raised.exception.function, "UTCToTAI")
        with self.assertRaises(AttributeError):
            library.NoSuchExport

    def test_an_unloadable_library_fails_at_first_use_not_at_import(self):
        status, output = run_python(
            "import vellamor\n"
            "try:\n"
            "    vellamor.utc_to_tai(1.0)\n"
            "except vellamor.LibraryNotFoundError as error:\n"
            "    print('raised', 'VELLAMOR_LIBRARY' in str(error))\n",
            VELLAMOR_LIBRARY="/nonexistent/libvellamor.so")
        self.assertEqual((status, output.strip()), (0, "raised True"))

    def test_the_variable_may_name_the_library_folder(self):
        folder = os.path.dirname(capi.library().path)
        status, output = run_python("import vellamor; print(vellamor.year_day_to_utc(2024, 1.0))",
                                    VELLAMOR_LIBRARY=folder)
        self.assertEqual((status, output.strip()), (0, "27029.0"), output)


# ---- datetime ------------------------------------------------------------------

class DatetimeConversion(unittest.TestCase):
    ANCHORS = [
        (0.0, datetime.datetime(1949, 12, 31)),
        (1.0, datetime.datetime(1950, 1, 1)),
        (-0.25, datetime.datetime(1949, 12, 30, 18)),
        (2192.0, datetime.datetime(1956, 1, 1)),
        (18263.0, datetime.datetime(2000, 1, 1)),
        (27029.5, datetime.datetime(2024, 1, 1, 12)),
        (27029.0 + 37.5 / 86400, datetime.datetime(2024, 1, 1, 0, 0, 37, 500000)),
    ]

    def test_anchor_days_both_ways(self):
        for value, moment in self.ANCHORS:
            with self.subTest(ds50=value):
                self.assertEqual(vellamor.to_datetime(value), moment)
                self.assertAlmostEqual(vellamor.from_datetime(moment), value, delta=1e-11)

    def test_microseconds_survive_a_round_trip(self):
        for moment in [datetime.datetime(1956, 1, 1, 0, 0, 0, 1), datetime.datetime(2024, 2, 29, 23, 59, 59, 999999),
                       datetime.datetime(2049, 12, 31, 12, 34, 56, 789012), datetime.datetime(1901, 3, 4, 5, 6, 7, 8)]:
            with self.subTest(moment=moment):
                self.assertEqual(vellamor.to_datetime(vellamor.from_datetime(moment)), moment)

    def test_aware_datetimes_are_taken_in_utc_and_dates_at_midnight(self):
        plus_two = datetime.timezone(datetime.timedelta(hours=2))
        self.assertEqual(vellamor.from_datetime(datetime.datetime(2024, 1, 1, 14, tzinfo=plus_two)), 27029.5)
        self.assertEqual(vellamor.from_datetime(datetime.date(2000, 1, 1)), 18263.0)
        self.assertEqual(vellamor.to_datetime(27029.5, UTC), datetime.datetime(2024, 1, 1, 12, tzinfo=UTC))

    def test_agrees_with_the_library_calendar(self):
        # Every 37th day 1956-2100 at a few times of day: the library's
        # calendar fields give the same day count as datetime arithmetic.
        day = datetime.datetime(1956, 1, 1)
        while day.year <= 2100:
            for seconds in (0, 43199.5, 86399):
                moment = day + datetime.timedelta(seconds=seconds)
                value = vellamor.time_comps2_to_utc(moment.year, moment.month, moment.day, moment.hour,
                                                    moment.minute, moment.second + moment.microsecond / 1e6)
                self.assertAlmostEqual(value, vellamor.from_datetime(moment), delta=1e-9, msg=str(moment))
            day += datetime.timedelta(days=37)

    def test_bad_values(self):
        for value in (math.nan, math.inf, 1e300):
            with self.subTest(value=value), self.assertRaises(ValueError):
                vellamor.to_datetime(value)
        with self.assertRaises(TypeError):
            vellamor.from_datetime("2024-01-01")
        with self.assertRaises(TypeError):
            vellamor.utc_to_year_day("27029.5")


# ---- Calendar fields ---------------------------------------------------------------

class CalendarFields(unittest.TestCase):
    def test_fields_from_numbers_and_datetimes(self):
        self.assertEqual(vellamor.utc_to_year_day(27029.5), (2024, 1.5))
        self.assertEqual(vellamor.utc_to_year_day(datetime.datetime(2024, 3, 1, 12)), (2024, 61.5))
        self.assertEqual(vellamor.utc_to_time_comps1(27154.5), (2024, 126, 12, 0, 0.0))
        self.assertEqual(vellamor.utc_to_time_comps2(27154.5), vellamor.CalendarTime(2024, 5, 5, 12, 0, 0.0))
        self.assertEqual(vellamor.year_day_to_utc(24, 1.0), 27029.0)
        self.assertEqual(vellamor.time_comps1_to_utc(2024, 126, 12), 27154.5)

    def test_invalid_dates_raise_and_the_epoch_day_does_not(self):
        for year, month, day in [(2023, 2, 29), (2024, 13, 1), (2024, 1, 0), (2024, 4, 31)]:
            with self.subTest(date=(year, month, day)), self.assertRaises(vellamor.DateError):
                vellamor.time_comps2_to_utc(year, month, day)
        self.assertEqual(vellamor.time_comps2_to_utc(1949, 12, 31), 0.0)
        self.assertEqual(vellamor.time_comps2_to_utc(2024, 2, 29), ds50(2024, 2, 29))

    def test_integers_beyond_32_bits_are_refused(self):
        with self.assertRaises(OverflowError):
            vellamor.year_day_to_utc(2 ** 31, 1.0)
        with self.assertRaises(TypeError):
            vellamor.time_comps1_to_utc(2024.0, 1)


# ---- Text buffers ------------------------------------------------------------------

class TextBuffers(unittest.TestCase):
    INSTANT = 27154.67161909722  # 2024 day 126 (May 5), 16:07:07.890
    LAYOUTS = [
        ("UTCToDTG20", vellamor.utc_to_dtg20, "2024/126 1607 07.890"),
        ("UTCToDTG19", vellamor.utc_to_dtg19, "2024May05160707.890"),
        ("UTCToDTG17", vellamor.utc_to_dtg17, "2024/126.67161910"),
        ("UTCToDTG15", vellamor.utc_to_dtg15, "24126160707.890"),
    ]

    @requires("UTCToDTG15", "UTCToDTG17", "UTCToDTG19", "UTCToDTG20")
    def test_formatters_write_exactly_their_width(self):
        for name, function, expected in self.LAYOUTS:
            with self.subTest(name=name):
                width = capi.TEXT_LENGTHS[name]
                buffer = ctypes.create_string_buffer(b"#" * (width + 8), width + 8)
                capi.library().function(name)(self.INSTANT, buffer)
                self.assertEqual(buffer.raw[:width].decode(), expected)
                self.assertEqual(buffer.raw[width:], b"#" * 8, "written past the width")
                self.assertEqual(function(self.INSTANT), expected)

    @requires("UTCToDTG15", "UTCToDTG17", "UTCToDTG19", "UTCToDTG20", "DTGToUTC")
    def test_every_layout_reads_back(self):
        for name, function, _ in self.LAYOUTS:
            with self.subTest(name=name):
                text = function(self.INSTANT)
                tolerance = 1e-8 if name == "UTCToDTG17" else 0.0005 / 86400
                self.assertAlmostEqual(vellamor.dtg_to_utc(text), self.INSTANT, delta=tolerance)
        self.assertEqual(vellamor.dtg_to_utc(b"95123.5"), 16559.5)

    @requires("DTGToUTC")
    def test_texts_that_are_no_date_raise(self):
        for text in ["not a date", "", "95366", "2024/126 1607 07.89X"]:
            with self.subTest(text=text), self.assertRaises(vellamor.DateError) as raised:
                vellamor.dtg_to_utc(text)
            self.assertEqual(raised.exception.status, 1)
        for text in ["2024/126 1607 07.8901", "2024/126\0", "2024/126 1607 07\u00e9"]:
            with self.subTest(text=text), self.assertRaises(ValueError):
                vellamor.dtg_to_utc(text)

    def test_information_text(self):
        info = vellamor.info()
        self.assertRegex(info, r"^Vellamor \d+\.\d+\.\d+ built \d{4}-\d{2}-\d{2}$")
        buffer = ctypes.create_string_buffer(b"#" * 136, 136)
        capi.VellamorGetInfo(buffer)
        self.assertEqual(buffer.raw[128:], b"#" * 8, "written past 128 characters")
        self.assertEqual(vellamor.init(), 0)


# ---- Timing constants ----------------------------------------------------------------

@requires("TConLoadFile", "TConRemoveAll", "TConTimeSpan", "UTCToTConRec", "UTCToTAI")
class TimingConstants(unittest.TestCase):
    def setUp(self):
        vellamor.clear()
        self.directory = tempfile.TemporaryDirectory()

    def tearDown(self):
        vellamor.clear()
        self.directory.cleanup()

    def path(self, name):
        return os.path.join(self.directory.name, name)

    def test_load_and_convert(self):
        vellamor.load(SAMPLE)
        self.assertTrue(vellamor.is_loaded())
        self.assertEqual(vellamor.time_span(), (4, ds50(2022, 11, 25), ds50(2022, 11, 28)))
        noon = datetime.datetime(2022, 11, 26, 12)
        constants = vellamor.constants_at(noon)
        self.assertEqual(constants.tai_minus_utc, 37.0)
        self.assertAlmostEqual(constants.ut1_minus_utc, -0.01974, delta=1e-12)
        self.assertAlmostEqual(constants.ut1_rate, 0.192, delta=1e-12)  # ms/day
        self.assertAlmostEqual(constants.polar_x, (0.1604 + 0.1570) / 2, delta=1e-12)
        self.assertEqual(vellamor.utc_to_tai(noon), noon + datetime.timedelta(seconds=37))
        self.assertEqual(vellamor.utc_to_et(noon), noon + datetime.timedelta(seconds=69.184))
        # UT1-UTC at the record epoch plus its rate over half a day.
        self.assertEqual(vellamor.utc_to_ut1(noon), noon - datetime.timedelta(microseconds=19644))
        tai = vellamor.utc_to_tai(ds50(2022, 11, 26, 12))
        self.assertAlmostEqual(vellamor.tai_to_utc(tai), ds50(2022, 11, 26, 12), delta=1e-10)
        self.assertEqual(vellamor.tai_to_ut1(datetime.datetime(2022, 11, 26, 12, 0, 37)),
                         noon - datetime.timedelta(microseconds=19644))

    def test_builtin_constants(self):
        vellamor.load_builtin()
        self.assertEqual(vellamor.time_span(), (20238, ds50(1972, 1, 1), ds50(2027, 5, 29)))
        self.assertEqual(vellamor.constants_at(ds50(2017, 1, 1)).tai_minus_utc, 37.0)
        self.assertEqual(vellamor.constants_at(ds50(2016, 12, 31, 23, 59, 59)).tai_minus_utc, 36.0)

    def test_an_empty_table_is_filled_with_the_built_in_constants_and_a_warning(self):
        self.assertFalse(vellamor.is_loaded())
        self.assertEqual(vellamor.time_span(), (0, 0.0, 0.0))
        # The C functions return the instant unchanged; the binding does not.
        self.assertEqual(capi.UTCToTAI(27029.5), 27029.5)
        vellamor.load_builtin()
        built_in = vellamor.time_span()
        span = "built-in ones (%s to %s)" % (vellamor.to_datetime(built_in.start).date(),
                                             vellamor.to_datetime(built_in.end).date())
        for function, want in [(vellamor.utc_to_tai, 27029.5 + 37 / 86400), (vellamor.constants_at, None)]:
            vellamor.clear()
            with self.subTest(function=function.__name__):
                with self.assertWarns(vellamor.EmptyTableWarning) as warned:
                    got = function(27029.5)
                self.assertIn(span, str(warned.warning))
                self.assertEqual(warned.filename, __file__)  # the warning names the caller's line
                self.assertEqual(vellamor.time_span(), built_in)
                if want is not None:
                    self.assertEqual(got, want)
                else:
                    self.assertEqual(got.tai_minus_utc, 37.0)

    @requires("TConAddOne")
    def test_added_record_rate_in_milliseconds_per_day(self):
        vellamor.add_record(datetime.datetime(2017, 1, 1), 37.0, 0.1, 1.5, 0.2, 0.3)
        self.assertEqual(vellamor.time_span(), (1, ds50(2017, 1, 1), ds50(2017, 1, 1)))
        self.assertEqual(vellamor.constants_at(ds50(2017, 1, 1)), (37.0, 0.1, 1.5, 0.2, 0.3))
        vellamor.clear()
        self.assertFalse(vellamor.is_loaded())
        with self.assertRaises(vellamor.RecordError) as raised:
            vellamor.add_record(math.nan, 37.0)
        self.assertEqual(raised.exception.status, 2)
        self.assertFalse(vellamor.is_loaded())

    def test_a_missing_file_raises_with_status_errno_and_log_line(self):
        missing = self.path("missing.txt")
        with self.assertRaises(vellamor.FileStatusError) as raised:
            vellamor.load(missing)
        error = raised.exception
        self.assertIsInstance(error, OSError)
        self.assertEqual((error.status, error.errno, error.filename), (100 + errno.ENOENT, errno.ENOENT, missing))
        self.assertEqual(error.function, "TConLoadFile")
        self.assertEqual(error.log_line, "ReadTConstFrFile: Failed to open timing constant file.")

    def test_an_unreadable_record_raises_and_keeps_the_records_before_it(self):
        with open(SAMPLE) as sample:
            lines = sample.read().splitlines()
        broken = lines[-1][:21] + " 3X" + lines[-1][24:]  # a letter in TAI-UTC (columns 22-24)
        with open(self.path("broken.txt"), "w") as out:
            out.write("\n".join(lines[:-1] + [broken]) + "\n")
        with self.assertRaises(vellamor.RecordError) as raised:
            vellamor.load(self.path("broken.txt"))
        self.assertEqual(raised.exception.status, 2)
        self.assertEqual(raised.exception.log_line, "ReadTConstRec: Error reading timing constant record.")
        self.assertEqual(vellamor.time_span().records, 3)

    def test_file_names_the_library_would_change_are_refused(self):
        for name in ["x" * 513, " " + SAMPLE, SAMPLE + " ", "", "a\0b"]:
            with self.subTest(name=name[:20]), self.assertRaises(ValueError):
                vellamor.load(name)
        self.assertFalse(vellamor.is_loaded())
        vellamor.load(os.fsencode(SAMPLE))  # bytes and path-like names are taken as well
        self.assertEqual(vellamor.time_span().records, 4)

    @requires("TConSaveFile")
    def test_saved_table_loads_again(self):
        vellamor.load(SAMPLE)
        before = vellamor.time_span()
        vellamor.save(self.path("saved.txt"))
        vellamor.clear()
        vellamor.load_input_file(self.path("saved.txt"))
        self.assertEqual(vellamor.time_span(), before)
        with self.assertRaises(vellamor.FileStatusError) as raised:
            vellamor.save(os.path.join(self.path("no-such-folder"), "saved.txt"))
        self.assertEqual(raised.exception.errno, errno.ENOENT)

    @requires("TConAddARec")
    def test_leap_second_pair(self):
        vellamor.add_leap_second(20.0, 10.0, 37.0, 0.5, 10.0, 0.1, 0.2)
        self.assertEqual(vellamor.time_span(), (3, 9.0, 20.0))
        with self.assertRaises(vellamor.RecordError) as raised:
            vellamor.add_leap_second(30.0, 30.0, 37.0)
        self.assertEqual(raised.exception.log_line,
                         "MakeTConstRecs: Reference time and leap second time can not be the same.")

    def test_error_lines_come_with_or_without_a_log(self):
        own = self.path("own.log")
        self.assertEqual(vellamor.open_log(own), own)
        with self.assertRaises(vellamor.FileStatusError):
            vellamor.load(self.path("missing.txt"))
        with open(own) as log:
            self.assertIn("ERROR ReadTConstFrFile: Failed to open timing constant file.", log.read())
        vellamor.close_log()
        self.assertIsNone(vellamor.log_path())
        with self.assertRaises(vellamor.FileStatusError) as raised:
            vellamor.load(self.path("missing.txt"))
        self.assertEqual(raised.exception.log_line, "ReadTConstFrFile: Failed to open timing constant file.")
        # A failure that writes no line of its own carries none, not an earlier one.
        with self.assertRaises(vellamor.FileStatusError) as raised:
            vellamor.save(os.path.join(self.path("no-such-folder"), "saved.txt"))
        self.assertIsNone(raised.exception.log_line)

    def test_each_thread_gets_its_own_error_line(self):
        import threading
        lines = {}

        def fail(name, path):
            for _ in range(200):
                try:
                    vellamor.load(path)
                except vellamor.FileStatusError as error:
                    lines.setdefault(name, set()).add(error.log_line)
                try:
                    vellamor.add_leap_second(30.0, 30.0, 37.0)
                except vellamor.RecordError as error:
                    lines.setdefault(name, set()).add(error.log_line)

        threads = [threading.Thread(target=fail, args=(n, self.path("missing-%d.txt" % n))) for n in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for name in range(4):
            self.assertEqual(lines[name], {"ReadTConstFrFile: Failed to open timing constant file.",
                                           "MakeTConstRecs: Reference time and leap second time can not be "
                                           "the same."})


# ---- Sidereal angle, 6P card, placeholder -------------------------------------------------

class SiderealAngle(unittest.TestCase):
    @requires("ThetaGrnwch")
    def test_angle_from_given_coefficients(self):
        for ut1, expected in [(7305.0, 1.0), (7306.25, 2.5832963267948967), (7304.75, 5.70988898038469)]:
            with self.subTest(ut1=ut1):
                self.assertAlmostEqual(vellamor.theta_greenwich(ut1, (0.01, 0.0, 1.0)), expected, delta=1e-12)
        self.assertAlmostEqual(vellamor.theta_greenwich(7315.0, [0.01, 0.001, 1.0]), 1.2, delta=1e-12)
        with self.assertRaises(ValueError):
            vellamor.theta_greenwich(7305.0, (0.01, 0.0))

    @requires("ThetaGrnwchFK4", "ThetaGrnwchFK5")
    def test_catalogue_angles_lie_within_one_turn(self):
        for function in (vellamor.theta_greenwich_fk4, vellamor.theta_greenwich_fk5):
            for ut1 in (2192.0, 27029.5, datetime.datetime(2024, 5, 5, 16)):
                angle = function(ut1)
                self.assertTrue(0.0 <= angle < 2 * math.pi, (function.__name__, ut1, angle))


@requires("Set6P", "Get6P", "Get6PCardLine")
class Card(unittest.TestCase):
    def setUp(self):
        self.saved = vellamor.get_6p()

    def tearDown(self):
        vellamor.set_6p(*self.saved)

    def test_set_and_get(self):
        vellamor.set_6p(False, True, datetime.datetime(2024, 5, 5), 1440.0, 60.0)
        self.assertEqual(vellamor.get_6p(), vellamor.Card6P(False, True, ds50(2024, 5, 5), 1440.0, 60.0))
        vellamor.set_6p(*vellamor.get_6p())
        self.assertEqual(vellamor.get_6p(), (False, True, ds50(2024, 5, 5), 1440.0, 60.0))

    def test_card_line(self):
        vellamor.set_6p(False, True, ds50(2024, 5, 5), 1440.0, 60.0)
        line = vellamor.card_6p_line()
        self.assertEqual(len(line), 80)
        self.assertEqual(line[:15], "24126000000.000")
        self.assertEqual(line[78:], "6P")


class Placeholder(unittest.TestCase):
    @requires("TimeConvFrTo")
    def test_time_conv_fr_to_gives_zeros(self):
        self.assertEqual(vellamor.time_conv_fr_to(1, 2), (0.0, 0.0, 0.0))


if __name__ == "__main__":
    unittest.main()
