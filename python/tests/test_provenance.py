# SPDX-License-Identifier: BSD-3-Clause
"""Tests of what the binding tells about predicted and extrapolated values:
the built-in data's notes through VellamorGetBuiltinMetadata, the quality of
an instant against figures read by hand from the IERS files, and the
warnings, once per process and condition, in fresh interpreters (the
package's record of what was warned is process-wide).
"""

import datetime
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

import vellamor

try:
    import numpy
except ImportError:
    numpy = None

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ds50(year, month, day):
    return (datetime.datetime(year, month, day) - datetime.datetime(1949, 12, 31)).days * 1.0


def run_python(code):
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR, PYTHONDONTWRITEBYTECODE="1")
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env, capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


class BuiltinNotes(unittest.TestCase):
    def setUp(self):
        vellamor.clear()
        vellamor.load_builtin()

    def tearDown(self):
        vellamor.clear()

    def test_the_notes_come_from_the_library(self):
        text = vellamor.builtin_metadata()
        self.assertTrue(text.startswith("* import.leap-seconds-file: leap-seconds.list\n"), text[:80])
        self.assertIn("* import.last-observed-eop-day: 2026-05-21\n", text)
        self.assertIn("* import.last-predicted-eop-day: 2027-05-29\n", text)
        self.assertTrue(text.endswith("\n"))

    def test_quality_of_instants(self):
        # finals2000A.data, 2026-12-24: "261224 61398.00 P ... P 0.0450225 0.0168046"; the error
        # of the built-in notes lies between recorded days (2026-12-17 0.0163866, 2027-01-16 0.0181543).
        cases = [
            ("observed", ds50(2020, 6, 15), None, None),
            ("predicted", ds50(2026, 12, 24), 217.0, (0.0168046, 1e-4)),
            # 742 days after the last observed day: the back-test's 730 and 1000 day figures
            # (0.1517 s and 0.2338 s medians), linear between.
            ("extrapolated", ds50(2028, 6, 1), 742.0, (0.1517 + (0.2338 - 0.1517) * 12 / 270, 1e-9)),
        ]
        for kind, utc, days, error in cases:
            with self.subTest(kind=kind):
                found = vellamor.eop_quality(utc)
                self.assertEqual(found.kind, kind)
                self.assertEqual(found.last_observed, ds50(2026, 5, 21))
                self.assertEqual(found.last_eop, ds50(2027, 5, 29))
                self.assertEqual(found.days_after_last_observed, days)
                if error is None:
                    self.assertIsNone(found.ut1_error)
                else:
                    self.assertAlmostEqual(found.ut1_error, error[0], delta=error[1])
        self.assertAlmostEqual(vellamor.eop_quality(ds50(2028, 6, 1)).ut1_error_95,
                               0.4488 + (0.6761 - 0.4488) * 12 / 270, delta=1e-9)

    def test_no_notes_no_quality(self):
        vellamor.clear()
        vellamor.add_record(ds50(2020, 1, 1), 37.0)
        self.assertEqual(vellamor.eop_quality(ds50(2030, 1, 1)).kind, "unknown")


