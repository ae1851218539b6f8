#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""naming.py on small sources: each case is a text and the names that the
check must report."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import cxx_scan  # noqa: E402
import naming  # noqa: E402

CASES = [
    ("names that follow the rule",
     "constexpr uint16_t kCommand = 0x04;\nconst char kBanner[] = \"PCI$\";\n"
     "const char* const kNames[] = {\"a\"};\nchar statusHeader[] = \"Bus\";\nScanState scanState;\n"
     "namespace PciBios {\nconstexpr uint8_t READ_CONFIG_DWORD = 0x0A;\n}\n"
     "struct ConfigHeader { uint32_t dword[16]; };\nvoid ScanBuses() {}\n"
     "extern \"C\" void* memcpy(void* d, const void* s, size_t n) { return d; }\n"
     "int main() { return 0; }\n",
     []),
    ("a writable text named as a constant",
     "char kIdentifyHeader[] = \"Bus Dev\";\nnamespace {\nchar kNotFound[] = \"x\";\n}\n",
     ["kIdentifyHeader", "kNotFound"]),
    ("a pointer to constant text is a variable",
     "const char* kPrompt = \"A>\";\n", ["kPrompt"]),
    ("globals and constants in the wrong case",
     "LineBuffer LineBuffer_;\nuint16_t line_end;\nconstexpr int maxBlocks = 4;\n",
     ["LineBuffer_", "line_end", "maxBlocks"]),
    ("functions, types and namespaces in the wrong case",
     "void scanBuses() {}\nstruct config_header { int x; };\nnamespace ids {\nint Count() { return 0; }\n}\n",
     ["scanBuses", "config_header", "ids"]),
]


def main():
    failed = 0
    for title, text, expected in CASES:
        got = sorted(d.name.split("::")[-1] for d in cxx_scan.definitions(text) if naming.fault(d))
        if got != sorted(expected):
            failed += 1
            print(f"FAIL {title}: expected {sorted(expected)}, got {got}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
