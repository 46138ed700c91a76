# SPDX-License-Identifier: BSD-3-Clause
"""Tests of vellamor.convert, parse_time and the package around them, against
the library of the build. Where astropy is there (Debian's python3-astropy,
IERS-B data bundled with it, no download) every scale is checked against it;
the array and datetime64 paths need numpy and are skipped without it.
"""

import datetime
import math
import os
import random
import subprocess
import sys
import tempfile
import unittest
import warnings

import vellamor

try:
    import numpy
except ImportError:
    numpy = None

try:
    from astropy.time import Time
    from astropy.utils import iers

    from astropy import log as astropy_log

    iers.conf.auto_download = False  # the IERS-B data bundled with astropy, nothing fetched
    astropy_log.setLevel("ERROR")  # not the note that its leap-second file has expired
except ImportError:
    Time = None

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DAY = 86400.0
MICROSECOND = 1e-6 / DAY
JD_OF_DS50_ZERO = 2433281.5
LEAP_2017 = 24473.0  # 2017-01-01, TAI - UTC 36 -> 37 s

needs_numpy = unittest.skipIf(numpy is None, "numpy is not installed")
needs_astropy = unittest.skipIf(Time is None or numpy is None, "astropy is not installed")


def ds50(year, month, day, hour=0, minute=0, second=0.0):
    """ds50 by date arithmetic of the standard library."""
    delta = datetime.datetime(year, month, day) - datetime.datetime(1949, 12, 31)
    return delta.days + (hour * 3600 + minute * 60 + second) / DAY


def run_python(code, **environment):
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR, PYTHONDONTWRITEBYTECODE="1")
    env.update(environment)
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class WithBuiltIn(unittest.TestCase):
    def setUp(self):
        vellamor.clear()
        vellamor.load_builtin()

    def tearDown(self):
        vellamor.clear()


class Values(WithBuiltIn):
    def test_every_kind_of_value_comes_back_as_its_kind(self):
        tai = 27029.5 + 37 / DAY
        self.assertEqual(vellamor.convert(27029.5, "UTC", "tai"), tai)
        self.assertEqual(vellamor.convert(27029, "utc", "tai"), 27029 + 37 / DAY)
        self.assertEqual(vellamor.convert(datetime.datetime(2024, 1, 1, 12), "utc", "tai"),
                         datetime.datetime(2024, 1, 1, 12, 0, 37))
        self.assertEqual(vellamor.convert(datetime.date(2024, 1, 1), "utc", "gps"),
                         datetime.datetime(2024, 1, 1, 0, 0, 18))
        aware = datetime.datetime(2024, 1, 1, 13, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))
        self.assertEqual(vellamor.convert(aware, "utc", "tt"), datetime.datetime(2024, 1, 1, 12, 1, 9, 184000))
        if numpy is None:
            self.assertEqual(vellamor.convert([27029.5, 27030.5], "utc", "tai"), [tai, tai + 1])

    def test_each_conversion_of_the_34_exports_is_convert(self):
        for function, scales in [(vellamor.utc_to_tai, ("utc", "tai")), (vellamor.utc_to_ut1, ("utc", "ut1")),
                                 (vellamor.utc_to_et, ("utc", "tt")), (vellamor.tai_to_utc, ("tai", "utc")),
                                 (vellamor.tai_to_ut1, ("tai", "ut1"))]:
            with self.subTest(function=function.__name__):
                self.assertEqual(function(26663.25), vellamor.convert(26663.25, *scales))
        self.assertEqual(vellamor.utc_to_tai(26663.25), vellamor.capi.UTCToTAI(26663.25))
        self.assertEqual(vellamor.utc_to_ut1(26663.25), vellamor.capi.UTCToUT1(26663.25))

    def test_what_cannot_be_converted(self):
        self.assertTrue(math.isnan(vellamor.convert(math.nan, "utc", "tdb")))
        for value in (math.inf, -math.inf, 1.0e7 + 1):
            with self.subTest(value=value), self.assertRaises(vellamor.ConversionError) as raised:
                vellamor.convert(value, "tt", "tcb")
            self.assertIn("cannot be converted from TT to TCB", raised.exception.log_line)
            self.assertIsInstance(raised.exception, ValueError)
        for bad in ("et", "tdt", 1, None):
            with self.subTest(scale=bad), self.assertRaises(ValueError):
                vellamor.convert(27029.5, bad, "tai")
        for value in ("27029.5", True, object()):
            with self.subTest(value=value), self.assertRaises(TypeError):
                vellamor.convert(value, "utc", "tai")
        aware = datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)
        with self.assertRaises(ValueError):
            vellamor.convert(aware, "tai", "utc")  # an aware datetime is a UTC instant


