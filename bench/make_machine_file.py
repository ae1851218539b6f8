#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Write a machine file of a fully populated PCI hierarchy, for the benchmark.

Every bus from 0 to LASTBUS holds 32 devices of 8 functions each, and every
function says it belongs to a multi-function device (Header Type 80h), so a
scan has to try and list all of them. Each function is written the way
`lspci -xxx` (256 bytes) or `lspci -xxxx` (4096 bytes) prints it: a device
header line, then data lines of sixteen bytes. A `bios lastbus=` statement
makes the BIOS report the last bus, so the whole hierarchy is scanned.

The contents are made up but plausible and varied: real-looking vendor and
device IDs (some in the vendor name table, some not), a spread of class
codes, memory, I/O and 64-bit prefetchable base addresses, subsystem IDs,
interrupt lines and pins, occasional Status error bits, and a short
capability list (power management, MSI, PCI Express); in a 4096-byte space
an extended list as well (AER with errors now and then, a serial number,
ACS or ARI, LTR, L1 PM substates, a vendor-specific capability). The output
is the same for the same arguments.

usage: make_machine_file.py OUTPUT LASTBUS [CONFIG-BYTES]
"""

import sys

# (base class, sub-class, programming interface, name lspci prints)
CLASSES = [
    (0x02, 0x00, 0x00, "Ethernet controller"),
    (0x01, 0x06, 0x01, "SATA controller"),
    (0x01, 0x08, 0x02, "Non-Volatile memory controller"),
    (0x03, 0x00, 0x00, "VGA compatible controller"),
    (0x04, 0x03, 0x00, "Audio device"),
    (0x0C, 0x03, 0x30, "USB controller"),
    (0x0C, 0x03, 0x20, "USB controller"),
    (0x0C, 0x05, 0x00, "SMBus"),
    (0x08, 0x80, 0x00, "System peripheral"),
    (0x11, 0x80, 0x00, "Signal processing controller"),
    (0x07, 0x80, 0x00, "Communication controller"),
    (0x0C, 0x80, 0x00, "Serial bus controller"),
    (0x02, 0x80, 0x00, "Network controller"),
    (0x05, 0x00, 0x00, "RAM memory"),
    (0x01, 0x07, 0x00, "Serial Attached SCSI controller"),
    (0x12, 0x00, 0x00, "Processing accelerators"),
]

# Vendors: most are in the vendor name table, a few are not.
VENDORS = [0x8086, 0x1022, 0x10DE, 0x10EC, 0x14E4, 0x1B21, 0x1002, 0x15AD,
           0x1106, 0x11AB, 0x1000, 0x144D, 0x1AF4, 0x1D0F, 0x1C5C, 0x19A2]
SUBSYSTEM_VENDORS = [0x1043, 0x1028, 0x17AA, 0x103C, 0x1462, 0x1458, 0x0000,
                     0x15D9]
COMMANDS = [0x0006, 0x0007, 0x0406, 0x0146, 0x0002, 0x0156]
STATUS_ERRORS = [0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0100]

HOST_BRIDGE = (0x06, 0x00, 0x00, "Host bridge")
ISA_BRIDGE = (0x06, 0x01, 0x00, "ISA bridge")


def mix(value):
    """A 32-bit hash, so each function gets its own but repeatable values."""
    value = (value * 0x9E3779B1 + 0x7F4A7C15) & 0xFFFFFFFF
    value ^= value >> 15
    value = (value * 0x85EBCA77) & 0xFFFFFFFF
    value ^= value >> 13
    return value


def put16(space, offset, value):
    space[offset:offset + 2] = value.to_bytes(2, "little")


def put32(space, offset, value):
    space[offset:offset + 4] = value.to_bytes(4, "little")


def function_class(bus, device, function, h):
    if (bus, device, function) == (0, 0, 0):
        return HOST_BRIDGE
    if (bus, device, function) == (0, 0x1F, 0):
        return ISA_BRIDGE
    return CLASSES[h % len(CLASSES)]


def put_base_addresses(space, index, h):
    """Memory, I/O and 64-bit prefetchable BARs at addresses unique to the function."""
    put32(space, 0x10, 0x80000000 + index * 0x8000)     # 32-bit memory
    kind = (h >> 8) % 3
    if kind == 0:
        put32(space, 0x14, 0x2000 + (index % 0x700) * 0x20 | 0x1)   # I/O
    elif kind == 1:
        address = 0x4000000000 + index * 0x100000           # 64-bit prefetchable
        put32(space, 0x18, (address & 0xFFFFFFFF) | 0xC)
        put32(space, 0x1C, address >> 32)


def put_capabilities(space):
    """Power management at 40h, MSI at 50h, PCI Express endpoint at 70h."""
    space[0x34] = 0x40
    space[0x40:0x48] = bytes([0x01, 0x50, 0x03, 0xC8, 0x08, 0x00, 0x00, 0x00])
    space[0x50:0x54] = bytes([0x05, 0x70, 0x80, 0x00])
    space[0x70:0x74] = bytes([0x10, 0x00, 0x02, 0x00])
    put32(space, 0x74, 0x00008FC0)        # Device Capabilities
    put32(space, 0x7C, 0x00433C12)        # Link Capabilities


def put_extended_capabilities(space, h):
    """From 100h: AER, a serial number, ACS or ARI, LTR, L1 PM substates and
    a vendor-specific capability, each pointing to the next."""
    put32(space, 0x100, 0x14010001)                    # AER v1, next 140h
    if h % 16 == 0:
        put32(space, 0x104, 0x00104000)                # completion timeout, unsupported request
        put32(space, 0x110, 0x00000041)                # receiver error, bad TLP
    put32(space, 0x140, 0x15010003)                    # serial number, next 150h
    put32(space, 0x144, mix(h))
    put32(space, 0x148, 0x001B2100 | (h & 0xFF))
    if h & 1:
        put32(space, 0x150, 0x1601000D)                # ACS, next 160h
        put32(space, 0x154, 0x0005001F)
    else:
        put32(space, 0x150, 0x1601000E)                # ARI, next 160h
        put32(space, 0x154, 0x00000100)
    put32(space, 0x160, 0x17010018)                    # LTR, next 170h
    put32(space, 0x164, 0x10031003)
    put32(space, 0x170, 0x1801001E)                    # L1 PM substates, next 180h
    put32(space, 0x174, 0x0028281F)
    put32(space, 0x178, 0x0000000A)
    put32(space, 0x180, 0x0001000B)                    # vendor specific, the last
    put32(space, 0x184, 0x01010001)


def config_space(bus, device, function, size):
    index = (bus << 8) | (device << 3) | function
    h = mix(index)
    h2 = mix(h)
    base, sub, progif, name = function_class(bus, device, function, h)
    vendor = 0x8086 if base == 0x06 else VENDORS[(h >> 4) % len(VENDORS)]
    device_id = 0x1000 + (h2 & 0xEFFF)
    revision = (h2 >> 16) & 0x3F

    space = bytearray(size)
    put16(space, 0x00, vendor)
    put16(space, 0x02, device_id)
    put16(space, 0x04, COMMANDS[(h >> 12) % len(COMMANDS)])
    status = 0x0010 | (0x0200 if h2 & 0x100 else 0x0000)
    if (h2 >> 24) % 64 == 0:
        status |= STATUS_ERRORS[(h2 >> 20) % len(STATUS_ERRORS)]
    put16(space, 0x06, status)
    space[0x08:0x0C] = bytes([revision, progif, sub, base])
    space[0x0C] = 0x10 if h & 0x10000 else 0x00   # cache line size
    space[0x0E] = 0x80                            # multi-function, type 0
    put_base_addresses(space, index, h)
    sub_vendor = SUBSYSTEM_VENDORS[(h >> 17) % len(SUBSYSTEM_VENDORS)]
    put16(space, 0x2C, sub_vendor)
    put16(space, 0x2E, 0 if sub_vendor == 0 else (h2 >> 4) & 0xFFFF)
    pin = (h >> 20) % 5
    space[0x3C] = 0xFF if pin == 0 else (0x0A, 0x0B, 0x05, 0x10, 0x11)[(h >> 23) % 5]
    space[0x3D] = pin
    put_capabilities(space)
    if size > 0x100:
        put_extended_capabilities(space, h)
    for offset in range(0xC0, 0x100, 4):          # some device-specific registers
        put32(space, offset, mix(h2 + offset) if (h2 >> offset % 32) & 1 else 0)
    header = "%02x:%02x.%d %s: Device %04x:%04x (rev %02x)" % (
        bus, device, function, name, vendor, device_id, revision)
    return header, space


def data_lines(space):
    for offset in range(0, len(space), 16):
        row = space[offset:offset + 16]
        yield "%02x: %s" % (offset, row.hex(" "))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip().splitlines()[-1])
    output, last_bus = sys.argv[1], int(sys.argv[2])
    size = int(sys.argv[3]) if len(sys.argv) == 4 else 256
    if not 0 <= last_bus <= 255 or size not in (256, 4096):
        sys.exit("LASTBUS must be 0-255 and CONFIG-BYTES 256 or 4096")
    with open(output, "w", encoding="ascii", newline="\n") as out:
        out.write("# %d buses, 32 devices of 8 functions each, %d bytes each\n"
                  % (last_bus + 1, size))
        out.write("bios lastbus=%d\n" % last_bus)
        for bus in range(last_bus + 1):
            for device in range(32):
                for function in range(8):
                    header, space = config_space(bus, device, function, size)
                    out.write(header + "\n")
                    out.write("\n".join(data_lines(space)))
                    out.write("\n\n")


if __name__ == "__main__":
    main()
