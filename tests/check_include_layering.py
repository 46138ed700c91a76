#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Checks that no #include runs against the layering of the source tree.

Each layer may include its own headers and those of the layers below it:

    platform, src/common          the base libraries, the library's small helpers, vellamor/export.h
                                  and vellamor/scale_numbers.h
    calendar                      src/calendar and its public headers (vellamor/scale_relations.h too)
    tcon                          src/tcon, vellamor/tcon.h, vellamor/scales.h (calendar below it)
    parsing                       src/parsing, vellamor/parsing.h
    files                         src/files, vellamor/tconfiles.h
    exports                       src/exports, vellamor/vellamor.h
    tools-common                  tools/common, what the importers and the commands share
    importers                     tools/importers
    commands                      tools/vellamor (the command), tools/backtest

Every quoted include of src/, include/, platform/ and tools/ is resolved to
the file it names (beside the including file, or under src/, include/,
platform/*/include/ or tools/); an include that resolves nowhere is an error
too, unless it is a header the build generates, and so is one that names a
header under two of those roots (src/common and tools/common share the
folder name, and a compiler would take whichever include path comes first).
Usage:

    check_include_layering.py <source root>

The libraries of the tools (nettle, nlohmann-json, CLI11) may be included
only by the layers that use them. Prints each backward or unresolved include and exits 1 if there is any.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "calendar", "tcon", "parsing", "files", "exports", "tools-common", "importers", "commands"]
RANK = {name: rank for rank, name in enumerate(LAYERS)}

# The public headers, by the layer that implements them.
PUBLIC_HEADERS = {
    "vellamor/export.h": "platform",
    "vellamor/scale_numbers.h": "platform",
    "vellamor/calendar.h": "calendar",
    "vellamor/dtg.h": "calendar",
    "vellamor/sidereal.h": "calendar",
    "vellamor/splittai.h": "calendar",
    "vellamor/scale_relations.h": "calendar",
    "vellamor/tcon.h": "tcon",
    "vellamor/scales.h": "tcon",
    "vellamor/parsing.h": "parsing",
    "vellamor/tconfiles.h": "files",
    "vellamor/vellamor.h": "exports",
}

TOOL_LAYERS = {"common": "tools-common", "importers": "importers", "vellamor": "commands", "backtest": "commands"}

SOURCE_LAYERS = {"common": "platform", "calendar": "calendar", "tcon": "tcon", "parsing": "parsing",
                 "files": "files", "exports": "exports"}

# Written into the build tree by CMake: the built-in data's notes, for the
# command; the TDB - TT series terms, for the calendar layer's relations.
GENERATED_HEADERS = {"vellamor_builtin_metadata.h": "commands", "tdb_series_terms.h": "calendar"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')

# The libraries only the tools use, by the folder of their headers, and the
# lowest layer that may include them: the library stays free of them.
TOOL_LIBRARIES = {"nettle": "importers", "nlohmann": "commands", "CLI": "commands"}


def layer_of(root, path):
    relative = path.relative_to(root)
    top = relative.parts[0]
    if top == "platform":
        return "platform"
    if top == "tools":
        return TOOL_LAYERS.get(relative.parts[1])
    if top == "include":
        return PUBLIC_HEADERS.get("/".join(relative.parts[1:]))
    if top == "src":
        return SOURCE_LAYERS.get(relative.parts[1])
    return None


def resolve(root, including, name):
    """The file an include names, None when there is none, or a list of the
    files under the include roots when it names more than one."""
    beside = including.parent / name
    if beside.is_file():
        return beside.resolve()
    roots = [root / "src", root / "include", root / "tools"] + sorted((root / "platform").glob("*/include"))
    found = [(top / name).resolve() for top in roots if (top / name).is_file()]
    if len(found) > 1:
        return found
    return found[0] if found else None


def check(root):
    problems = []
    files = [p for top in ("src", "include", "platform", "tools") for p in sorted((root / top).rglob("*"))
             if p.suffix in (".h", ".hpp", ".cpp", ".c")]
    for path in files:
        own = layer_of(root, path)
        if own is None:
            problems.append(f"{path.relative_to(root)}: in no layer")
            continue
        for number, text in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            system = SYSTEM_INCLUDE.match(text)
            if system:
                lowest = TOOL_LIBRARIES.get(system.group(1).split("/")[0])
                if lowest is not None and RANK[own] < RANK[lowest]:
                    problems.append(f"{path.relative_to(root)}:{number}: {own} includes <{system.group(1)}>")
                continue
            match = INCLUDE.match(text)
            if not match:
                continue
            name = match.group(1)
            target = resolve(root, path, name)
            if isinstance(target, list):
                places = " and ".join(str(t.relative_to(root)) for t in target)
                problems.append(f"{path.relative_to(root)}:{number}: \"{name}\" names {places}")
                continue
            if target is None:
                included = GENERATED_HEADERS.get(pathlib.PurePath(name).name)
                if included is None:
                    problems.append(f"{path.relative_to(root)}:{number}: \"{name}\" resolves to no file")
                    continue
            else:
                included = layer_of(root, target)
                if included is None:
                    problems.append(f"{path.relative_to(root)}:{number}: \"{name}\" is in no layer")
                    continue
            if RANK[included] > RANK[own]:
                problems.append(f"{path.relative_to(root)}:{number}: {own} includes \"{name}\" of {included}")
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: check_include_layering.py <source root>", file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1]).resolve()
    problems = check(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
