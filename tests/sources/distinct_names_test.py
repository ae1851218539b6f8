#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""distinct_names.py on small trees whose clashes are known: each case is a
few files and the names that the check must report (none for a tree whose
twin names are all allowed)."""

import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import distinct_names  # noqa: E402

SEAM = {
    "src/platform/seam/seam.h": "#pragma once\nvoid IoPause();\nuint8_t ReadRealByte(uint16_t s, uint16_t o);\n",
    "src/platform/seam/program_start.h": "#pragma once\n[[noreturn]] void ProgramStart();\n",
}

CASES = [
    ("two rooms define one free function",
     {"src/driver/a.cpp": "bool ParseCommandLine() { return true; }\n",
      "src/platform/boot/b.cpp": "Command ParseCommandLine(const char* line, uint16_t n) {\n  return {};\n}\n"},
     ["ParseCommandLine"]),
    ("one room may define a name in two files (overloads)",
     {"src/pci/a.cpp": "void Read(int) {}\n", "src/pci/b.cpp": "void Read(long) {}\n"},
     []),
    ("static and unnamed-namespace functions are the file's own",
     {"src/text/a.cpp": "static void Helper() {}\nnamespace {\nint Other() { return 1; }\n}\n",
      "src/platform/sim/b.cpp": "void Helper() {}\nint Other() { return 2; }\n"},
     []),
    ("members count with their class",
     {"src/platform/linux/a.cpp": "void LocaleOutput::Finish() {}\n",
      "src/platform/machine_file/b.cpp": "bool MachineTextParser::Finish() { return true; }\n",
      "src/programs/c.cpp": "void MachineTextParser::Finish(int) {}\n"},
     ["MachineTextParser::Finish"]),
    ("a namespace is part of the name",
     {"src/names/a.h": "namespace Ids {\ninline int Count() { return 0; }\n}\n",
      "src/build_tools/b.cpp": "int Count() { return 1; }\nnamespace Ids { int Count(int) { return 2; } }\n"},
     ["Ids::Count"]),
    ("the seam's functions, main and _start are each host's",
     {"src/platform/dos/seam.cpp": "void IoPause() {}\nuint8_t ReadRealByte(uint16_t s, uint16_t o) { return 0; }\n",
      "src/platform/sim/seam.cpp": "void IoPause() { }\nuint8_t ReadRealByte(uint16_t, uint16_t) { return 1; }\n",
      "src/driver/start.cpp": "void ProgramStart() { for (;;) {} }\n",
      "src/platform/dos/busdump.cpp": "void ProgramStart() {}\n",
      "src/programs/p.cpp": "int main() { return 0; }\n",
      "src/build_tools/t.cpp": "int main(int argc, char** argv) { return 0; }\n",
      "src/platform/dos/crt0.S": "    .globl _start\n_start:\n",
      "src/platform/boot/start.S": "    .globl _start\n_start:\n"},
     []),
    ("C linkage blocks and assembly labels",
     {"src/platform/dos/memory.cpp": 'extern "C" {\nvoid* memcpy(void* d, const void* s, size_t n) { return d; }\n}\n',
      "src/platform/boot/copy.cpp": 'extern "C" void* memcpy(void* d, const void* s, size_t n) { return d; }\n',
      "src/platform/dos/call.S": "    .globl RealModeInterrupt\nRealModeInterrupt:\n",
      "src/platform/sim/call.cpp": "void RealModeInterrupt() {}\n"},
     ["RealModeInterrupt", "memcpy"]),
    ("what follows a constructor's braced member, a comment or a text is still read",
     {"src/platform/machine_file/a.cpp":
          "Parser::Parser(int n) : count_(n), scratch_{} { limit_ = n; }\n"
          "void After() { if (x) { y(); } }\n"
          "/* void Hidden() {} */\n"
          'const char* kText = "void InText() {}";\n'
          "template <typename T>\nT Twice(T v) { return v + v; }\n"
          "bool operator==(const A& a, const A& b) { return a.x == b.x; }\n",
      "src/report/b.cpp": "void After() {}\nint Twice(int v) { return v; }\nvoid Hidden() {}\n"
                          "void InText() {}\nbool operator==(const A&, const A&) { return false; }\n"},
     ["After", "Twice", "operator=="]),
    ("functions declared only are not definitions",
     {"src/driver/a.h": "void ScanBuses();\n", "src/report/b.cpp": "void ScanBuses() {}\n"},
     []),
]


def problems_of(files):
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        for name, text in {**SEAM, **files}.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return distinct_names.clashes(root)


def main():
    failed = 0
    for title, files, expected in CASES:
        problems = problems_of(files)
        reported = sorted(problem.split(" is defined in ")[0] for problem in problems)
        if reported != sorted(expected):
            failed += 1
            print(f"FAIL {title}: expected {sorted(expected)}, got:")
            for problem in problems:
                print(f"  {problem}")
    # A file outside every room is a fault of the list, not silently skipped.
    problems = problems_of({"src/newroom/a.cpp": "void Only() {}\n"})
    if problems != ["src/newroom/a.cpp: in no room of the list"]:
        failed += 1
        print(f"FAIL a file in no room: got {problems}")
    total = len(CASES) + 1
    print(f"{total - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
