# SPDX-License-Identifier: BSD-3-Clause
"""Tests of tests/check_docs_examples.py: that it tells shown output from
printed output as the pages' conventions say, reads the blocks as written,
and fails a page whose example is wrong, so that the docs tests cannot pass
by running nothing.

    python3 tests/check_docs_examples_test.py   (ctest docs_examples_checker)

CHECK_DOCS_CC names the C compiler for the page that compiles a program
(default cc).
"""

import argparse
import contextlib
import io
import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_docs_examples as docs  # noqa: E402


class OutputMatching(unittest.TestCase):
    CASES = [
        # name, shown, standard output, standard error, matches
        ("same lines", ["a", "b"], ["a", "b"], [], True),
        ("a changed line", ["a", "b"], ["a", "c"], [], False),
        ("a missing line", ["a", "b"], ["a"], [], False),
        ("an extra line", ["a"], ["a", "b"], [], False),
        ("nothing shown, nothing printed", [], [""], [""], True),
        ("nothing shown, something printed", [], ["a"], [], False),
        ("trailing blanks and empty lines", ["a  ", "", ""], ["a", ""], [], True),
        ("... within a line", ["built ... today"], ["built 2026-12-25 today"], [], True),
        ("... within a line, the rest differs", ["built ... today"], ["built 2026-12-25 now"], [], False),
        ("regular-expression characters are plain", ["x (1+1)*"], ["x (1+1)*"], [], True),
        ("a line of ... for several lines", ["a", "...", "z"], ["a", "b", "c", "z"], [], True),
        ("a line of ... for none", ["a", "...", "z"], ["a", "z"], [], True),
        ("a line of ... does not reach past the last shown line", ["a", "...", "z"], ["a", "b", "z", "y"], [],
         False),
        ("standard error after the output", ["out", "warning"], ["out"], ["warning"], True),
        ("standard error between output lines", ["o1", "warning", "o2"], ["o1", "o2"], ["warning"], True),
        ("each stream keeps its order", ["o2", "o1"], ["o1", "o2"], [], False),
        ("standard error not shown", ["out"], ["out"], ["warning"], False),
    ]

    def test_cases(self):
        for name, shown, stdout, stderr, matches in self.CASES:
            with self.subTest(name):
                self.assertEqual(docs.output_matches(shown, stdout, stderr), matches)


class ReadingBlocks(unittest.TestCase):
    def test_transcript_commands_output_continuation_and_status(self):
        page = textwrap.dedent("""\
            ```console
            $ vellamor check broken.tcon  # exit status 1
            broken.tcon:4: problem
            $ echo one \\
              two
            one two
            ```
            """)
        (block,) = docs.read_blocks("page.md", page)
        commands = docs.read_transcript(block)
        self.assertEqual([(c.text, c.expected, c.status) for c in commands], [
            ("vellamor check broken.tcon  # exit status 1", ["broken.tcon:4: problem"], 1),
            ("echo one \\\n  two", ["one two"], 0),
        ])

    def test_not_run_comments(self):
        cases = [
            # name, comment before the block, reason or the error's words
            ("with a reason", "<!-- not run by the docs test: CI runs it -->", "CI runs it"),
            ("a blank line between", "<!-- not run by the docs test: CI runs it -->\n", "CI runs it"),
            ("no comment", "", None),
            ("without a reason", "<!-- not run by the docs test: -->", "needs the reason"),
            ("misspelt", "<!-- not run in the docs test: CI -->", "unknown comment"),
        ]
        for name, comment, want in cases:
            with self.subTest(name):
                page = f"Text.\n{comment}\n```sh\ntrue\n```\n"
                if want in (None, "CI runs it"):
                    (block,) = docs.read_blocks("page.md", page)
                    self.assertEqual(block.not_run_reason, want)
                else:
                    with self.assertRaisesRegex(docs.PageError, want):
                        docs.read_blocks("page.md", page)

    def test_an_unclosed_block_is_an_error(self):
        with self.assertRaisesRegex(docs.PageError, "page.md:2: the block is never closed"):
            docs.read_blocks("page.md", "Text.\n```sh\ntrue\n")


class CheckingPages(unittest.TestCase):
    """Whole pages run through check_page, each block right or wrong."""

    GOOD = textwrap.dedent("""\
        ```console
        $ printf 'made on %s\\n' "$(date)"; echo warning >&2
        made on ...
        warning
        $ test -f data/README.md && test -d build && echo "$HOME" | grep -c vellamor-docs-
        1
        ```

        ```sh
        echo written > file.txt
        ```

        ```console
        $ cat file.txt
        written
        $ false  # exit status 1
        ```

        <!-- not run by the docs test: it would fail -->
        ```sh
        false
        ```

        ```c
        int main(void) { return 0; }
        ```

        ```c
        not C at all, but a fragment: no main
        ```
        """)
    WRONG_BLOCKS = [
        # name, block
        ("a wrong line", "```console\n$ echo 37\n36\n```\n"),
        ("an exit status the page does not give", "```console\n$ exit 3\n```\n"),
        ("a failing script", "```sh\ntrue\nfalse\ntrue\n```\n"),
        ("a console block without commands", "```console\nsome output\n```\n"),
        ("a program that does not compile", "```c\nint main(void) { return undeclared; }\n```\n"),
        ("a program that fails", "```c\nint main(void) { return 2; }\n```\n"),
    ]

    def check(self, text):
        with tempfile.TemporaryDirectory() as source:
            os.makedirs(os.path.join(source, "data"))
            with open(os.path.join(source, "data", "README.md"), "w") as readme:
                readme.write("data\n")
            page = os.path.join(source, "page.md")
            with open(page, "w", encoding="utf-8") as out:
                out.write(text)
            options = argparse.Namespace(source=source, build=source, bin=source,
                                         cc=os.environ.get("CHECK_DOCS_CC", "cc"), cxx="c++",
                                         include=[], library=[], werror=True)
            report = io.StringIO()
            with contextlib.redirect_stdout(report):
                failures = docs.check_page(page, options)
            return failures, report.getvalue()

    def test_a_right_page_passes(self):
        failures, report = self.check(self.GOOD)
        self.assertEqual(failures, 0, report)
        self.assertEqual(report.count("ok      "), 4, report)
        self.assertIn("not run page.md:20 sh: it would fail", report)

    def test_each_wrong_block_fails(self):
        for name, block in self.WRONG_BLOCKS:
            with self.subTest(name):
                failures, report = self.check(self.GOOD + "\n" + block)
                self.assertEqual(failures, 1, report)
                self.assertIn("FAILED  page.md:", report)


if __name__ == "__main__":
    unittest.main()