@needs_numpy
class Arrays(WithBuiltIn):
    def test_shape_kind_and_values_of_arrays(self):
        given = numpy.array([[26663.5, 24472.5], [numpy.nan, 8036.0]])
        got = vellamor.convert(given, "utc", "tai")
        self.assertEqual((got.shape, got.dtype), ((2, 2), numpy.float64))
        for index in numpy.ndindex(given.shape):
            self.assertTrue(got[index] == vellamor.convert(float(given[index]), "utc", "tai")
                            or (math.isnan(got[index]) and math.isnan(given[index])), index)
        self.assertEqual(vellamor.convert(numpy.float64(27029.5), "utc", "tai"), 27029.5 + 37 / DAY)
        self.assertEqual(vellamor.convert(numpy.array(27029.5), "utc", "tai"), 27029.5 + 37 / DAY)
        integers = vellamor.convert(numpy.arange(27029, 27032), "utc", "tai")
        self.assertEqual(list(integers), [t + 37 / DAY for t in (27029.0, 27030.0, 27031.0)])
        self.assertEqual(vellamor.convert([27029.5], "utc", "tai").shape, (1,))
        self.assertEqual(vellamor.convert(numpy.empty((0, 3)), "utc", "tai").shape, (0, 3))
        # A strided view is converted as the values it shows.
        strided = numpy.arange(27029.0, 27039.0)[::3]
        self.assertEqual(list(vellamor.convert(strided, "utc", "tai")), [t + 37 / DAY for t in strided])

    def test_out_is_written_in_place_without_a_copy(self):
        values = numpy.linspace(20000.0, 27000.0, 10000)
        want = vellamor.convert(values, "tt", "tdb")
        result = vellamor.convert(values, "tt", "tdb", out=values)
        self.assertIs(result, values)
        self.assertTrue(numpy.array_equal(values, want))
        target = numpy.empty_like(values)
        self.assertIs(vellamor.convert(values, "tdb", "tt", out=target), target)
        for bad in (numpy.empty(3), numpy.empty(10000, dtype=numpy.float32), values[1:].copy()):
            with self.assertRaises(ValueError):
                vellamor.convert(values, "utc", "tai", out=bad)
        with self.assertRaises(ValueError):  # overlapping but not the same
            vellamor.convert(values[:-1], "utc", "tai", out=values[1:])

    def test_nan_stays_nan_and_infinity_raises(self):
        values = numpy.array([27029.5, numpy.nan, 27030.5])
        got = vellamor.convert(values, "utc", "ut1")
        self.assertTrue(math.isnan(got[1]) and not math.isnan(got[0]) and not math.isnan(got[2]))
        values[1] = numpy.inf
        with self.assertRaises(vellamor.ConversionError) as raised:
            vellamor.convert(values, "utc", "ut1")
        self.assertIn("(the first, at index 1, is inf)", raised.exception.log_line)
        in_place = numpy.array([27029.5, numpy.nan])
        vellamor.convert(in_place, "utc", "tai", out=in_place)
        self.assertTrue(math.isnan(in_place[1]))

    def test_datetime64_in_and_out(self):
        given = numpy.array(["2016-12-31T23:59:59.5", "NaT", "2017-01-01T00:00:00", "1900-01-01"],
                            dtype="datetime64[ns]")
        got = vellamor.convert(given, "utc", "tai")
        self.assertEqual(got.dtype, numpy.dtype("datetime64[us]"))
        self.assertEqual(str(got[0]), "2017-01-01T00:00:35.500000")
        self.assertTrue(numpy.isnat(got[1]))
        self.assertEqual(str(got[2]), "2017-01-01T00:00:37.000000")
        self.assertEqual(str(got[3]), "1900-01-01T00:00:10.000000")  # the first record, carried back
        days = numpy.array(["2024-01-01", "1955-06-30"], dtype="datetime64[D]")
        self.assertEqual(str(vellamor.convert(days, "tt", "tai")[1]), "1955-06-29T23:59:27.816000")
        self.assertEqual(vellamor.convert(numpy.datetime64("2024-01-01T12:00"), "utc", "gps"),
                         numpy.datetime64("2024-01-01T12:00:18", "us"))


