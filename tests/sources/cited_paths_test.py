#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""cited_paths.py on small trees: each case is the files of a tree and the
citations that the check must find missing."""

import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import cited_paths  # noqa: E402

QUOTES = '"' * 3  # a docstring's, written so that this file holds none around a path

TREE = {
    "README.md": "Build it.\n",
    "src/pci/pci_bios.cpp": "// The BIOS calls.\n",
    "src/platform/dos/seam_dos.cpp": "// The seam with real instructions.\n",
    "src/platform/sim/seam_host.cpp": "// The seam's host side.\n",
    "src/text/text_output.h": "#pragma once\n",
    "docs/design.md": "# Design\n",
}

CASES = [
    ("paths from the top and from src/ that exist",
     {"docs/notes.md": "See `src/pci/pci_bios.cpp`, pci/pci_bios.cpp, `src/platform/sim/` "
                       "and [design](design.md).\n"},
     []),
    ("a folder that moved",
     {"docs/notes.md": "| `src/tools/` | `src/platform/` |\n"},
     ["docs/notes.md:1: src/tools"]),
    ("a moved file, a missing doc, a broken link",
     {"docs/notes.md": "Once in src/platform/pci_bios.cpp; see docs/listings.md and [x](gone.md#top).\n"},
     ["docs/notes.md:1: src/platform/pci_bios.cpp",
      "docs/notes.md:1: docs/listings.md",
      "docs/notes.md:1: link gone.md"]),
    ("a glob and braces name files; each choice must exist",
     {"docs/notes.md": "text/text_output.* and src/platform/{dos,sim}.\n"
                       "src/platform/{dos,boot} and src/report/*.cpp.\n"},
     ["docs/notes.md:2: src/platform/{dos,boot}", "docs/notes.md:2: src/report/*.cpp"]),
    ("the comments of sources are read, their code is not",
     {"src/pci/a.cpp": '// Reads driver/options.h.\nconst char* path = "docs/made_at_run_time.md";\n'
                       "/* Beside\n   src/text/gone.h. */\n",
      "tests/run.py": QUOTES + "Runs tests/missing_runner.py." + QUOTES +
                      '\nOUT = "tests/output/made.txt"  # fine\n',
      "tests/CMakeLists.txt": "# The suite of tests/platform/nowhere/.\nadd_test(x ${D}/src/x.cpp)\n"},
     ["src/pci/a.cpp:1: driver/options.h", "src/pci/a.cpp:4: src/text/gone.h",
      "tests/run.py:1: tests/missing_runner.py", "tests/CMakeLists.txt:1: tests/platform/nowhere"]),
    ("the end of a sentence is not part of the path",
     {"man/busroll.1": "see docs/design.md.\n(src/pci/pci_bios.cpp), src/pci/pci_bios.cpp;\n"},
     []),
]


def problems_of(files):
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        for name, text in {**TREE, **files}.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return cited_paths.missing(root)


def main():
    failed = 0
    for title, files, expected in CASES:
        got = sorted(problem.replace(" does not exist", "") for problem in problems_of(files))
        if got != sorted(expected):
            failed += 1
            print(f"FAIL {title}:\n  expected {sorted(expected)}\n  got      {got}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
