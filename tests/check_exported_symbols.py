#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Checks the dynamic symbols a shared library exports against its interface.

    check_exported_symbols.py LIBRARY --soname NAME --namespace NS
                              [--header H ...] [--c-prefix P] [--not-needed LIB ...]

Allowed: the C functions declared in the extern "C" blocks of the headers
(and, with --c-prefix, only names starting with it), and C++ symbols of
namespace NS (demangled "NS::...", with their typeinfo and vtables). Every
declared C function must be exported, and the SONAME must be NAME. Anything
else (a std:: template instantiation, a helper without namespace) fails:
such a symbol becomes part of the ABI by accident. With --not-needed, no
NEEDED entry of the library may contain LIB (the tools' libraries stay out
of the library).
"""

import argparse
import re
import subprocess
import sys

# Symbols the linker defines in every shared object.
LINKER_SYMBOLS = {"_init", "_fini", "_edata", "_end", "__bss_start"}
# Prefixes of symbols the sanitizer instrumentation adds to a module.
SANITIZER_PREFIXES = ("__asan", "__odr_asan", "___asan", "__ubsan", "__tsan", "__sanitizer", "__sancov")
# Demangled forms that name a C++ entity; the entity must be in the namespace.
CXX_FORMS = ("", "typeinfo for ", "typeinfo name for ", "vtable for ", "VTT for ",
             "non-virtual thunk to ", "virtual thunk to ", "guard variable for ")


def declared_c_functions(header_paths):
    names = set()
    for path in header_paths:
        with open(path, encoding="utf-8") as header:
            text = header.read()
        text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
        text = re.sub(r"//[^\n]*", " ", text)
        # The extern "C" blocks: from the opening brace to the matching one.
        for start in re.finditer(r'extern\s+"C"\s*\{', text):
            depth, position = 1, start.end()
            while depth and position < len(text):
                depth += {"{": 1, "}": -1}.get(text[position], 0)
                position += 1
            block = text[start.end():position - 1]
            for declaration in re.finditer(r"\b[A-Z]+_API\b[^;{]*?\b(\w+)\s*\(", block):
                names.add(declaration.group(1))
    return names


def exported_symbols(library):
    listing = subprocess.run(["nm", "-D", "--defined-only", "--format=posix", library],
                             check=True, capture_output=True, text=True).stdout
    names = [line.split()[0] for line in listing.splitlines() if line.strip()]
    demangled = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True,
                               capture_output=True, text=True).stdout.splitlines()
    return list(zip(names, demangled))


def soname(library):
    dynamic = subprocess.run(["readelf", "-d", library], check=True, capture_output=True, text=True).stdout
    match = re.search(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", dynamic)
    return match.group(1) if match else None


def needed(library):
    dynamic = subprocess.run(["readelf", "-d", library], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def in_namespace(demangled, namespace):
    return any(demangled.startswith(form + namespace + "::") for form in CXX_FORMS)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("library")
    parser.add_argument("--soname", required=True)
    parser.add_argument("--namespace", required=True)
    parser.add_argument("--header", action="append", default=[])
    parser.add_argument("--c-prefix", default="")
    parser.add_argument("--not-needed", action="append", default=[])
    arguments = parser.parse_args()

    declared = declared_c_functions(arguments.header)
    problems = []
    for name in sorted(declared):
        if not name.startswith(arguments.c_prefix):
            problems.append("declared C function without the prefix %r: %s" % (arguments.c_prefix, name))

    exported = set()
    for name, demangled in exported_symbols(arguments.library):
        exported.add(name)
        if name in LINKER_SYMBOLS or name.startswith(SANITIZER_PREFIXES):
            continue
        if name.startswith("_Z"):
            if not in_namespace(demangled, arguments.namespace):
                problems.append("unexpected C++ symbol: %s (%s)" % (demangled, name))
        elif name not in declared:
            problems.append("unexpected C symbol: %s" % name)
    for name in sorted(declared - exported):
        problems.append("declared but not exported: %s" % name)

    for library in needed(arguments.library):
        for forbidden in arguments.not_needed:
            if forbidden in library:
                problems.append("needs %s" % library)

    found = soname(arguments.library)
    if found != arguments.soname:
        problems.append("SONAME is %s, expected %s" % (found, arguments.soname))

    for problem in problems:
        print("%s: %s" % (arguments.library, problem))
    print("%s: %d exported symbols, %d declared C functions, %d problems"
          % (arguments.library, len(exported), len(declared), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
