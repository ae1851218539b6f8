#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""No include of src/ runs back up a floor (docs/design.md, "Floors").

The core's folders stand on each other,

    platform/seam  <  text, pci  <  names  <  run  <  report  <  driver

and a folder includes only those below it. Behind the seam,

    platform/sim  <  platform/machine_file  <  platform/linux  <  programs

each takes from the core only its shared vocabulary (and BUSDUMP.COM, in
platform/dos, the DOS services and the route to the ECAM window); the boot
loader takes the seam and the DOS error codes, the names generator's steps
(build_tools, below programs, where busroll-ids has its main) the format it
writes. Includes are written
from src/ ("pci/pci_bios.h"); one that names no file there is a fault too.

Usage: floors.py SOURCE-ROOT. Exit 1 with one line per include that breaks
the floors.
"""

import pathlib
import re
import sys

CORE = ["platform/seam", "text", "pci", "names", "run", "report", "driver"]
# What each core folder may include besides itself.
CORE_BELOW = {
    "platform/seam": set(),
    "text": {"platform/seam"},
    "pci": {"platform/seam"},
    "names": {"platform/seam", "text", "pci"},
    "run": {"platform/seam", "text", "pci", "names"},
    "report": {"platform/seam", "text", "pci", "names", "run"},
    "driver": {"platform/seam", "text", "pci", "names", "run", "report"},
}
# The core's shared vocabulary, which the hosts behind the seam may include.
VOCABULARY = {
    "pci/bios_functions.h", "pci/config_header.h", "pci/bus_dev_fn.h", "pci/acpi_layout.h",
    "platform/seam/seam.h", "platform/seam/dos_functions.h", "platform/seam/program_start.h",
    "platform/seam/extended_memory.h",
}
# Behind the seam: the folders below each, and the core headers it may take.
HOSTS = {
    "platform/dos": (set(), VOCABULARY | {"platform/seam/dos_services.h", "pci/ecam_window.h"}),
    "platform/sim": (set(), VOCABULARY),
    "platform/machine_file": ({"platform/sim"}, VOCABULARY),
    "platform/linux": ({"platform/sim", "platform/machine_file"}, VOCABULARY),
    "programs": ({"platform/sim", "platform/machine_file", "platform/linux", "build_tools"},
                 VOCABULARY),
    "platform/boot": (set(), {"platform/seam/seam.h", "platform/seam/dos_functions.h"}),
    "build_tools": (set(), {"names/ids_format.h"}),
}
_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(relative):
    """The folder of the layout that a path from src/ lies in, or None."""
    for folder in sorted(list(CORE_BELOW) + list(HOSTS), key=len, reverse=True):
        if relative.startswith(folder + "/"):
            return folder
    return None


def allowed(folder, included):
    target = folder_of(included)
    if target == folder:
        return True
    if folder in CORE_BELOW:
        return target in CORE_BELOW[folder]
    below, vocabulary = HOSTS[folder]
    return target in below or included in vocabulary


def faults(root):
    source = root / "src"
    problems = []
    for path in sorted(source.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".S") or not path.is_file():
            continue
        relative = path.relative_to(source).as_posix()
        folder = folder_of(relative)
        if folder is None:
            problems.append(f"src/{relative}: in no folder of the floors")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in _INCLUDE.finditer(text):
            included = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            if not (source / included).is_file():
                problems.append(f"src/{relative}:{line}: {included} is no file of src/")
            elif not allowed(folder, included):
                problems.append(f"src/{relative}:{line}: {folder} may not include {included}")
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: floors.py SOURCE-ROOT", file=sys.stderr)
        return 2
    problems = faults(pathlib.Path(sys.argv[1]).resolve())
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("no include runs back up a floor")
    return 0


if __name__ == "__main__":
    sys.exit(main())
