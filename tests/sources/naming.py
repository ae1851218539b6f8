#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""The names of src/ follow the tree's one rule (docs/design.md, "Names"):
variables camelCase, globals too; constants kPascalCase; functions, types
and namespaces PascalCase. It is checked for what stands at namespace
scope, where a name is seen from other files or all through one.

A constant is an object that cannot change: constexpr, or const itself (a
const char* is a variable that points at constant text). A writable text,
such as those that PrintText puts its $ in, is a variable. The hardware's
own names stay as the hardware's documents write them (READ_CONFIG_DWORD):
a constant in capitals and underscores is one. So do the names that C and
the linker fix (main, memcpy, _start).

Usage: naming.py SOURCE-ROOT. Exit 1 with one line per name that breaks
the rule.
"""

import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import cxx_scan  # noqa: E402

CAMEL_CASE = re.compile(r"[a-z][a-z0-9]*(?:[A-Z0-9][a-z0-9]*)*$")
PASCAL_CASE = re.compile(r"[A-Z][a-z0-9]*(?:[A-Z0-9][a-z0-9]*)*$")
CONSTANT = re.compile(r"k[A-Z0-9][A-Za-z0-9]*$")
HARDWARE_NAME = re.compile(r"[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+$|[A-Z][A-Z0-9]+$")
FIXED_NAMES = {"main", "memcpy", "memmove", "memset", "memcmp"}


def fault(definition):
    """What is wrong with a definition's name, or None."""
    name = definition.name.split("::")[-1]
    if definition.kind == "variable":
        if definition.constant:
            if CONSTANT.match(name) or HARDWARE_NAME.match(name):
                return None
            return "a constant is named kPascalCase"
        if CAMEL_CASE.match(name) and not CONSTANT.match(name):
            return None
        return "a variable is named camelCase (k... is for constants)"
    if definition.kind == "function":
        if name.startswith("operator") or name.startswith("~") or name in FIXED_NAMES:
            return None
        return None if PASCAL_CASE.match(name) else "a function is named PascalCase"
    return None if PASCAL_CASE.match(name) else f"a {definition.kind} is named PascalCase"


def faults(root):
    problems = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for definition in cxx_scan.definitions(text):
            reason = fault(definition)
            if reason:
                problems.append(f"{path.relative_to(root).as_posix()}:{definition.line}: "
                                f"{definition.name}: {reason}")
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: naming.py SOURCE-ROOT", file=sys.stderr)
        return 2
    problems = faults(pathlib.Path(sys.argv[1]).resolve())
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("every name at namespace scope follows the rule")
    return 0


if __name__ == "__main__":
    sys.exit(main())