class AnEmptyTable(unittest.TestCase):
    def setUp(self):
        vellamor.clear()

    def tearDown(self):
        vellamor.clear()

    def test_loads_the_built_in_constants_with_a_warning_once(self):
        with self.assertWarns(vellamor.EmptyTableWarning):
            self.assertEqual(vellamor.convert(27029.5, "tai", "utc"), 27029.5 - 37 / DAY)
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            vellamor.convert(27029.5, "tai", "utc")  # loaded now: no second warning
        loaded = vellamor.time_span()
        vellamor.clear()
        vellamor.load_builtin()
        self.assertEqual(loaded, vellamor.time_span())

    def test_scales_without_a_table_need_none(self):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            self.assertEqual(vellamor.convert(27029.5, "tai", "tt"), 27029.5 + 32.184 / DAY)
        self.assertFalse(vellamor.is_loaded())


@needs_astropy
class AgainstAstropy(WithBuiltIn):
    """astropy.time from TAI (which has no leap days to mind) into every
    scale; UTC compared as the ISO text astropy prints."""

    def instants(self, count, first=ds50(1973, 1, 2), end=ds50(2022, 1, 1)):
        # By default the span of both the built-in table and astropy's bundled IERS-B.
        rng = random.Random(17)
        return numpy.array([rng.uniform(first, end) for _ in range(count)])

    def test_every_scale_agrees_with_astropy_to_a_microsecond(self):
        # Without UT1 nothing needs the IERS tables: 1972-2100 (ERFA calls
        # the years after its leap-second table "dubious"; the offset stays).
        tai = self.instants(3000, ds50(1972, 1, 1) + 40 / DAY, ds50(2101, 1, 1))
        t = Time(numpy.full(tai.shape, JD_OF_DS50_ZERO), tai, format="jd", scale="tai")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            self._compare_every_scale(tai, t)

    def _compare_every_scale(self, tai, t):
        for scale in ("tt", "tdb", "tcg", "tcb"):
            theirs = getattr(t, scale)
            want = (theirs.jd1 - JD_OF_DS50_ZERO) + theirs.jd2
            got = vellamor.convert(tai, "tai", scale)
            self.assertLess(numpy.abs(got - want).max(), MICROSECOND, scale)
            self.assertLess(numpy.abs(vellamor.convert(got, scale, "tai") - tai).max(), MICROSECOND, scale)
        # GPS: seconds since 1980-01-06 00:00 UTC, by astropy's own count.
        gps = vellamor.convert(tai, "tai", "gps")
        self.assertLess(numpy.abs((gps - ds50(1980, 1, 6)) * DAY - t.gps).max(), 1e-6)
        # UTC as text: astropy's own leap-day convention does not enter.
        t.precision = 6
        want = numpy.array([vellamor.parse_time(text) for text in t.utc.isot])
        self.assertLess(numpy.abs(vellamor.convert(tai, "tai", "utc") - want).max(), 1.5 * MICROSECOND)

    def test_ut1_agrees_with_astropys_iers_b_to_the_tables_rounding(self):
        # Both come from the IERS C04 series; the built-in table holds UT1-UTC
        # to 10 microseconds and its rate to 1 microsecond a day.
        tai = self.instants(2000)
        t = Time(numpy.full(tai.shape, JD_OF_DS50_ZERO), tai, format="jd", scale="tai")
        want = (t.ut1.jd1 - JD_OF_DS50_ZERO) + t.ut1.jd2
        self.assertLess(numpy.abs(vellamor.convert(tai, "tai", "ut1") - want).max() * DAY, 20e-6)

    def test_a_utc_mjd_near_a_leap_second_is_no_ds50_plus_a_constant(self):
        # astropy spreads 2016-12-31 over 86401 s: its noon is 0.5 s before ours.
        noon = Time("2016-12-31T12:00:00", scale="utc")
        self.assertAlmostEqual((noon.mjd - 33281.0 - ds50(2016, 12, 31, 12)) * DAY, -0.5, delta=1e-3)
        self.assertEqual(vellamor.parse_time(noon.isot), ds50(2016, 12, 31, 12))
        # From TAI all agree again.
        tai = (noon.tai.jd1 - JD_OF_DS50_ZERO) + noon.tai.jd2
        self.assertAlmostEqual(vellamor.convert(tai, "tai", "utc"), ds50(2016, 12, 31, 12), delta=MICROSECOND)


