#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Runs the examples of documentation pages against a build and fails on any
difference between what a page shows and what the build does.

    check_docs_examples.py PAGE... --source DIR --build DIR --bin DIR
                           --cc CC --cxx CXX [--include DIR ...]
                           [--library FILE ...] [--werror]

What a page's fenced blocks are taken to mean (docs/index.md, "Examples in
these pages", says the same for writers of pages):

  console, sh     A block with lines beginning "$ " is a transcript: each
                  such line is a command (a trailing backslash continues it
                  on the next line), the lines below it are what it prints,
                  standard output and standard error as a terminal shows
                  them. A block without "$ " lines is a script, run as one
                  shell script that must succeed; its output is not shown.
  c, cpp          A block that defines main() is compiled against the build
                  (C99 or C++20, -Wall -Wextra), linked, and run; it must
                  exit with 0. A block without main() is a fragment, not
                  compiled.

In shown output "..." stands for any text within a line (a date, "now", a
build date, an absolute path), and a line of only "..." for any number of
lines. A command that ends with another exit status than 0 says so in a
trailing comment "# exit status N". A block preceded by the comment
"<!-- not run by the docs test: REASON -->" is not run; the reason is
required.

Every block of a page runs in one fresh scratch directory (later blocks see
the files earlier ones wrote), which holds copies of the files the project
ships (data/, examples/, tests/data/, python/, include/) and "build",
standing for the build under test; HOME is that directory, and the build's
command directory comes first on PATH, so "vellamor" is the command of this
build. Each command of a transcript runs in a shell of its own.
"""

import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

SHELL_LANGUAGES = {"console", "sh", "shell", "bash"}
PROGRAM_LANGUAGES = {"c": "c", "cpp": "c++", "c++": "c++"}
# Folders of the source tree that examples may use, copied into the scratch
# directory under the same names.
SHIPPED_FOLDERS = ("data", "examples", os.path.join("tests", "data"), "python", "include")
COMMAND_TIMEOUT_SECONDS = 300

FENCE_OPEN = re.compile(r"^( {0,3})```\s*([A-Za-z0-9+_-]*)\s*$")
FENCE_CLOSE = re.compile(r"^ {0,3}```\s*$")
NOT_RUN = re.compile(r"^<!--\s*not run by the docs test:(.*?)-->\s*$")
MENTIONS_TEST = re.compile(r"^<!--.*docs test", re.I)
EXIT_STATUS = re.compile(r"#\s*exit status (\d+)\s*$")
DEFINES_MAIN = re.compile(r"^\s*int\s+main\s*\(", re.M)


@dataclass
class Block:
    page: str
    line: int  # of the opening fence, counted from 1
    language: str
    lines: list
    not_run_reason: str = None

    def where(self):
        return f"{self.page}:{self.line}"


@dataclass
class Command:
    text: str
    expected: list = field(default_factory=list)
    status: int = 0


class PageError(Exception):
    """A page that breaks the conventions above."""


def read_blocks(page, text):
    """The fenced blocks of a page, with the not-run comment before each."""
    blocks, lines = [], text.split("\n")
    index = 0
    while index < len(lines):
        opening = FENCE_OPEN.match(lines[index])
        if not opening:
            index += 1
            continue
        indent, language = len(opening.group(1)), opening.group(2).lower()
        start, body = index, []
        index += 1
        while index < len(lines) and not FENCE_CLOSE.match(lines[index]):
            body.append(lines[index][indent:] if lines[index][:indent].isspace() else lines[index])
            index += 1
        if index == len(lines):
            raise PageError(f"{page}:{start + 1}: the block is never closed")
        block = Block(page, start + 1, language, body)
        previous = start - 1
        while previous >= 0 and not lines[previous].strip():
            previous -= 1
        if previous >= 0:
            comment = lines[previous].strip()
            not_run = NOT_RUN.match(comment)
            if not_run:
                block.not_run_reason = not_run.group(1).strip()
                if not block.not_run_reason:
                    raise PageError(f"{block.where()}: a block not run needs the reason in its comment")
            elif MENTIONS_TEST.match(comment):
                raise PageError(f"{block.where()}: unknown comment {comment!r}; "
                                "write <!-- not run by the docs test: REASON -->")
        blocks.append(block)
        index += 1
    return blocks


def is_transcript(block):
    return any(line.startswith("$ ") or line == "$" for line in block.lines)


def read_transcript(block):
    """The commands of a transcript block and the output shown for each."""
    commands, index = [], 0
    lines = block.lines
    while index < len(lines):
        line = lines[index]
        if not (line.startswith("$ ") or line == "$"):
            if not commands:
                raise PageError(f"{block.where()}: output {line!r} before the first command")
            commands[-1].expected.append(line)
            index += 1
            continue
        text = line[2:]
        while text.endswith("\\") and index + 1 < len(lines):
            index += 1
            text += "\n" + lines[index]
        status = EXIT_STATUS.search(text)
        commands.append(Command(text, status=int(status.group(1)) if status else 0))
        index += 1
    return commands


def shown_lines(lines):
    """Lines as compared: trailing blanks and trailing empty lines dropped."""
    lines = [line.rstrip() for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def line_pattern(expected):
    return re.compile(".*".join(re.escape(part) for part in expected.split("...")))


def output_matches(expected, stdout, stderr):
    """Whether the shown lines are standard output and standard error
    interleaved (each in its own order), "..." standing for any text in a line
    and a line of "..." for any number of lines. The interleaving is searched
    for, since a program's two streams reach a pipe in another order than a
    terminal."""
    expected, streams = shown_lines(expected), (shown_lines(stdout), shown_lines(stderr))
    patterns = [None if line.strip() == "..." else line_pattern(line) for line in expected]
    seen, pending = set(), [(0, 0, 0)]
    while pending:
        state = pending.pop()
        if state in seen:
            continue
        seen.add(state)
        out, err, shown = state
        if shown == len(patterns):
            if out == len(streams[0]) and err == len(streams[1]):
                return True
            continue
        pattern = patterns[shown]
        if pattern is None:
            pending.append((out, err, shown + 1))
        for stream, position in ((0, out), (1, err)):
            if position < len(streams[stream]) and (pattern is None or
                                                    pattern.fullmatch(streams[stream][position])):
                advanced = [out, err]
                advanced[stream] += 1
                pending.append((advanced[0], advanced[1], shown if pattern is None else shown + 1))
    return False


class Runner:
    def __init__(self, options, scratch):
        self.options = options
        self.scratch = scratch
        self.environment = dict(os.environ)
        # What a reader's fresh shell would not have set.
        for name in list(self.environment):
            if name.startswith("VELLAMOR_") or name in ("PYTHONPATH", "PKG_CONFIG_PATH", "CMAKE_PREFIX_PATH"):
                del self.environment[name]
        self.environment.update(HOME=scratch, TZ="UTC", LC_ALL="C.UTF-8", PYTHONDONTWRITEBYTECODE="1",
                                PATH=options.bin + os.pathsep + os.environ.get("PATH", ""))
        self.program_count = 0

    def shell(self, script):
        return subprocess.run(["bash", "-c", script], cwd=self.scratch, env=self.environment,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace",
                              timeout=COMMAND_TIMEOUT_SECONDS)

    def run_transcript(self, block):
        problems = []
        for command in read_transcript(block):
            result = self.shell(command.text)
            stdout, stderr = result.stdout.split("\n"), result.stderr.split("\n")
            if result.returncode != command.status:
                problems.append(f"$ {command.text}\nexit status {result.returncode}, the page says "
                                f"{command.status}\n{show_streams(stdout, stderr)}")
            elif not output_matches(command.expected, stdout, stderr):
                difference = difflib.unified_diff(
                    shown_lines(command.expected), shown_lines(stdout) + shown_lines(stderr),
                    "the page shows", "the build prints (standard output, then standard error)", lineterm="")
                problems.append(f"$ {command.text}\n" + "\n".join(difference))
        return problems

    def run_script(self, block):
        result = self.shell("set -eo pipefail\n" + "\n".join(block.lines))
        if result.returncode == 0:
            return []
        return [f"the script ended with exit status {result.returncode}\n"
                f"{show_streams(result.stdout.split(chr(10)), result.stderr.split(chr(10)))}"]

    def run_program(self, block):
        language = PROGRAM_LANGUAGES[block.language]
        self.program_count += 1
        name = f"example-{self.program_count}"
        source = os.path.join(self.scratch, name + (".c" if language == "c" else ".cpp"))
        with open(source, "w", encoding="utf-8") as out:
            out.write("\n".join(block.lines) + "\n")
        compiler = self.options.cc if language == "c" else self.options.cxx
        flags = ["-std=c99", "-pedantic"] if language == "c" else ["-std=c++20"]
        flags += ["-Wall", "-Wextra"] + (["-Werror"] if self.options.werror else [])
        library_dirs = sorted({os.path.dirname(library) for library in self.options.library})
        compile_line = ([compiler] + flags + [f"-I{d}" for d in self.options.include] + [source, "-o", name] +
                        self.options.library + [f"-Wl,-rpath,{d}" for d in library_dirs])
        built = subprocess.run(compile_line, cwd=self.scratch, capture_output=True, text=True,
                               timeout=COMMAND_TIMEOUT_SECONDS)
        if built.returncode != 0:
            return [f"{' '.join(compile_line)}\nexit status {built.returncode}\n{built.stdout}{built.stderr}"]
        ran = self.shell(f"./{name}")
        if ran.returncode != 0:
            return [f"./{name} (the program of the block) ended with exit status {ran.returncode}\n"
                    f"{show_streams(ran.stdout.split(chr(10)), ran.stderr.split(chr(10)))}"]
        return []

    def run(self, block):
        """What is wrong with the block, a list of texts; None if it is not run."""
        if block.not_run_reason is not None:
            return None
        if block.language in SHELL_LANGUAGES:
            if is_transcript(block):
                return self.run_transcript(block)
            if block.language == "console":
                raise PageError(f"{block.where()}: a console block shows its commands after \"$ \"")
            return self.run_script(block)
        if block.language in PROGRAM_LANGUAGES and DEFINES_MAIN.search("\n".join(block.lines)):
            return self.run_program(block)
        return None


def show_streams(stdout, stderr):
    text = "\n".join(shown_lines(stdout))
    if shown_lines(stderr):
        text += "\n--- standard error\n" + "\n".join(shown_lines(stderr))
    return text


def make_scratch(options):
    scratch = tempfile.mkdtemp(prefix="vellamor-docs-")
    for folder in SHIPPED_FOLDERS:
        origin = os.path.join(options.source, folder)
        if os.path.isdir(origin):
            shutil.copytree(origin, os.path.join(scratch, folder),
                            ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
    os.symlink(options.build, os.path.join(scratch, "build"))
    return scratch


def check_page(page, options):
    """Runs the page's examples; returns the number of blocks that failed."""
    with open(page, encoding="utf-8") as text:
        shown_name = os.path.relpath(page, options.source)
        try:
            blocks = read_blocks(shown_name, text.read())
        except PageError as error:
            print(f"FAILED  {error}")
            return 1
    scratch = make_scratch(options)
    failures = 0
    try:
        runner = Runner(options, scratch)
        for block in blocks:
            try:
                problems = runner.run(block)
            except subprocess.TimeoutExpired as error:
                problems = [f"{error.cmd!r} did not finish within {COMMAND_TIMEOUT_SECONDS} s"]
            except PageError as error:
                problems = [str(error)]
            if problems is None:
                if block.not_run_reason:
                    print(f"not run {block.where()} {block.language}: {block.not_run_reason}")
            elif problems:
                failures += 1
                print(f"FAILED  {block.where()} {block.language}")
                for problem in problems:
                    print("        " + problem.replace("\n", "\n        "))
            else:
                print(f"ok      {block.where()} {block.language}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("pages", nargs="+")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--build", required=True, help="the build under test")
    parser.add_argument("--bin", required=True, help="the folder of this build's vellamor command")
    parser.add_argument("--cc", required=True)
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--include", action="append", default=[], help="include folder for programs")
    parser.add_argument("--library", action="append", default=[], help="library file programs link")
    parser.add_argument("--werror", action="store_true", help="compile programs with -Werror")
    options = parser.parse_args()
    # Programs and commands run in the scratch directory.
    for name in ("source", "build", "bin", "include", "library"):
        value = getattr(options, name)
        setattr(options, name, [os.path.abspath(v) for v in value] if isinstance(value, list) else
                os.path.abspath(value))
    failures = sum(check_page(page, options) for page in options.pages)
    print(f"docs examples: {failures} block(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