class Warnings(unittest.TestCase):
    def test_once_per_process_and_condition(self):
        status, out, err = run_python("""
            import warnings, vellamor
            warnings.simplefilter("always")  # every warning the package gives is recorded
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                vellamor.load_builtin()
                vellamor.utc_to_ut1(27000.0)                   # observed: nothing
                for utc in (28117.0, 28117.5, 28150.0):         # predicted, three times
                    vellamor.utc_to_ut1(utc)
                vellamor.constants_at(28118.0)
                vellamor.tai_to_ut1(28117.0)
                vellamor.utc_to_ut1(28642.0)                    # 2028-06-01: extrapolated, list expired
                vellamor.utc_to_tai(28700.0)
                vellamor.utc_to_ut1(28800.0)
            for w in caught:
                print(w.category.__name__, issubclass(w.category, vellamor.TimingConstantsWarning),
                      w.filename == "<string>", str(w.message))
            """)
        self.assertEqual(status, 0, err)
        lines = out.splitlines()
        self.assertEqual([line.split()[0] for line in lines],
                         ["PredictedValuesWarning", "LeapSecondListExpiredWarning", "ExtrapolatedValuesWarning"], out)
        for line in lines:
            self.assertEqual(line.split()[1:3], ["True", "True"], line)
        self.assertIn("after 2026-05-21, the last observed EOP day, are IERS predictions; UT1-UTC error about",
                      lines[0])
        self.assertIn("after 2027-06-28, when the leap-second list expires", lines[1])
        self.assertIn("after 2027-05-29, the last EOP day, UT1-UTC is extrapolated", lines[2])

    def test_the_category_filters_them_all(self):
        status, out, err = run_python("""
            import warnings, vellamor
            warnings.simplefilter("error", vellamor.TimingConstantsWarning)
            vellamor.load_builtin()
            vellamor.utc_to_ut1(27000.0)
            try:
                vellamor.utc_to_ut1(28117.0)
            except vellamor.PredictedValuesWarning as raised:
                print("raised", raised)
            warnings.simplefilter("ignore", vellamor.TimingConstantsWarning)
            vellamor.utc_to_ut1(28900.0)
            print("quiet")
            """)
        self.assertEqual(status, 0, err)
        self.assertIn("raised UT1-UTC and polar motion after 2026-05-21", out)
        self.assertTrue(out.endswith("quiet\n"), out)
        self.assertEqual(err, "")

    def test_a_file_with_the_importers_notes(self):
        # Two records of a file as 'vellamor import' writes them, with its notes.
        text = (" 24  001   01-Jan-24  37   0.01000   0.100    0.1000    0.3000\n"
                " 24  002   02-Jan-24  37   0.01010   0.100    0.1000    0.3000\n"
                "* import.leap-seconds-expire: 2027-06-28\n"
                "* import.last-eop-day: 2024-01-02\n"
                "* import.last-observed-eop-day: 2024-01-01\n"
                "* import.last-predicted-eop-day: 2024-01-02\n"
                "* import.ut1-prediction-error: 2024-01-02 0.0002000\n"
                "* import.ut1-extrapolation-error: 30 0.0083 0.0241\n")
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "notes.tcon")
            with open(path, "w") as file:
                file.write(text)
            status, out, err = run_python("""
                import warnings, vellamor
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    vellamor.load(%r)
                    print(vellamor.eop_quality(27029.5))
                    print(vellamor.eop_quality(27046.0).ut1_error)
                    vellamor.utc_to_ut1(27029.5)
                    vellamor.clear()
                    vellamor.add_record(27029.0, 37.0)
                    vellamor.utc_to_ut1(27100.0)              # caller's records: no notes, no warning
                print([w.category.__name__ for w in caught])
                """ % path)
        self.assertEqual(status, 0, err)
        lines = out.splitlines()
        self.assertIn("kind='predicted'", lines[0])
        self.assertIn("ut1_error=0.0001", lines[0])  # halfway to the day's 0.2 ms
        self.assertAlmostEqual(float(lines[1]), 0.0083 * 17 / 30, delta=1e-12)  # 17 days after 2024-01-01
        self.assertEqual(lines[2], "['PredictedValuesWarning']")


