#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""No function name defined in two rooms of src/.

A room is one folder of src/ with a role (docs/design.md, "Layout"). A
function that other files can call (not static, not in an unnamed
namespace) is defined in one room only, so that a name read anywhere in the
tree means one thing: the boot loader's file calls are not the core's, and
a reader who greps a name finds one definition. Members count with their
class (MachineModel::Load), functions in a namespace with it (Ids::...).

The seam is the one planned exception: the functions declared in
platform/seam/seam.h and platform/seam/program_start.h are defined once by
each program or host behind it, and so are main and the start-up code's
_start.

Usage: distinct_names.py SOURCE-ROOT. Exit 1 with one line per name defined
in two rooms, or per source file in no room.
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import cxx_scan  # noqa: E402

ROOMS = [
    "src/platform/seam", "src/text", "src/pci", "src/names", "src/run", "src/report",
    "src/driver", "src/platform/dos", "src/platform/sim", "src/platform/machine_file",
    "src/platform/linux", "src/platform/boot", "src/programs", "src/build_tools",
]
SEAM_HEADERS = ["src/platform/seam/seam.h", "src/platform/seam/program_start.h"]
ENTRY_POINTS = {"main", "_start"}
SOURCE_SUFFIXES = {".cpp", ".h", ".S"}


def room_of(root, path):
    relative = path.relative_to(root).as_posix()
    for room in sorted(ROOMS, key=len, reverse=True):
        if relative.startswith(room + "/"):
            return room
    return None


def seam_functions(root):
    """The functions that the seam's headers declare."""
    names = set()
    for header in SEAM_HEADERS:
        for declared in cxx_scan.declared_functions((root / header).read_text()):
            names.add(declared)
    return names


def defined_functions(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    if path.suffix == ".S":
        found = cxx_scan.assembly_definitions(text)
    else:
        found = cxx_scan.definitions(text)
    return [d for d in found if d.kind == "function" and d.external]


def clashes(root):
    """(problem lines) of the tree at root."""
    problems = []
    places = {}
    allowed = seam_functions(root) | ENTRY_POINTS
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        room = room_of(root, path)
        if room is None:
            problems.append(f"{path.relative_to(root)}: in no room of the list")
            continue
        for definition in defined_functions(path):
            if definition.name in allowed:
                continue
            where = f"{path.relative_to(root).as_posix()}:{definition.line}"
            places.setdefault(definition.name, {}).setdefault(room, where)
    for name, rooms in sorted(places.items()):
        if len(rooms) > 1:
            problems.append(f"{name} is defined in {len(rooms)} rooms: " +
                            ", ".join(rooms[room] for room in sorted(rooms)))
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: distinct_names.py SOURCE-ROOT", file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1]).resolve()
    problems = clashes(root)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("every function name is defined in one room")
    return 0


if __name__ == "__main__":
    sys.exit(main())
