#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Write a machine file of 65,536 functions whose capability lists are real.

The 256 configuration bytes of every function of the given lspci dumps that
has a capability list (Status bit 4) and all 256 bytes are taken in turn,
each as it stands but for Header Type bit 7, set so that a scan tries and
lists all 8 functions of all 32 slots of buses 0 to 255. A `bios
lastbus=255` statement makes the BIOS report the last bus.

usage: make_capability_machine.py OUTPUT DUMP...
"""
import re
import sys

HEADER = re.compile(r"^(?:[0-9a-f]{4}:)?[0-9a-f]{2}:[0-9a-f]{2}\.[0-7] ")
DATA = re.compile(r"^([0-9a-f]{2,3}): ((?:[0-9a-f]{2} ?)+)$")


def functions_of(path):
    found = []
    current = None
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        if HEADER.match(line):
            current = bytearray(256)
            given = set()
            found.append((current, given))
            continue
        match = DATA.match(line)
        if match and current is not None:
            offset = int(match[1], 16)
            for i, byte in enumerate(match[2].split()):
                if offset + i < 256:
                    current[offset + i] = int(byte, 16)
                    given.add(offset + i)
    return [bytes(space) for space, given in found
            if len(given) == 256 and space[6] & 0x10]


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    spaces = []
    for path in argv[2:]:
        spaces += functions_of(path)
    if not spaces:
        print("make_capability_machine: no function with a capability list", file=sys.stderr)
        return 1
    with open(argv[1], "w") as out:
        out.write("bios lastbus=255\n")
        index = 0
        for bus in range(256):
            for device in range(32):
                for function in range(8):
                    space = bytearray(spaces[index % len(spaces)])
                    index += 1
                    space[0x0E] |= 0x80
                    out.write("%02x:%02x.%x function\n" % (bus, device, function))
                    for row in range(0, 256, 16):
                        out.write("%02x: %s\n" % (row, " ".join("%02x" % b for b in space[row:row + 16])))
    print("%d functions from %d spaces" % (index, len(spaces)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