class ThroughConvert(unittest.TestCase):
    """convert() warns as the conversion functions do, for every scale pair
    that uses the table; an array is looked at once per call and warns for
    its first instant that meets a condition (each in a fresh interpreter)."""

    # 2020-06-15 observed, 2026-12-24 predicted, 2028-06-01 extrapolated and
    # after the leap-second list's expiry (2027-06-28).
    OBSERVED, PREDICTED, EXTRAPOLATED = 25734.5, 28117.0, 28642.0

    def caught(self, code, *, without_numpy=False):
        """Runs code with every warning recorded; its output lines, then one
        line per warning: the category and whether it names the caller's line."""
        body = textwrap.indent(textwrap.dedent(code).strip("\n"), "    ")
        program = (("import sys; sys.modules['numpy'] = None\n" if without_numpy else "") +
                   "import warnings, vellamor\n"
                   "with warnings.catch_warnings(record=True) as caught:\n"
                   "    warnings.simplefilter('always')\n" + body + "\n"
                   "for w in caught:\n"
                   "    print(w.category.__name__, w.filename == '<string>')\n")
        status, out, err = run_python(program)
        self.assertEqual(status, 0, err)
        return out.splitlines()

    def test_scalars_of_every_scale_pair_that_uses_the_table(self):
        lines = self.caught("""
            vellamor.load_builtin()
            vellamor.convert(%r, "tai", "tt")     # no table used: nothing
            vellamor.convert(%r, "tdb", "ut1")    # predicted, through TAI and UTC
            vellamor.convert(%r, "tdb", "ut1")
            vellamor.convert(%r, "gps", "utc")    # TAI-UTC only: the list's expiry
            vellamor.convert(%r, "ut1", "tcb")    # extrapolated
            """ % (self.EXTRAPOLATED, self.PREDICTED, self.PREDICTED + 1, self.EXTRAPOLATED, self.EXTRAPOLATED))
        self.assertEqual(lines, ["PredictedValuesWarning True", "LeapSecondListExpiredWarning True",
                                 "ExtrapolatedValuesWarning True"])

    def test_a_utc_only_conversion_does_not_warn_about_eop_values(self):
        lines = self.caught("""
            vellamor.load_builtin()
            vellamor.convert(%r, "utc", "tai")
            vellamor.convert(%r, "tai", "utc")
            """ % (self.PREDICTED, self.EXTRAPOLATED))
        self.assertEqual(lines, ["LeapSecondListExpiredWarning True"])

    def test_an_empty_table_is_filled_with_the_built_in_notes_too(self):
        # The built-in constants a conversion loads for an empty table come
        # with their notes, as vellamor.load_builtin() gives them.
        lines = self.caught("""
            vellamor.clear()
            vellamor.convert(%r, "utc", "ut1")
            print(vellamor.eop_quality(%r).kind)
            """ % (self.PREDICTED, self.PREDICTED))
        self.assertEqual(lines, ["predicted", "EmptyTableWarning True", "PredictedValuesWarning True"])

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_an_array_warns_once_per_condition_and_looks_once_per_call(self):
        lines = self.caught("""
            import numpy
            from vellamor import provenance
            vellamor.load_builtin()
            looked, noted = [], []
            pending, note_eop = provenance.tracker.pending, provenance.tracker.note_eop
            provenance.tracker.pending = lambda *args: (looked.append(1), pending(*args))[1]
            provenance.tracker.note_eop = lambda utc: (noted.append(utc), note_eop(utc))
            observed = numpy.full(1000, %r)
            vellamor.convert(observed, "utc", "ut1")          # none meets a condition: nothing noted
            print(len(looked), len(noted))
            mixed = numpy.concatenate([observed, numpy.full(1000, %r), [numpy.nan], numpy.full(1000, %r)])
            vellamor.convert(mixed.reshape(1, -1), "tt", "ut1")
            print(len(looked), len(noted))                     # one look, at most one instant per condition
            vellamor.convert(mixed, "utc", "ut1", out=mixed)  # in place; all warned: nothing noted
            print(len(looked), len(noted))
            """ % (self.OBSERVED, self.PREDICTED, self.EXTRAPOLATED))
        self.assertEqual(lines, ["1 0", "2 3", "3 3", "PredictedValuesWarning True",
                                 "LeapSecondListExpiredWarning True", "ExtrapolatedValuesWarning True"])

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_datetime64_arrays_warn_too(self):
        lines = self.caught("""
            import numpy
            vellamor.load_builtin()
            vellamor.convert(numpy.array(["2020-06-15", "2026-12-24T12:00"], "datetime64[s]"), "utc", "ut1")
            """)
        self.assertEqual(lines, ["PredictedValuesWarning True"])

    def test_lists_without_numpy_warn_too(self):
        lines = self.caught("""
            vellamor.load_builtin()
            vellamor.convert([%r, %r, float("nan")], "utc", "ut1")
            """ % (self.OBSERVED, self.PREDICTED), without_numpy=True)
        self.assertEqual(lines, ["PredictedValuesWarning True"])


if __name__ == "__main__":
    unittest.main()
