#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""floors.py on one small tree: each file includes one header, and the
table says whether that include keeps the floors."""

import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import floors  # noqa: E402

HEADERS = ["platform/seam/seam.h", "platform/seam/dos_services.h", "platform/seam/dos_functions.h",
           "text/format.h", "pci/pci_bios.h", "pci/bios_functions.h", "names/class_names.h",
           "names/ids_format.h", "run/run_state.h", "report/device_line.h", "driver/bus_scan.h",
           "platform/sim/simulated_pc.h", "platform/linux/live_machine.h",
           "platform/machine_file/machine_file.h", "build_tools/ids_packer.h", "programs/host_ids.h"]

# (file, the header it includes, whether that keeps the floors)
CASES = [
    ("text/a.cpp", "platform/seam/dos_services.h", True),
    ("text/b.cpp", "pci/pci_bios.h", False),            # side by side
    ("pci/a.cpp", "text/format.h", False),
    ("names/a.cpp", "text/format.h", True),
    ("run/a.cpp", "names/class_names.h", True),
    ("names/b.cpp", "run/run_state.h", False),          # back up
    ("report/a.cpp", "driver/bus_scan.h", False),
    ("driver/a.cpp", "report/device_line.h", True),
    ("platform/seam/a.cpp", "text/format.h", False),
    ("platform/sim/a.cpp", "pci/bios_functions.h", True),
    ("platform/sim/b.cpp", "pci/pci_bios.h", False),    # the core's code, not its vocabulary
    ("platform/sim/c.cpp", "platform/seam/dos_services.h", False),
    ("platform/sim/d.cpp", "platform/machine_file/machine_file.h", False),
    ("platform/machine_file/a.cpp", "platform/sim/simulated_pc.h", True),
    ("platform/machine_file/b.cpp", "platform/linux/live_machine.h", False),
    ("programs/a.cpp", "platform/linux/live_machine.h", True),
    ("programs/b.cpp", "run/run_state.h", False),
    ("platform/dos/a.cpp", "platform/seam/dos_services.h", True),
    ("platform/boot/a.cpp", "platform/seam/dos_functions.h", True),
    ("platform/boot/b.cpp", "pci/bios_functions.h", False),
    ("build_tools/a.cpp", "names/ids_format.h", True),
    ("build_tools/b.cpp", "names/class_names.h", False),
    ("build_tools/c.cpp", "programs/host_ids.h", False),
    ("programs/c.cpp", "build_tools/ids_packer.h", True),
    ("driver/b.cpp", "driver/gone.h", False),           # no such file
]


def main():
    with tempfile.TemporaryDirectory() as directory:
        source = pathlib.Path(directory) / "src"
        for header in HEADERS:
            (source / header).parent.mkdir(parents=True, exist_ok=True)
            (source / header).write_text("#pragma once\n")
        for name, included, _ in CASES:
            (source / name).parent.mkdir(parents=True, exist_ok=True)
            (source / name).write_text(f'// A file.\n#include "{included}"\n#include <stdint.h>\n')
        (source / "newroom").mkdir()
        (source / "newroom" / "a.cpp").write_text("\n")
        problems = floors.faults(pathlib.Path(directory))
    failed = 0
    for name, included, keeps in CASES:
        reported = any(problem.startswith(f"src/{name}:2: ") for problem in problems)
        if reported == keeps:
            failed += 1
            print(f"FAIL {name} including {included}: "
                  f"{'reported' if reported else 'not reported'}")
    if "src/newroom/a.cpp: in no folder of the floors" not in problems:
        failed += 1
        print("FAIL a file in no folder is not reported")
    total = len(CASES) + 1
    print(f"{total - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