class ParseTime(WithBuiltIn):
    CASES = [
        ("2024-03-01T12:00:00.5Z", "utc", ds50(2024, 3, 1, 12, 0, 0.5)),
        ("2024-061T12:00", "tt", ds50(2024, 3, 1, 12)),
        ("2024-03-01 12", "utc", ds50(2024, 3, 1, 12)),
        ("2024-03-01T13:30+01:30", "utc", ds50(2024, 3, 1, 12)),
        ("2024-03-01T10:00-0200", "utc", ds50(2024, 3, 1, 12)),
        ("2024-03-01T24:00", "utc", ds50(2024, 3, 2)),
        ("2024-03-01T12:00:00,25", "utc", ds50(2024, 3, 1, 12, 0, 0.25)),
        ("2024-01-01T00:00:00Z", "tai", ds50(2024, 1, 1, 0, 0, 37)),  # a UTC instant, given in TAI
        ("mjd:60310.5", "utc", 27029.5),
        ("JD:2460311", "tdb", 27029.5),
        ("ds50:27029.25", "gps", 27029.25),
        ("2024/061 1200 00.500", "utc", ds50(2024, 3, 1, 12, 0, 0.5)),
        ("24061120000.500", "utc", ds50(2024, 3, 1, 12, 0, 0.5)),
    ]
    BAD = ["", "2024-02-30", "2023-366", "2024-03-01T12:60", "2016-12-31T23:59:60", "2024-03-01T24:00:01",
           "2024-03-01T12:00+24:00", "2024-03-01T12:00:00Zx", "mjd:nan", "mjd:1_0", "not a time"]

    def test_texts_as_the_command_reads_them(self):
        for text, scale, want in self.CASES:
            with self.subTest(text=text):
                self.assertAlmostEqual(vellamor.parse_time(text, scale), want, delta=1e-9 / DAY)
        for text in self.BAD:
            with self.subTest(text=text), self.assertRaises(vellamor.DateError):
                vellamor.parse_time(text)
        self.assertAlmostEqual(vellamor.parse_time("now"), vellamor.from_datetime(
            datetime.datetime.now(datetime.timezone.utc)), delta=60 / DAY)

    @unittest.skipUnless(os.environ.get("VELLAMOR_COMMAND"), "the command is not built")
    def test_agrees_with_the_command(self):
        import json
        for text, scale, _ in self.CASES:
            with self.subTest(text=text):
                # A UTC instant is given to the command from UTC, the rest in their scale.
                utc_only = vellamor.read_time(text)[1]
                output = subprocess.run([os.environ["VELLAMOR_COMMAND"], "convert", "--quiet", "--json", "--from",
                                         "utc" if utc_only else scale, text], capture_output=True, text=True)
                self.assertEqual(output.returncode, 0, output.stderr)
                result = json.loads(output.stdout)
                self.assertAlmostEqual(result[scale]["ds50"], vellamor.parse_time(text, scale), delta=1e-9 / DAY)

    @unittest.skipUnless(os.environ.get("VELLAMOR_COMMAND"), "the command is not built")
    def test_the_command_answers_each_line_of_a_pipe_before_the_next_comes(self):
        import select
        command = subprocess.Popen([os.environ["VELLAMOR_COMMAND"], "convert", "--stdin", "--to", "tai", "--quiet"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            for text, want in [("2020-01-01T00:00Z", "TAI  2020-01-01T00:00:37.000000"),
                               ("mjd:58849.5", "TAI  2020-01-01T12:00:37.000000")]:
                command.stdin.write(text + "\n")
                command.stdin.flush()
                ready, _, _ = select.select([command.stdout], [], [], 10.0)
                self.assertTrue(ready, "no answer to %r while the input stays open" % text)
                self.assertTrue(command.stdout.readline().startswith(want))
        finally:
            command.stdin.close()
            command.wait(10)
        self.assertEqual(command.returncode, 0)


class Package(unittest.TestCase):
    def test_version_is_the_projects(self):
        project = os.environ.get("VELLAMOR_PROJECT_VERSION")
        if not project:
            self.skipTest("VELLAMOR_PROJECT_VERSION not given (the CMake test gives it)")
        self.assertEqual(vellamor.__version__, project)
        self.assertTrue(vellamor.info().startswith("Vellamor %s " % project))

    def test_the_names_it_exports_exist(self):
        for name in vellamor.__all__:
            self.assertTrue(hasattr(vellamor, name), name)
        self.assertIn("convert", vellamor.__all__)

    def test_scalars_and_datetimes_work_without_numpy(self):
        status, output = run_python(
            "import sys; sys.modules['numpy'] = None\n"
            "import datetime, vellamor\n"
            "vellamor.load_builtin()\n"
            "print(vellamor.convert(27029.5, 'utc', 'tai'))\n"
            "print(vellamor.convert([27029.5, 27030.5], 'utc', 'tai'))\n"
            "print(vellamor.convert(datetime.datetime(2024, 1, 1, 12), 'utc', 'tai'))\n")
        self.assertEqual(status, 0, output)
        self.assertEqual(output.splitlines(), ["27029.50042824074", "[27029.50042824074, 27030.50042824074]",
                                               "2024-01-01 12:00:37"])

    def test_a_forked_child_leaves_the_parents_private_log(self):
        if not hasattr(os, "fork"):
            self.skipTest("no fork")
        status, output = run_python(
            "import os, sys, vellamor\n"
            "path = vellamor.open_log()\n"
            "pid = os.fork()\n"
            "if pid == 0:\n"
            "    sys.exit(0)  # a normal exit: the atexit handlers run in the child\n"
            "os.waitpid(pid, 0)\n"
            "print(os.path.exists(path))\n"
            "vellamor.close_log()\n"
            "print(os.path.exists(path))\n")
        self.assertEqual((status, output.split()), (0, ["True", "False"]), output)

    def test_the_parent_removes_its_private_log_at_exit(self):
        with tempfile.TemporaryDirectory() as directory:
            record = os.path.join(directory, "path")
            status, output = run_python(
                "import vellamor\n"
                "open(%r, 'w').write(vellamor.open_log())\n" % record)
            self.assertEqual(status, 0, output)
            with open(record) as kept:
                self.assertFalse(os.path.exists(kept.read()))


if __name__ == "__main__":
    unittest.main()
