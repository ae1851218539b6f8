#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Runs BUSROLL.COM in Bochs on Bochs' own BIOS and checks it.

A second PCI BIOS beside QEMU's SeaBIOS: Bochs' rombios (BIOS-bochs-latest,
and BIOS-bochs-legacy without its 32-bit set-up code), its chipsets and its
PCI devices. Each case boots one machine once from the DOS stand-in's disk,
with every output on port E9h (Bochs' E9h hack), and runs in that boot:

    BUSDUMP.COM                    the machine file before any write
    BUSROLL.COM with each read option (none, -v, -b, -r, -e)
    BUSROLL.COM -c, BUSDUMP.COM    and so on for each write option
    the routing probe              where B10Eh puts the routing table

Then busroll-sim replays the machine file printed last before each
BUSROLL.COM run (with -e after a write, since that file was read after the
writes) and must print the same bytes and end with the same exit status.
Bochs has no trace of configuration writes; what the writes did shows in
the machine files before and after them instead: the Status halves keep
their read-only bits and lose the error bits that were set.

Two faults of Bochs itself are expected and named (KNOWN_FAULTS): the test
fails when one of them is gone, so that the expectation is brought up to
date.

Usage: bochs_runner.py --list
       bochs_runner.py --case MACHINE --stand-in BIN --busroll COM --tool COM
                       --probe COM --sim BUSROLL-SIM --work DIR
Exit status 77 (a skip for CTest) only when bochs is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

from qemu_runner import (ACTIONS, BANNER_TITLE, CHANNEL_STATUS, DOS_622, SKIP, TABLE_NOT_USABLE,
                         Failure, demultiplex, disk_image, expect_same, machine_file_functions,
                         read_file, report_case, routing_probe, routing_line, run_sim)

BOCHS = "bochs"
BOOT_TIMEOUT = 120

# The disk's geometry: Bochs takes a flat image of whole cylinders.
HEADS, SECTORS_PER_TRACK = 16, 63
CYLINDER = HEADS * SECTORS_PER_TRACK * 512

# Bochs finds its BIOS images under $BXSHARE (Debian: bochsbios), and the
# VGA BIOS images of the vgabios package beside it.
LATEST = "$BXSHARE/BIOS-bochs-latest"
LEGACY = "$BXSHARE/BIOS-bochs-legacy"
VGA_BIOS = "$BXSHARE/VGABIOS-lgpl-latest"
CIRRUS_BIOS = "$BXSHARE/../vgabios/vgabios.cirrus.bin"
BANSHEE_BIOS = "$BXSHARE/../vgabios/vgabios.banshee.bin"

# Option lines of the devices; the slots name them in the pci line.
DEVICES = {
    "ne2k": "ne2k: enabled=1, type=pci, mac=b0:c4:20:00:00:01, ethmod=null",
    "e1000": "e1000: enabled=1, mac=b0:c4:20:00:00:02, ethmod=null",
    "es1370": "es1370: enabled=1",
    "usb_uhci": "usb_uhci: enabled=1",
    "usb_ohci": "usb_ohci: enabled=1",
    "usb_ehci": "usb_ehci: enabled=1",
    "usb_xhci": "usb_xhci: enabled=1",
    "voodoo": "voodoo: enabled=1, model=voodoo2",
    "banshee": "voodoo: enabled=1, model=banshee",
}

# Each machine: BIOS image, chipset, the devices in PCI slots 1 to 5 (None:
# empty; on the i440BX slot 5 is the AGP slot, behind the AGP bridge on bus
# 1), devices without a slot (the PIIX3's UHCI function), the VGA and its BIOS.
MACHINES = {
    "i440fx": {"bios": LATEST, "chipset": "i440fx",
               "slots": ["pcivga", "ne2k", "e1000", "es1370", "usb_ohci"],
               "others": ["usb_uhci"], "vga": "vbe", "vga_bios": VGA_BIOS},
    "i430fx": {"bios": LATEST, "chipset": "i430fx",
               "slots": ["cirrus", "usb_ehci", "usb_xhci", "voodoo", None],
               "others": [], "vga": "cirrus", "vga_bios": CIRRUS_BIOS},
    "i440bx": {"bios": LATEST, "chipset": "i440bx", "advopts": "noagp",
               "slots": ["pcivga", "e1000", "usb_ohci", "usb_xhci", "ne2k"],
               "others": ["usb_uhci"], "vga": "vbe", "vga_bios": VGA_BIOS},
    "i440bx-agp": {"bios": LATEST, "chipset": "i440bx",
                   "slots": ["ne2k", "es1370", "usb_ehci", None, "banshee"],
                   "others": [], "vga": "voodoo", "vga_bios": BANSHEE_BIOS},
    "i440fx-legacy": {"bios": LEGACY, "chipset": "i440fx",
                      "slots": ["pcivga", "ne2k", None, None, None],
                      "others": [], "vga": "vbe", "vga_bios": VGA_BIOS},
}

# -d without BUSROLL.IDS on the stand-in's disk, so busroll-sim gets none either.
READ_RUNS = [[], ["-v"], ["-b"], ["-r"], ["-e"], ["-d"]]
WRITE_RUNS = [["-c"], ["-p"], ["-n"], ["-s"], ["-w"]]

# Status-register bits that a write of 1 clears (the error bits).
STATUS_ERROR_BITS = 0xF900
DEVSEL_TIMING = 0x0600


def status_after_write(machine, function, status):
    """What the Status register of a function must read after a write of
    the value it read: the error bits that were set are cleared, the rest
    stays. Bochs' i440FX host bridge clears DEVSEL timing too (a fault of
    Bochs, KNOWN_FAULTS["i440fx-status-write"])."""
    after = status & ~STATUS_ERROR_BITS
    if MACHINES[machine]["chipset"] == "i440fx" and function == (0, 0, 0):
        after &= ~DEVSEL_TIMING
    return after


KNOWN_FAULTS = {
    "i440fx-status-write":
        "a write of the Status register of Bochs' i440FX host bridge (00:00.0) clears "
        "DEVSEL timing (bits 10..9), which is read-only",
    "routing-table-address":
        "GET_IRQ_ROUTING_OPTIONS (B10Eh) answers success and the size of the table, but "
        "reads the data buffer's far pointer two bytes too far on (offset from ES:DI+4, "
        "segment from ES:DI+6: the buffer's segment and the word after the descriptor) "
        "and copies the table there, leaving the buffer as it was; so BUSDUMP.COM reads "
        "back its own zeros and -r shows the table-not-usable text",
}


# ---------------------------------------------------------------- Bochs

def bochsrc(machine, disk, cylinders):
    board = MACHINES[machine]
    slots = ", ".join("slot%d=%s" % (n, "voodoo" if device == "banshee" else device)
                      for n, device in enumerate(board["slots"], 1) if device)
    devices = [device for device in board["slots"] + board["others"] if device in DEVICES]
    lines = [
        "megs: 32",
        "romimage: file=" + board["bios"],
        "vgaromimage: file=" + board["vga_bios"],
        "vga: extension=" + board["vga"],
        # Debian's Bochs has no "nogui" display: SDL2 with the dummy video
        # driver shows nothing.
        "display_library: sdl2",
        "ata0-master: type=disk, path=%s, mode=flat, cylinders=%d, heads=%d, spt=%d" %
        (disk, cylinders, HEADS, SECTORS_PER_TRACK),
        "ata1: enabled=0",
        "boot: disk",
        "port_e9_hack: enabled=1",
        "sound: driver=dummy",
        "speaker: enabled=0",
        "mouse: enabled=0",
        "clock: sync=none, time0=946684800",
        "log: bochs.log",
        "panic: action=fatal",
        "pci: enabled=1, chipset=%s%s%s" % (board["chipset"], ", " + slots if slots else "",
                                            ", advopts=" + board["advopts"] if "advopts" in board else ""),
    ]
    lines += [DEVICES[device] for device in devices]
    return "\n".join(lines) + "\n"


def run_bochs(work, machine, image):
    """Boots the disk; returns the stand-in's channels {channel: bytes}."""
    shutil.rmtree(work, ignore_errors=True)  # no file of an earlier run stays
    os.makedirs(work)
    cylinders = -(-len(image) // CYLINDER)
    disk = os.path.join(work, "disk.img")
    with open(disk, "wb") as f:
        f.write(image.ljust(cylinders * CYLINDER, b"\0"))
    with open(os.path.join(work, "bochsrc"), "w") as f:
        f.write(bochsrc(machine, "disk.img", cylinders))
    # Its debugger stops before the first instruction; this file lets it go.
    with open(os.path.join(work, "debugger.rc"), "w") as f:
        f.write("continue\n")
    stdout = os.path.join(work, "bochs.out")
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy")
    command = [BOCHS, "-q", "-unlock", "-f", "bochsrc", "-rc", "debugger.rc"]
    with open(stdout, "wb") as out, open(os.path.join(work, "bochs.err"), "wb") as err:
        try:
            subprocess.run(command, cwd=work, env=environment, stdin=subprocess.DEVNULL,
                           stdout=out, stderr=err, timeout=BOOT_TIMEOUT)
        except subprocess.TimeoutExpired:
            pass
    # Bochs may crash while it exits after the shutdown port: the run is
    # judged by what the stand-in reported, not by Bochs' exit status.
    channels = demultiplex(read_file(stdout))
    for channel, data in channels.items():
        name = "status.out" if channel == CHANNEL_STATUS else "program%d.out" % channel
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    status = channels.get(CHANNEL_STATUS, b"").decode("ascii", "replace")
    if "done" not in status:
        log = os.path.join(work, "bochs.log")
        tail = open(log, errors="replace").read()[-3000:] if os.path.exists(log) else ""
        raise Failure("the stand-in did not finish under Bochs (limit %d s); status: %r\n%s" %
                      (BOOT_TIMEOUT, status, tail))
    return channels


# ---------------------------------------------------------------- checks

def programs_of_boot(tool, busroll, probe):
    """[(program, words, role)] in boot order; role: "dump", "read",
    "write" or "probe". The probe comes last: Bochs' BIOS writes the table
    into low memory."""
    programs = [(tool, [], "dump")]
    programs += [(busroll, words, "read") for words in READ_RUNS]
    for words in WRITE_RUNS:
        programs += [(busroll, words, "write"), (tool, [], "dump")]
    return programs + [(probe, [], "probe")]


def check_status_writes(machine, option, before, after):
    """The Status half of every function after a write option's run, from
    the machine files around it; the Command half as the option makes it
    where the bit sticks (a read-only Command bit keeps its value)."""
    problems = []
    old, new = machine_file_functions(before), machine_file_functions(after)
    if set(old) != set(new):
        return ["functions %s before %s, %s after" % (sorted(old), option, sorted(new))]
    for function in sorted(old):
        where = "%02x:%02x.%x" % function
        want_status = status_after_write(machine, function, old[function] >> 16)
        if new[function] >> 16 != want_status:
            problems.append("%s: Status %04X after %s, was %04X, expected %04X" %
                            (where, new[function] >> 16, option, old[function] >> 16, want_status))
        wanted = ACTIONS[option](old[function]) & 0xFFFF
        changed = (old[function] ^ new[function]) & 0xFFFF
        if changed & ~(wanted ^ old[function]) & 0xFFFF:
            problems.append("%s: Command %04X after %s, was %04X: bits changed that %s leaves" %
                            (where, new[function] & 0xFFFF, option, old[function] & 0xFFFF, option))
    return problems


def check_devsel_fault(machine, dumps):
    """The i440FX host bridge's DEVSEL timing, set before the first write,
    is gone after it (KNOWN_FAULTS["i440fx-status-write"])."""
    if MACHINES[machine]["chipset"] != "i440fx":
        return []
    before = machine_file_functions(dumps[0]).get((0, 0, 0), 0) >> 16
    after = machine_file_functions(dumps[1]).get((0, 0, 0), 0) >> 16
    if not before & DEVSEL_TIMING or after & DEVSEL_TIMING:
        return ["known fault gone? %s: 00:00.0 Status %04X before -c, %04X after" %
                (KNOWN_FAULTS["i440fx-status-write"], before, after)]
    return []


def check_routing_fault(machine_file, output, probe_output):
    """B10Eh said success and the size, but the entries that BUSDUMP.COM
    read from its buffer are the zeros it put there, -r shows the
    table-not-usable text, and the probe finds the table at NNNN:SSSS (NNNN
    the word after its descriptor, SSSS its buffer's segment) with its
    buffer untouched (KNOWN_FAULTS["routing-table-address"])."""
    text = machine_file.decode("latin-1")
    entries = [line for line in text.splitlines() if line.startswith("routing entry=")]
    answer = [line for line in text.splitlines() if line.startswith("routing first=")]
    summary = answer[0] if answer else "no routing line"
    _, needed = routing_line(machine_file)
    probe = routing_probe(probe_output)
    fault = (answer and " second=ok" in answer[0] and entries and
             all(line == "routing entry=" + ",".join(["00"] * 16) for line in entries) and
             (probe["answer"], probe["carry"], probe["size"]) == (0, 0, needed) and
             probe["table"] == probe["next"] * 16 + probe["segment"] and probe["intact"])
    if not fault or not output.endswith(TABLE_NOT_USABLE):
        return ["known fault gone? %s: %s, %d entries; probe %r; -r ends %r" %
                (KNOWN_FAULTS["routing-table-address"], summary, len(entries), probe,
                 output[-80:])]
    return []


def table_run(args, machine):
    """One boot of every run; each BUSROLL.COM output against busroll-sim
    on the machine file that fits it, each write against the files around it."""
    busroll, tool = read_file(args.busroll), read_file(args.tool)
    programs = programs_of_boot(tool, busroll, read_file(args.probe))
    image = disk_image(read_file(args.stand_in), [(data, words) for data, words, _ in programs],
                       DOS_622, hold=False, port_e9=True)
    channels = run_bochs(args.work, machine, image)
    status = channels[CHANNEL_STATUS].decode("ascii", "replace")
    endings = {}
    for number in range(1, len(programs) + 1):
        ending = re.search(r"program=%d status=(\d+) via=4c\n" % number, status)
        if not ending:
            raise Failure("program %d did not end through AH = 4Ch:\n%s" % (number, status))
        endings[number] = int(ending.group(1))
    dumps = {}
    for number, (_, _, role) in enumerate(programs, 1):
        if role == "dump":
            if endings[number] != 0:
                raise Failure("BUSDUMP.COM (program %d) ended with %d" % (number, endings[number]))
            dumps[number] = os.path.join(args.work, "machine-%d.txt" % number)
            with open(dumps[number], "wb") as f:
                f.write(channels.get(number, b""))
    problems = []
    for number, (_, words, role) in enumerate(programs, 1):
        if role in ("dump", "probe"):
            continue
        output = channels.get(number, b"")
        if role == "write":
            # Replayed on the file printed right after the writes.
            machine_file, sim_words = dumps[number + 1], ["-e"]
            earlier = max(n for n in dumps if n < number)
            problems += check_status_writes(machine, words[0], read_file(dumps[earlier]),
                                            read_file(machine_file))
        else:
            machine_file = dumps[max(n for n in dumps if n < number)]
            sim_words = words
        no_ids = os.path.join(args.work, "no-such.ids") if words == ["-d"] else None
        sim_output, sim_status = run_sim(args.sim, machine_file, sim_words, no_ids)
        try:
            expect_same("BUSROLL.COM " + " ".join(words), output,
                        "busroll-sim %s %s" % (os.path.basename(machine_file), " ".join(sim_words)),
                        sim_output)
        except Failure as failure:
            problems.append(str(failure))
        if sim_status != endings[number]:
            problems.append("BUSROLL.COM %s: exit status %d, busroll-sim %d" %
                            (" ".join(words), endings[number], sim_status))
        if words == ["-r"]:
            problems += check_routing_fault(read_file(machine_file), output,
                                            channels.get(len(programs), b""))
    ordered = [read_file(dumps[n]) for n in sorted(dumps)]
    problems += check_devsel_fault(machine, ordered)
    if problems:
        raise Failure("\n".join(problems))


# ---------------------------------------------------------------- self-test

def machine_file(functions, routing=b"routing first=0x89 needed=16 second=ok filled=16\n",
                 entries=(b"00",) * 16):
    """A small machine file: {(bus, device, function): dword at 04h}, with a
    routing table of one entry."""
    text = b""
    for (bus, device, function), dword in sorted(functions.items()):
        data = bytes([0x86, 0x80, 0x37, 0x12]) + dword.to_bytes(4, "little") + bytes(8)
        text += b"%02x:%02x.%x 8086:1237\n00: %s\n\n" % (bus, device, function,
                                                          " ".join("%02x" % b for b in data).encode())
    return text + b"routing entry=" + b",".join(entries) + b"\n" + routing


PROBE_FAULT = b"probe answer=00 carry=0 size=0010 buffer=3001:0010 next=5000 table=53001 intact=1\r\n"
PROBE_RIGHT = b"probe answer=00 carry=0 size=0010 buffer=3001:0010 next=5000 table=30020 intact=0\r\n"
HOST, CARD = (0, 0, 0), (0, 3, 0)

# (what, check, whether it finds a problem): the checks of the table on
# machine files made for them, each once where it holds and once where it
# must fail.
SELF_TESTS = [
    ("-c clears a set error bit, keeps DEVSEL",
     lambda: check_status_writes("i430fx", "-c", machine_file({CARD: 0x82000007}),
                                 machine_file({CARD: 0x02000007})), False),
    ("-c loses a read-only Status bit (66 MHz capable)",
     lambda: check_status_writes("i430fx", "-c", machine_file({CARD: 0x02200007}),
                                 machine_file({CARD: 0x02000007})), True),
    ("-p sets Parity Error Response",
     lambda: check_status_writes("i430fx", "-p", machine_file({CARD: 0x02000007}),
                                 machine_file({CARD: 0x02000047})), False),
    ("-p where Parity Error Response is read-only",
     lambda: check_status_writes("i430fx", "-p", machine_file({CARD: 0x02000007}),
                                 machine_file({CARD: 0x02000007})), False),
    ("-p also changes Bus Master",
     lambda: check_status_writes("i430fx", "-p", machine_file({CARD: 0x02000007}),
                                 machine_file({CARD: 0x02000043})), True),
    ("i440FX host bridge loses DEVSEL on -c, as Bochs does",
     lambda: check_devsel_fault("i440fx", [machine_file({HOST: 0x02800006}),
                                           machine_file({HOST: 0x00800006})]), False),
    ("i440FX host bridge keeps DEVSEL: the fault is gone",
     lambda: check_devsel_fault("i440fx", [machine_file({HOST: 0x02800006}),
                                           machine_file({HOST: 0x02800006})]), True),
    ("B10Eh leaves the buffer, the probe finds the table beyond it",
     lambda: check_routing_fault(machine_file({HOST: 0}), b"..." + TABLE_NOT_USABLE,
                                 PROBE_FAULT), False),
    ("B10Eh fills the buffer: the fault is gone",
     lambda: check_routing_fault(machine_file({HOST: 0}, entries=(b"00", b"08") + (b"61",) * 14),
                                 b"..." + TABLE_NOT_USABLE, PROBE_RIGHT), True),
]


def self_test():
    """Each check of the table finds what it should, and only that."""
    failures = []
    for what, check, fails in SELF_TESTS:
        problems = check()
        if bool(problems) != fails:
            failures.append("%s: %s" % (what, problems or "no problem found"))
    if failures:
        raise Failure("\n".join(failures))


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("--case")
    parser.add_argument("--stand-in")
    parser.add_argument("--busroll")
    parser.add_argument("--tool")
    parser.add_argument("--probe")
    parser.add_argument("--sim", default="")
    parser.add_argument("--work")
    args = parser.parse_args()
    if args.list:
        print("\n".join(MACHINES))
        return 0
    if args.self_test:
        return report_case("self-test", self_test)
    if args.case not in MACHINES:
        print("unknown case %r" % args.case, file=sys.stderr)
        return 2
    if shutil.which(BOCHS) is None:
        print("SKIPPED: %s is not installed" % BOCHS)
        return SKIP
    args.work = os.path.join(args.work, args.case)
    return report_case(args.case, table_run, args, args.case)


if __name__ == "__main__":
    sys.exit(main())
