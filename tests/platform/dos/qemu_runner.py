#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Runs BUSROLL.COM in QEMU on SeaBIOS and checks it.

Each test case boots one virtual PC from a disk with the DOS stand-in and
runs, in one boot, BUSDUMP.COM (which prints the machine file of that PC
through the PCI BIOS), BUSROLL.COM with the case's options, and BUSDUMP.COM
again. Then:

- parity: busroll-sim replays the first machine file with the same options
  (for a write option the second file, with -e, since it was read after the
  writes) and must print the same bytes and end with the same exit status;
- QEMU's trace of configuration writes must show BUSROLL.COM's writes, and
  only those: the dword at 04h of every present function, changed as the
  option says, for the write options; none otherwise;
- for the "qmp" case of each machine, the listings are checked against
  QEMU's own view of its devices (QMP query-pci): IDs, interrupt lines, base
  addresses and bridge windows;
- on the machines with bridges, the tree listing's runs (TREE_RUNS) hang
  every function under the bridge that lspci -t shows on the machine file,
  and the "tree-qmp" case under the bridge that query-pci nests it in.

The PC-98 cases (pc98.MACHINE.RUN) run the same with the stand-in answering
as an NEC PC-98 (the word at F8E8:0000, INT 1Fh AX = CC0Eh) and check the
INT 1Fh calls as well (check_pc98_run); pc98.pc.r-second-fails and
pc98.pc.wrong-caller show that those checks fail when they should, and
pc.routing-probe shows where SeaBIOS puts the routing table (in the buffer;
bochs_runner.py shows where Bochs' BIOS does).

Usage: qemu_runner.py --list
       qemu_runner.py --case [pc98.]MACHINE.RUN --stand-in BIN --busroll COM
                      --tool COM --pc98-caller COM --probe COM
                      --sim BUSROLL-SIM --ids BUSROLL.IDS --ids-program BUSROLL-IDS
                      --work DIR
Exit status 77 (a skip for CTest) only when qemu-system-i386 is missing.
"""

import argparse
import difflib
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "programs"))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tree_oracle  # noqa: E402

QEMU = "qemu-system-i386"
SKIP = 77
# A boot takes seconds; the limit is for a slow, busy machine (the PC-98
# cases log every instruction block).
BOOT_TIMEOUT = 180

# Every machine starts from -nodefaults (no default NIC, so no network boot
# ROM, no floppy or CD-ROM) and has the standard VGA; network cards get an
# empty romfile for the same reason.
MACHINES = {
    "pc": ["-M", "pc", "-device", "VGA"],
    "q35": ["-M", "q35", "-device", "VGA"],
    # A PCI-to-PCI bridge with a network card behind it: the last bus is 1.
    "pc-bridge": ["-M", "pc", "-device", "VGA",
                  "-device", "pci-bridge,id=bridge1,chassis_nr=1,addr=5",
                  "-device", "e1000,bus=bridge1,addr=3,romfile=",
                  "-device", "rtl8139,bus=bridge1,addr=7,romfile="],
    # PCI Express root ports with an xHCI and an AHCI controller behind them.
    "q35-root-ports": ["-M", "q35", "-device", "VGA",
                       "-device", "pcie-root-port,id=port1,chassis=1,addr=4",
                       "-device", "qemu-xhci,bus=port1",
                       "-device", "pcie-root-port,id=port2,chassis=2,addr=5",
                       "-device", "ahci,bus=port2"],
    # One multi-function device: an EHCI controller with its three UHCI
    # companions in functions 0 to 2 and 7 of slot 7.
    "pc-multifunction": ["-M", "pc", "-device", "VGA",
                         "-device", "ich9-usb-ehci1,id=ehci,addr=7.7,multifunction=on",
                         "-device", "ich9-usb-uhci1,masterbus=ehci.0,firstport=0,addr=7.0,multifunction=on",
                         "-device", "ich9-usb-uhci2,masterbus=ehci.0,firstport=2,addr=7.1",
                         "-device", "ich9-usb-uhci3,masterbus=ehci.0,firstport=4,addr=7.2"],
    "pc-usb": ["-M", "pc", "-device", "VGA",
               "-device", "piix3-usb-uhci", "-device", "usb-ehci", "-device", "qemu-xhci"],
    "pc-storage": ["-M", "pc", "-device", "VGA",
                   "-device", "ahci", "-device", "lsi53c895a", "-device", "megasas"],
    "pc-net-audio": ["-M", "pc", "-device", "VGA",
                     "-device", "e1000,romfile=", "-device", "rtl8139,romfile=",
                     "-device", "AC97", "-device", "intel-hda", "-device", "hda-duplex"],
    "q35-net-audio": ["-M", "q35", "-device", "VGA",
                      "-device", "e1000e,romfile=", "-device", "ich9-intel-hda",
                      "-device", "hda-output", "-device", "ich9-usb-uhci1"],
    "pc-second-vga": ["-M", "pc", "-device", "VGA", "-device", "secondary-vga"],
}

# Machines of the DOS suite only (not of the Linux guest's, whose drivers
# would change these functions' registers before the comparison): PCI
# Express functions with capability lists, an e1000e, an NVMe controller (on
# a null drive), a root port with a virtio network card (MSI-X) behind it,
# and the AHCI controller's MSI.
EXPRESS_MACHINES = {
    "q35-express": ["-M", "q35", "-device", "VGA",
                    "-device", "e1000e,romfile=",
                    "-blockdev", "driver=null-co,node-name=nvme-drive",
                    "-device", "nvme,serial=busroll,drive=nvme-drive",
                    "-device", "pcie-root-port,id=port1,chassis=1,addr=6",
                    "-device", "virtio-net-pci,bus=port1,romfile=",
                    "-device", "ahci,addr=7"],
    # PCI Express functions with extended capabilities, read through the MCFG
    # that SeaBIOS publishes: root ports with AER and ACS, an e1000e with AER
    # and a serial number, an NVMe controller with ARI and SR-IOV, a switch's
    # ports with AER and an e1000e behind them (QEMU 7.2 has no igb).
    "q35-extended": ["-M", "q35", "-device", "VGA",
                     "-device", "pcie-root-port,id=port1,chassis=1,addr=4",
                     "-device", "e1000e,bus=port1,romfile=",
                     "-device", "pcie-root-port,id=port2,chassis=2,addr=5",
                     "-device", "nvme-subsys,id=subsys0",
                     "-device", "nvme,bus=port2,serial=busroll,subsys=subsys0,sriov_max_vfs=2,"
                                "max_ioqpairs=6,msix_qsize=8,sriov_vq_flexible=4,sriov_vi_flexible=2",
                     "-device", "ioh3420,id=port3,chassis=3,addr=6",
                     "-device", "x3130-upstream,id=up,bus=port3",
                     "-device", "xio3130-downstream,id=down,bus=up,chassis=4",
                     "-device", "e1000e,bus=down,romfile="],
}

# For the tree listing only: a PCI Express switch behind a root port, with a
# network card on one downstream port and, on the other, a PCIe-to-PCI
# bridge with a card and a PCI-to-PCI bridge behind it, and a card behind
# that one: buses 0 to 6, five levels of bridges.
TREE_ONLY_MACHINES = {
    "q35-switch": ["-M", "q35", "-device", "VGA",
                   "-device", "pcie-root-port,id=port1,chassis=1,addr=4",
                   "-device", "x3130-upstream,id=up1,bus=port1",
                   "-device", "xio3130-downstream,id=down1,bus=up1,chassis=2,slot=1",
                   "-device", "xio3130-downstream,id=down2,bus=up1,chassis=3,slot=2",
                   "-device", "e1000e,bus=down1,romfile=",
                   "-device", "pcie-pci-bridge,id=pcibridge,bus=down2",
                   "-device", "rtl8139,bus=pcibridge,addr=3,romfile=",
                   "-device", "pci-bridge,id=bridge2,bus=pcibridge,addr=5,chassis_nr=4",
                   "-device", "e1000,bus=bridge2,addr=1,romfile="],
}
TREE_MACHINES = ("pc-bridge", "q35-root-ports", "q35-switch")

# DOS answers: get-version (major, minor) and get-true-version (major, minor).
DOS_622 = {"version": (6, 22), "true_version": (6, 22), "shift_jis": False}
DOS_NT = {"version": (5, 0), "true_version": (5, 50), "shift_jis": False}
DOS_622_SHIFT_JIS = {"version": (6, 22), "true_version": (6, 22), "shift_jis": True}
DOS_622_NO_MEMORY = {"version": (6, 22), "true_version": (6, 22), "shift_jis": False,
                     "no_memory": True}
DOS_1 = {"version": (1, 0), "true_version": None, "shift_jis": False}
# A true version whose minor BH holds 100: no DOS is known to give one, but
# the register can, and a capture keeps it.
DOS_7_100 = {"version": (7, 10), "true_version": (7, 100), "shift_jis": False}

WRITE_OPTIONS = {"-p", "-n", "-c", "-s", "-w"}

# Runs of every machine: options and DOS.
RUNS = {
    "plain": ([], DOS_622),
    "v": (["-v"], DOS_622),
    "b": (["-b"], DOS_622),
    "r": (["-r"], DOS_622),
    "c": (["-c"], DOS_622),
    "p": (["-p"], DOS_622),
    "n": (["-n"], DOS_622),
    "e": (["-e"], DOS_622),
    "s": (["-s"], DOS_622),
    "w": (["-w"], DOS_622),
    "x": (["-x"], DOS_622),
    "nt": ([], DOS_NT),
    "sjis": ([], DOS_622_SHIFT_JIS),
    # Allocate memory fails: no block for the routing table.
    "r-no-memory": (["-r"], DOS_622_NO_MEMORY),
}

# The identify listing with BUSROLL.IDS where the program looks for it:
# beside the program (A:\BIN\, its path from the environment block), in
# the current directory (A:\) only, and nowhere. A table of their own:
# RUNS is also the list of option sets of the Linux guest suite.
PROGRAM_IN_BIN = "A:\\BIN\\BUSROLL.COM"
IDS_RUNS = {
    "i": (["-i"], dict(DOS_622, ids="A:\\BIN\\BUSROLL.IDS")),
    "i-here": (["-i"], dict(DOS_622, ids="A:\\BUSROLL.IDS")),
    "i-absent": (["-i"], dict(DOS_622, ids=None)),
}

# The details listing with BUSROLL.IDS beside the program and without it;
# the stand-in reports BUSROLL.COM's configuration reads (check_config_reads).
DETAILS_RUNS = {
    "d": (["-d"], dict(DOS_622, ids="A:\\BIN\\BUSROLL.IDS", trace_reads=True)),
    "d-absent": (["-d"], dict(DOS_622, ids=None, trace_reads=True)),
    "i-reads": (["-i"], dict(DOS_622, ids="A:\\BIN\\BUSROLL.IDS", trace_reads=True)),
}

# The tree listing, with its names, on TREE_MACHINES; with an action too.
TREE_RUNS = {
    "t": (["-t"], dict(DOS_622, ids="A:\\BIN\\BUSROLL.IDS")),
    "p-t": (["-p", "-t"], dict(DOS_622, ids="A:\\BIN\\BUSROLL.IDS")),
}

# Runs of the pc machine only. The stand-in answers PCI_BIOS_PRESENT in
# front of SeaBIOS ("pci_bios": BX, major in BH; or "absent", carry set).
PC_RUNS = {
    "dos-7-100": ([], DOS_7_100),
    "bios-10": ([], dict(DOS_622, pci_bios=0x1000)),
    "no-bios": ([], dict(DOS_622, pci_bios="absent")),
    # An environment without strings, as the FreeDOS kernel gives a child
    # of a parent without one: BUSROLL.IDS still found beside the program.
    "i-no-strings": (["-i"], dict(DOS_622, ids="A:\\BIN\\BUSROLL.IDS", no_strings=True)),
    # BUSROLL.IDS made by busroll-ids from a newer pci.ids (REFRESHED_PCI_IDS).
    "i-refreshed": (["-i"], dict(DOS_622, ids="A:\\BIN\\BUSROLL.IDS", refreshed=True)),
}

# A pci.ids of a later date than the build's, naming the pc machine's
# functions its own way, for "i-refreshed".
REFRESHED_PCI_IDS = """#
#\tList of PCI ID's, a newer one
#
#\tVersion: 2099.12.31
#
1234  Bochs and QEMU
\t1111  Standard VGA, named in 2099
1af4  Red Hat, Inc.
8086  Intel Corporation
\t1237  440FX, named in 2099
\t\t1af4 1100  QEMU machine of 2099
\t7000  PIIX3 ISA bridge, named in 2099
"""
REFRESHED_LINES = (b" (pci.ids 2099.12.31)\r\n",
                   b" 1234:1111 Bochs and QEMU | Standard VGA, named in 2099\r\n",
                   b" 8086:1237 Intel Corporation | 440FX, named in 2099\r\n",
                   b"Subsystem  1AF4:1100 Red Hat, Inc. | QEMU machine of 2099\r\n")


def refreshed_ids(args):
    """BUSROLL.IDS of REFRESHED_PCI_IDS, made by busroll-ids in the work folder."""
    if not args.ids_program or not os.path.exists(args.ids_program):
        raise Failure("busroll-ids is not built (target busroll-ids)")
    os.makedirs(args.work, exist_ok=True)
    source = os.path.join(args.work, "newer.pci.ids")
    made = os.path.join(args.work, "BUSROLL.IDS")
    with open(source, "w") as f:
        f.write(REFRESHED_PCI_IDS)
    done = subprocess.run([args.ids_program, source, "-o", made], capture_output=True, timeout=60)
    if done.returncode != 0 or done.stderr:
        raise Failure("busroll-ids %s: %d %r" % (source, done.returncode, done.stderr))
    return made

# The PC-98 runs: every option set with the lead-byte table empty and with
# Shift-JIS, on these machines (pc-bridge: a PCI-to-PCI bridge).
PC98_MACHINES = ("pc", "q35", "pc-bridge")
PC98_RUNS = {}
for _run, (_words, _dos) in list(RUNS.items()) + [("d", (["-d"], dict(DOS_622, ids=None)))]:
    if _run not in ("nt", "sjis"):
        PC98_RUNS[_run] = (_words, dict(_dos, shift_jis=False))
        PC98_RUNS[_run + "-dbcs"] = (_words, dict(_dos, shift_jis=True))

BANNER_TITLE = b"PCI device list [ Busroll ] Version 1.48"
REFUSAL = (BANNER_TITLE + b"\r\nIllegal MS-DOS version.\r\n"
           b"This program cannot run on Windows NT/2000/XP command prompt.\r\n")


class Failure(Exception):
    pass


# ---------------------------------------------------------------- the disk

STAND_IN_MAGIC = b"BRP1"
PARAMETER_SECTORS = 8
PROGRAMS_OFFSET = 16
PROGRAM_SLOT = 136
MAX_PROGRAMS = (PARAMETER_SECTORS * 512 - PROGRAMS_OFFSET) // PROGRAM_SLOT
FLAG_TRUE_VERSION = 1
FLAG_SHIFT_JIS = 2
FLAG_HOLD = 4
FLAG_NO_MEMORY = 8
FLAG_PORT_E9 = 16
FLAG_PC98 = 32
FLAG_BIOS_VERSION = 64
FLAG_NO_PCI_BIOS = 128
SLOT_FAIL_SECOND_1F = 1  # a program's flag: its second INT 1Fh call fails
SLOT_TRACE_CONFIG = 2  # a program's flag: its configuration reads are reported
SLOT_NO_STRINGS = 4      # its environment block holds no strings, only their end
SLOT_SMALL_BLOCK = 8     # its memory block is as many KB as the slot says
FILE_TABLE_MAGIC = b"BRF1"
FILE_ENTRIES = 72
FILE_ENTRY = 32
MAX_FILES = (512 - FILE_ENTRIES) // FILE_ENTRY
FILE_DIRECTORY = 1
FREE_MEMORY_PATTERN = b"\xf6"  # FILL_PATTERN of the stand-in


def command_tail(words):
    """Offsets 80h..FFh of the prefix as DOS fills them from the words."""
    text = (" " + " ".join(words)).encode("ascii") if words else b""
    text = text[:126]
    return (bytes([len(text)]) + text + b"\r").ljust(128, b"\0")


def file_table(program_path, files, lba):
    """The file table sector and the files' sectors from LBA on. files:
    (DOS path, bytes, or None for a directory of that name) each."""
    if len(files) > MAX_FILES:
        raise ValueError("the stand-in holds %d files at most" % MAX_FILES)
    table = bytearray(512)
    table[0:4] = FILE_TABLE_MAGIC
    table[4] = len(files)
    table[8:8 + 64] = program_path.encode("ascii").ljust(64, b"\0")[:64]
    body = b""
    for index, (path, data) in enumerate(files):
        entry = FILE_ENTRIES + FILE_ENTRY * index
        table[entry:entry + 20] = path.upper().encode("ascii").ljust(20, b"\0")[:20]
        if data is None:
            table[entry + 28] = FILE_DIRECTORY
            continue
        sectors = (len(data) + 511) // 512
        struct.pack_into("<II", table, entry + 20, lba, len(data))
        body += data.ljust(sectors * 512, b"\0")
        lba += sectors
    return bytes(table), body


def disk_image(stand_in, programs, dos, hold, port_e9=False, pc98=False, files=(),
               program_path="A:\\BUSROLL.COM"):
    """The stand-in, its parameter sectors and the programs' sectors.
    programs: (bytes, words), (bytes, words, slot flags) or (bytes, words,
    slot flags, memory block in KB, with SLOT_SMALL_BLOCK) each. With
    port_e9 every output goes to port E9h in channels (see demultiplex) and
    up to MAX_PROGRAMS programs run, else three at most, on COM1..COM3. With
    pc98 the machine answers as a PC-98 (the stand-in's FLAG_PC98). files:
    the stand-in's files (see file_table), program_path: the programs' path
    in their environment blocks."""
    if not 1 <= len(programs) <= (MAX_PROGRAMS if port_e9 else 3):
        raise ValueError("the stand-in runs one to three programs (%d on port E9h)" % MAX_PROGRAMS)
    parameters = bytearray(512 * PARAMETER_SECTORS)
    parameters[0:4] = STAND_IN_MAGIC
    parameters[4:6] = bytes(dos["version"])
    flags = FLAG_HOLD if hold else 0
    if dos["true_version"] is not None:
        parameters[6:8] = bytes(dos["true_version"])
        flags |= FLAG_TRUE_VERSION
    if dos["shift_jis"]:
        flags |= FLAG_SHIFT_JIS
    if dos.get("no_memory"):
        flags |= FLAG_NO_MEMORY
    if port_e9:
        flags |= FLAG_PORT_E9
    if pc98:
        flags |= FLAG_PC98
    if dos.get("pci_bios") == "absent":
        flags |= FLAG_NO_PCI_BIOS
    elif dos.get("pci_bios") is not None:
        struct.pack_into("<H", parameters, 10, dos["pci_bios"])
        flags |= FLAG_BIOS_VERSION
    parameters[8] = flags
    parameters[9] = len(programs)
    lba = len(stand_in) // 512 + PARAMETER_SECTORS + 1  # the file table's sector
    body = b""
    for index, (data, words, *extra) in enumerate(programs):
        sectors = (len(data) + 511) // 512
        slot = PROGRAMS_OFFSET + PROGRAM_SLOT * index
        slot_flags, memory_kb = (list(extra) + [0, 0])[:2]
        struct.pack_into("<IHBB", parameters, slot, lba, sectors, slot_flags, memory_kb)
        parameters[slot + 8:slot + PROGRAM_SLOT] = command_tail(words)
        # DOS loads the file's bytes only: the rest of the last sector holds
        # the stand-in's pattern for free memory, not zeros.
        body += data.ljust(sectors * 512, FREE_MEMORY_PATTERN)
        lba += sectors
    table, file_body = file_table(program_path, list(files), lba)
    image = stand_in + bytes(parameters) + table + body + file_body
    return image.ljust(max(1 << 20, (len(image) + 511) // 512 * 512), b"\0")


CHANNEL_STATUS = 0
CHANNEL_END = 0xFF


def demultiplex(stream):
    """{channel: bytes} of the stand-in's port E9h stream: a NUL byte and a
    channel number come before the bytes of each channel. What stands before
    the first NUL (an emulator's own messages) and after the end channel is
    not the stand-in's."""
    channels = {}
    start = stream.find(b"\0")
    if start < 0:
        return channels
    position = start
    while position + 1 < len(stream):
        channel = stream[position + 1]
        if channel == CHANNEL_END:
            break
        end = stream.find(b"\0", position + 2)
        if end < 0:
            end = len(stream)
        channels[channel] = channels.get(channel, b"") + stream[position + 2:end]
        position = end
    return channels


# ---------------------------------------------------------------- QEMU

class Boot:
    """One QEMU run: the programs' outputs (COM1..COM3) and how each ended."""

    def __init__(self, work, machine, image, hold=False, trace=False, code_log=False):
        self.work = work
        os.makedirs(work, exist_ok=True)
        self.disk = os.path.join(work, "disk.img")
        with open(self.disk, "wb") as f:
            f.write(image)
        self.ports = [os.path.join(work, "com%d.out" % n) for n in (1, 2, 3)]
        self.status_file = os.path.join(work, "status.out")
        self.trace_file = os.path.join(work, "trace.out")
        self.code_file = os.path.join(work, "code.log")
        # A unix socket's path is limited to about 100 bytes, which a deep
        # build directory can exceed: the socket lives in a short temporary one.
        self.qmp_directory = tempfile.mkdtemp(prefix="busroll-qmp-") if hold else None
        self.qmp_socket = os.path.join(self.qmp_directory, "qmp.sock") if hold else None
        for path in self.ports + [self.status_file, self.trace_file, self.code_file]:
            if os.path.exists(path):
                os.unlink(path)
        arguments = dict(MACHINES, **EXPRESS_MACHINES, **TREE_ONLY_MACHINES)[machine]
        self.command = [QEMU, *arguments, "-nodefaults", "-display", "none",
                        "-m", "32", "-no-reboot", "-boot", "c",
                        "-drive", "file=%s,format=raw,if=ide" % self.disk]
        for port in self.ports:
            self.command += ["-serial", "file:" + port]
        self.command += ["-debugcon", "file:" + self.status_file,
                         "-device", "isa-debug-exit,iobase=0xf4,iosize=1"]
        if trace:
            self.command += ["-trace", "pci_cfg_write,file=" + self.trace_file]
        if hold:
            self.command += ["-qmp", "unix:%s,server=on,wait=off" % self.qmp_socket]
        if code_log:
            # Every instruction that QEMU translates, with its address and
            # bytes. QEMU has one log file: with a trace it is the trace's.
            self.command += ["-d", "in_asm"]
            if trace:
                self.code_file = self.trace_file
            else:
                self.command += ["-D", self.code_file]
        self.hold = hold
        self.pci = None

    def run(self):
        with open(os.path.join(self.work, "qemu.log"), "wb") as log:
            process = subprocess.Popen(self.command, stdout=log, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL)
            try:
                if self.hold:
                    self.wait_for_done(process)
                    self.pci = query_pci(self.qmp_socket)
                process.wait(timeout=BOOT_TIMEOUT)
            except (subprocess.TimeoutExpired, Failure, OSError) as error:
                process.kill()
                process.wait()
                raise Failure("QEMU run failed (%s; the limit is %d s); status so far: %r\n%s" %
                              (error, BOOT_TIMEOUT, self.status_text(), " ".join(self.command)))
            finally:
                if self.qmp_directory:
                    shutil.rmtree(self.qmp_directory, ignore_errors=True)
        if not self.hold and process.returncode != 1:  # isa-debug-exit with 0
            raise Failure("QEMU ended with %d, not through isa-debug-exit:\n%s\n%s" %
                          (process.returncode, self.status_text(),
                           open(os.path.join(self.work, "qemu.log"), errors="replace").read()))
        return self

    def wait_for_done(self, process):
        deadline = time.time() + BOOT_TIMEOUT
        while "done" not in self.status_text():
            if process.poll() is not None:
                raise Failure("QEMU ended before the programs did")
            if time.time() > deadline:
                raise Failure("no end of the programs")
            time.sleep(0.05)

    def status_text(self):
        try:
            with open(self.status_file, "rb") as f:
                return f.read().decode("ascii", "replace")
        except FileNotFoundError:
            return ""

    def output(self, program):
        with open(self.ports[program], "rb") as f:
            return f.read()

    def endings(self):
        """[(status, via)] of every program, in order."""
        found = re.findall(r"program=(\d+) status=(\d+) via=(\S+)", self.status_text())
        return [(int(status), via) for _, status, via in found]


def query_pci(path):
    """QEMU's list of PCI functions, bridges' subordinate devices flattened."""
    with socket.socket(socket.AF_UNIX) as connection:
        connection.connect(path)
        stream = connection.makefile("rw")
        stream.readline()  # greeting

        def execute(command):
            stream.write(json.dumps({"execute": command}) + "\n")
            stream.flush()
            while True:
                answer = json.loads(stream.readline())
                if "return" in answer or "error" in answer:
                    return answer.get("return")

        execute("qmp_capabilities")
        buses = execute("query-pci")
        execute("quit")
    functions = {}

    def collect(devices):
        for device in devices:
            functions[(device["bus"], device["slot"], device["function"])] = device
            bridge = device.get("pci_bridge")
            if bridge:
                collect(bridge.get("devices", []))

    for bus in buses:
        collect(bus["devices"])
    return functions


# ---------------------------------------------------------------- checks

def show(data):
    return data.decode("latin-1").splitlines(keepends=True)


def expect_same(name_a, a, name_b, b):
    if a != b:
        diff = "".join(difflib.unified_diff(show(a), show(b), name_a, name_b))
        raise Failure("%s and %s differ:\n%s" % (name_a, name_b, diff))


def run_sim(sim, machine_file, words, ids=None):
    """busroll-sim on the machine file; with ids, that file as its BUSROLL.IDS
    (a path that does not exist for none)."""
    if not sim or not os.path.exists(sim):
        raise Failure("busroll-sim is not built (target busroll-sim): no parity check possible")
    options = ["--ids", ids] if ids is not None else []
    result = subprocess.run([sim, *options, machine_file, *words], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    err = result.stderr
    if ids is not None and not os.path.exists(ids):
        # The absent file that stands for none: the line that names it when
        # the program tried to open it.
        err = err.replace(("busroll-sim: %s: cannot open: No such file or directory\n" % ids)
                          .encode(), b"", 1)
    if err:
        raise Failure("busroll-sim on %s: %s" % (machine_file, err.decode(errors="replace")))
    return result.stdout, result.returncode


def check_endings(boot, expected):
    endings = boot.endings()
    if endings != expected:
        raise Failure("programs ended as %r, expected %r; status:\n%s" %
                      (endings, expected, boot.status_text()))


# The change that each write option makes to the dword at offset 04h.
ACTIONS = {
    "-p": lambda dword: dword | 0x40,
    "-n": lambda dword: dword & ~0x40,
    "-c": lambda dword: dword,
    "-s": lambda dword: dword | 0x100,
    "-w": lambda dword: dword | 0x10,
}

TRACE_WRITE = re.compile(r"pci_cfg_write \S+ ([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) "
                         r"@0x([0-9a-f]+) <- 0x([0-9a-f]+)")
MARKER_OFFSET = 0x00  # the stand-in's program number, written to 00:00.0


def traced_writes(path):
    """Configuration writes per program: {program number: [(function, offset, value)]}."""
    writes = {}
    program = 0
    with open(path, errors="replace") as f:
        for line in f:
            match = TRACE_WRITE.search(line)
            if not match:
                continue
            bus, device, function, offset, value = (int(g, 16) for g in match.groups())
            if (bus, device, function, offset) == (0, 0, 0, MARKER_OFFSET):
                program = value
                writes[program] = []
            elif program:
                writes[program].append(((bus, device, function), offset, value))
    return writes


def machine_file_functions(text):
    """{(bus, device, function): dword at offset 04h} of a machine file."""
    functions = {}
    current = None
    for line in text.decode("latin-1").splitlines():
        header = re.match(r"([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) ", line)
        if header:
            current = tuple(int(g, 16) for g in header.groups())
            continue
        data = re.match(r"00: (.*)", line)
        if current and data:
            command = bytes.fromhex(data.group(1))[4:8]
            functions[current] = int.from_bytes(command, "little")
    return functions


def check_writes(writes, option, before):
    """BUSROLL.COM (program 2) writes the dword at 04h of every present
    function once, in scan order, changed as its option says, and nothing
    else; the two BUSDUMP.COM runs write nothing."""
    for program in (1, 3):
        if writes.get(program):
            raise Failure("BUSDUMP.COM wrote configuration space: %r" % writes[program][:5])
    if 2 not in writes:
        raise Failure("no mark of BUSROLL.COM's start in QEMU's trace")
    expected = []
    if option in ACTIONS:
        expected = [(function, 0x04, ACTIONS[option](dword) & 0xFFFFFFFF)
                    for function, dword in sorted(before.items())]
    if writes[2] != expected:
        shown = lambda ws: "\n".join("  %02x:%02x.%x @%02x <- %08x" % (*f, o, v) for f, o, v in ws)
        raise Failure("configuration writes of BUSROLL.COM %s:\n%s\nexpected:\n%s" %
                      (option or "", shown(writes[2]) or "  none", shown(expected) or "  none"))


def parity_run(args, machine, run, runs=RUNS, pc98=False, slot_flags=0):
    """BUSDUMP.COM, BUSROLL.COM, BUSDUMP.COM in one boot. busroll-sim on
    the machine file must print what BUSROLL.COM printed: the file from
    before it, or for a write option the one from after it, replayed with -e.
    QEMU's trace of configuration writes shows what BUSROLL.COM wrote. With
    pc98 the stand-in makes the machine a PC-98 (see check_pc98_run)."""
    words, dos = runs[run]
    busroll = read_file(args.busroll)
    tool = read_file(args.tool)
    if dos.get("trace_reads"):
        slot_flags |= SLOT_TRACE_CONFIG
    if dos.get("no_strings"):
        slot_flags |= SLOT_NO_STRINGS
    programs = [(tool, []), (busroll, words, slot_flags), (tool, [])]
    files, program_path = [], "A:\\BUSROLL.COM"
    ids = refreshed_ids(args) if dos.get("refreshed") else args.ids
    if "ids" in dos:
        program_path = PROGRAM_IN_BIN
        if dos["ids"] is not None:
            files.append((dos["ids"], read_file(ids)))
    image = disk_image(read_file(args.stand_in), programs, dos, hold=False, pc98=pc98,
                       files=files, program_path=program_path)
    boot = Boot(args.work, machine, image, trace=True, code_log=pc98).run()
    endings = boot.endings()
    if len(endings) != 3 or [via for _, via in endings] != ["4c"] * 3 or \
            endings[0][0] != 0 or endings[2][0] != 0:
        raise Failure("the programs did not all end through AH = 4Ch:\n" + boot.status_text())
    output, status = boot.output(1), endings[1][0]
    before, after = boot.output(0), boot.output(2)
    files = {}
    for name, text in (("before", before), ("after", after)):
        files[name] = os.path.join(args.work, "machine-%s.txt" % name)
        with open(files[name], "wb") as f:
            f.write(text)

    if not output.startswith(BANNER_TITLE):
        raise Failure("the output does not begin with the banner title:\n%r" % output[:200])
    for name, text in (("before", before), ("after", after)):
        check_busdump_answers(name, text, dos)
    if run == "nt":
        expect_same("expected refusal", REFUSAL, "BUSROLL.COM", output)
        if status != 128:
            raise Failure("exit status %d under the Windows NT family's DOS, not 128" % status)
    elif words == ["-x"]:
        if status != 0 or b"Usage:  Busroll -b" not in output:
            raise Failure("a bad option gave exit status %d and:\n%r" % (status, output))
    option = words[0] if words else None
    check_writes(traced_writes(boot.trace_file), option, machine_file_functions(before))
    if pc98:
        check_pc98_run(boot, before, words, dos)

    writing = option in WRITE_OPTIONS
    machine_file = files["after" if writing else "before"]
    # A listing letter after the action stays: -p -t is replayed as -t -e.
    sim_words = [word for word in words if word not in WRITE_OPTIONS] + ["-e"] if writing else words
    sim_ids = None
    if "ids" in dos:
        sim_ids = ids if dos["ids"] is not None else os.path.join(args.work, "no-such.ids")
        check_file_reads(boot, before, dos["ids"], read_file(ids))
    if dos.get("trace_reads"):
        check_config_reads(boot, before, words)
    if dos.get("refreshed"):
        missing = [line for line in REFRESHED_LINES if line not in output]
        if missing:
            raise Failure("BUSROLL.COM -i lacks the newer names %r:\n%s" %
                          (missing, output.decode("latin-1")))
    sim_output, sim_status = run_sim(args.sim, machine_file, sim_words, sim_ids)
    expect_same("BUSROLL.COM " + " ".join(words), output,
                "busroll-sim %s %s" % (os.path.basename(machine_file), " ".join(sim_words)),
                sim_output)
    if sim_status != status:
        raise Failure("exit status: BUSROLL.COM %d, busroll-sim %d" % (status, sim_status))
    if "-t" in words:
        check_tree_against_lspci(output, files["before"])


# ---------------------------------------------------------------- the tree

def check_tree_against_lspci(output, machine_file):
    """Every function of BUSROLL.COM's tree hangs under the bridge that
    lspci -t -F shows on the machine file."""
    lspci = subprocess.run(["lspci", "-t", "-F", machine_file], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60)
    if lspci.returncode != 0:
        raise Failure("lspci -t -F %s: %s" % (machine_file, lspci.stderr.decode(errors="replace")))
    check_tree(output, tree_oracle.lspci_parents(lspci.stdout.decode("latin-1")), "lspci -t")


def check_tree(output, theirs, whose):
    try:
        ours = tree_oracle.listing_parents(output.decode("latin-1"))
    except ValueError as error:
        raise Failure("the tree listing: %s" % error)
    if len(ours) < 2 or not any(parent != tree_oracle.ROOT for parent in ours.values()):
        raise Failure("a tree without a function behind a bridge:\n%s" % output.decode("latin-1"))
    problems = tree_oracle.compare(ours, theirs)
    if problems:
        raise Failure("the tree and %s disagree:\n%s" % (whose, "\n".join(problems)))


def query_pci_parents(functions):
    """{(bus, device, function): the bridge that query-pci nests it in, or
    tree_oracle.ROOT}."""
    parents = {address: tree_oracle.ROOT for address in functions}
    for address, device in functions.items():
        for child in device.get("pci_bridge", {}).get("devices", []):
            parents[(child["bus"], child["slot"], child["function"])] = address
    return parents


def tree_qmp_run(args, machine):
    """BUSROLL -t against QEMU's own nesting of its devices (query-pci)."""
    busroll = read_file(args.busroll)
    ids = read_file(args.ids)
    image = disk_image(read_file(args.stand_in), [(busroll, ["-t"])], DOS_622, hold=True,
                       files=[("A:\\BIN\\BUSROLL.IDS", ids)], program_path=PROGRAM_IN_BIN)
    boot = Boot(args.work, machine, image, hold=True).run()
    check_endings(boot, [(0, "4c")])
    check_tree(boot.output(0), query_pci_parents(boot.pci), "query-pci")


# ---------------------------------------------------------------- reads

CONFIG_READ = re.compile(r"config-read program=(\d+) ax=(\w{4}) bx=(\w{4}) di=(\w{4})")
READ_CONFIG_DWORD = 0xB10A


def capability_list_functions(machine_text):
    """{(bus, device, function): whether Status bit 4 is set} of a machine file."""
    functions = {}
    current = None
    for line in machine_text.decode("latin-1").splitlines():
        header = re.match(r"([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) ", line)
        if header:
            current = tuple(int(g, 16) for g in header.groups())
            continue
        data = re.match(r"00: (.*)", line)
        if current and data:
            functions[current] = bool(bytes.fromhex(data.group(1))[6] & 0x10)
    return functions


def check_config_reads(boot, machine_text, words):
    """BUSROLL.COM's configuration reads (program 2, reported by the
    stand-in): above the 64-byte header only dwords, each at most once a
    function; with -d none for a function without the Capabilities List bit
    and some for every one with it (its pointer's dword at least, or the
    header's only when that pointer is 00h); with any other listing none."""
    reads = {}
    for program, ax, bx, di in CONFIG_READ.findall(boot.status_text()):
        if program != "2":
            continue
        offset = int(di, 16)
        if offset < 0x40:
            continue
        address = int(bx, 16)
        function = (address >> 8, (address >> 3) & 0x1F, address & 7)
        if int(ax, 16) != READ_CONFIG_DWORD:
            raise Failure("%02x:%02x.%x: a read other than a dword at %02Xh (AX = %s)" %
                          (*function, offset, ax))
        reads.setdefault(function, []).append(offset)
    if not CONFIG_READ.search(boot.status_text()):
        raise Failure("the stand-in reported no configuration read")
    problems = []
    listed = capability_list_functions(machine_text)
    for function, offsets in sorted(reads.items()):
        twice = sorted({"%02X" % o for o in offsets if offsets.count(o) > 1})
        if twice:
            problems.append("%02x:%02x.%x: read more than once at %s" % (*function, ", ".join(twice)))
        if words != ["-d"] or not listed.get(function):
            problems.append("%02x:%02x.%x: read above its header at %s" %
                            (*function, ", ".join("%02X" % o for o in offsets)))
    if words == ["-d"]:
        pointer_bytes = machine_capability_pointers(machine_text)
        for function, has_list in sorted(listed.items()):
            pointer = pointer_bytes.get(function, 0)
            if has_list and pointer >= 0x40 and pointer & 3 == 0 and function not in reads:
                problems.append("%02x:%02x.%x: its capability list was not read" % function)
    if problems:
        raise Failure("configuration reads of BUSROLL.COM %s:\n%s" % (" ".join(words),
                                                                    "\n".join(problems)))


def machine_capability_pointers(machine_text):
    """{(bus, device, function): its Capabilities Pointer (14h for a CardBus
    bridge)} of a machine file."""
    pointers = {}
    current = None
    rows = {}
    for line in machine_text.decode("latin-1").splitlines() + [""]:
        header = re.match(r"([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) ", line)
        data = re.match(r"([0-9a-f]{2}): (.*)", line)
        if current and not data:
            if 0x00 in rows and 0x10 in rows and 0x30 in rows:
                cardbus = rows[0x00][0x0E] & 0x7F == 2
                pointers[current] = rows[0x10][4] if cardbus else rows[0x30][4]
            current, rows = None, {}
        if header:
            current = tuple(int(g, 16) for g in header.groups())
        elif current and data:
            rows[int(data.group(1), 16)] = bytes.fromhex(data.group(2))
    return pointers


# ---------------------------------------------------------------- files

FILE_OPEN = re.compile(r"file-open program=(\d+) (\S+) result=(\w{4})")
FILE_READ = re.compile(r"file-read program=(\d+) handle=(\w{4}) position=(\w{8}) count=(\w{4})")


def check_file_reads(boot, machine_text, ids_path, ids):
    """BUSROLL.COM (program 2) looks for BUSROLL.IDS beside itself, then in
    the current directory; it reads the header and the index once, then at
    most two blocks of at most 4 KB per function (its own and its subsystem
    vendor's), and nothing past the end."""
    status = boot.status_text()
    opens = [(name, int(result, 16)) for program, name, result in FILE_OPEN.findall(status)
             if program == "2"]
    beside, here = "A:\\BIN\\BUSROLL.IDS", "A:\\BUSROLL.IDS"
    expected = [beside] if ids_path == beside else [beside, here]
    if [name for name, _ in opens] != expected:
        raise Failure("opened %r, expected %r" % (opens, expected))
    found = [result for _, result in opens if not result & 0x8000]
    reads = [(int(position, 16), int(count, 16)) for program, _, position, count
             in FILE_READ.findall(status) if program == "2"]
    if ids_path is None:
        if found or reads:
            raise Failure("without the file: opens %r, reads %r" % (opens, reads))
        return
    if len(found) != 1:
        raise Failure("BUSROLL.IDS was not opened once: %r" % opens)
    index_bytes = struct.unpack_from("<H", ids, 8)[0]
    if reads[:2] != [(0, 16), (16, index_bytes)]:
        raise Failure("the first reads are not the header and the index: %r" % reads[:2])
    functions = len(machine_file_functions(machine_text))
    blocks = reads[2:]
    if len(blocks) > 2 * functions:
        raise Failure("%d block reads for %d functions" % (len(blocks), functions))
    for position, count in blocks:
        if count > 4096 or position + count > len(ids):
            raise Failure("a block read of %d bytes at %d (the file has %d)" %
                          (count, position, len(ids)))
    if not blocks:
        raise Failure("no block was read")


def statement(machine_file, keyword):
    lines = [line for line in machine_file.decode("ascii").splitlines()
             if line.split(" ", 1)[0] == keyword]
    if len(lines) != 1:
        raise Failure("BUSDUMP.COM printed %d %s lines" % (len(lines), keyword))
    return lines[0]


def check_busdump_answers(name, machine_file, dos):
    """BUSDUMP.COM's dos line gives what the stand-in answered (the true
    version, M.mm with the minor two digits at least; whether the lead-byte
    table holds ranges; whether allocations succeed), and its bios line what
    the stand-in's PCI_BIOS_PRESENT answered in front of SeaBIOS."""
    major, minor = dos["true_version"]
    expected = "dos version=%d.%02d dbcs=%s memory=%s" % (
        major, minor, "yes" if dos["shift_jis"] else "no", "fail" if dos.get("no_memory") else "ok")
    if statement(machine_file, "dos") != expected:
        raise Failure("BUSDUMP.COM (%s): %r, expected %r" %
                      (name, statement(machine_file, "dos"), expected))
    bios = statement(machine_file, "bios")
    if dos.get("pci_bios") == "absent":
        wanted = re.fullmatch(r"bios present=no", bios)
    elif dos.get("pci_bios") is not None:
        wanted = re.fullmatch(r"bios present=yes version=%x\.%02x mechanism=0x01 lastbus=0 "
                              r"signature=0x20494350 status=0x00" %
                              (dos["pci_bios"] >> 8, dos["pci_bios"] & 0xFF), bios)
    else:
        wanted = re.fullmatch(r"bios present=yes version=2\.10 mechanism=0x01 lastbus=\d+ "
                              r"signature=0x20494350 status=0x00", bios)
    if not wanted:
        raise Failure("BUSDUMP.COM (%s): %r" % (name, bios))


# ---------------------------------------------------------------- PC-98

# The word at F8E8:0000 and where it lies.
PC98_WORD_ADDRESS = 0xF8E80
PROGRAM_SEGMENT = 0x2001  # the stand-in's: CS = DS = ES of each program
TABLE_NOT_USABLE = ("このマシンでは PCI BIOS 2.1による割り込みルーティングテーブルは"
                    "取得できません.\r\n").encode("shift_jis")

INT_1F_CALL = re.compile(r"int1f program=(\d+) ax=(\w{4}) bx=(\w{4}) ds=(\w{4}) es=(\w{4}) "
                         r"di=(\w{4}) size=(\w{4}) buffer=(\w{4}):(\w{4}) answer=(\w\w) carry=(\d)")
INT_1F_FIELDS = ("ax", "bx", "ds", "es", "di", "size", "segment", "offset", "answer", "carry")
# What the PC-98 form of GET_IRQ_ROUTING_OPTIONS takes.
PC98_REGISTERS = {"ax": 0xCC0E, "bx": 0x0000, "ds": 0xD800, "es": PROGRAM_SEGMENT}


def int_1f_calls(status):
    """{program number: [call]} of the stand-in's INT 1Fh reports; a call is
    a dict of INT_1F_FIELDS."""
    calls = {}
    for match in INT_1F_CALL.finditer(status):
        values = [int(g, 16) for g in match.groups()]
        calls.setdefault(values[0], []).append(dict(zip(INT_1F_FIELDS, values[1:])))
    return calls


def register_problems(call):
    """What is wrong with the registers of one INT 1Fh call."""
    return ["%s=%04X, not %04X" % (name, call[name], want)
            for name, want in PC98_REGISTERS.items() if call[name] != want]


def descriptor_problems(calls, needed):
    """The two calls of one fetch: the first with the descriptor all zero,
    the second with the same descriptor, the size that the first answered
    and a data buffer at offset 0 of the allocated block."""
    problems = []
    first = calls[0]
    if (first["size"], first["segment"], first["offset"]) != (0, 0, 0):
        problems.append("first call: descriptor %04X %04X:%04X, not all zero" %
                        (first["size"], first["segment"], first["offset"]))
    if len(calls) == 2:
        second = calls[1]
        if second["di"] != first["di"]:
            problems.append("second call: descriptor at DI = %04X, the first at %04X" %
                            (second["di"], first["di"]))
        if second["size"] != needed:
            problems.append("second call: bufferSize %d, the first call answered %d" %
                            (second["size"], needed))
        if second["offset"] != 0 or second["segment"] <= PROGRAM_SEGMENT:
            problems.append("second call: data buffer %04X:%04X is no block of DOS" %
                            (second["segment"], second["offset"]))
    return problems


def routing_line(machine_file):
    """(first answer, needed size) from a machine file's routing statement."""
    match = re.search(rb"^routing first=0x(\w\w) needed=(\d+)", machine_file, re.MULTILINE)
    if not match:
        raise Failure("the machine file has no routing statement")
    return int(match.group(1), 16), int(match.group(2))


def has_class(machine_file, class_bytes):
    """Whether a function of the machine file has bytes 09h..0Bh as given."""
    return re.search(rb"^00:(?: \w\w){9} %s" % class_bytes, machine_file, re.MULTILINE) is not None


def expected_fetch_calls(machine_file, fetches, dos):
    """INT 1Fh calls of one program: none without a fetch, else the first and,
    when it answered BUFFER_TOO_SMALL with a size and DOS gave the block,
    the second."""
    if not fetches:
        return 0
    first, needed = routing_line(machine_file)
    return 2 if first == 0x89 and needed and not dos.get("no_memory") else 1


# Offset of PAM0 (bits 5..4: F0000h-FFFFFh) by host bridge ID.
PAM0_OFFSETS = {b"8086:1237": 0x59, b"8086:29c0": 0x90}
PAM_READ_ONLY = 0x10


def host_bridge_pam0(machine_file):
    """The host bridge's PAM0 byte in a machine file (00:00.0)."""
    section = re.search(rb"^00:00\.0 (\w{4}:\w{4})\r?\n((?:[0-9a-f]{2}:.*\n)+)", machine_file,
                        re.MULTILINE)
    if not section or section.group(1) not in PAM0_OFFSETS:
        raise Failure("no host bridge with a known PAM0 register in the machine file")
    offset = PAM0_OFFSETS[section.group(1)]
    for line in section.group(2).decode("ascii").splitlines():
        row, data = line.split(":")
        if int(row, 16) == offset & 0xF0:
            return bytes.fromhex(data)[offset & 0x0F]
    raise Failure("the machine file lacks the PAM0 byte")


def covering_instructions(code_log, address):
    """The instructions of QEMU's in_asm log whose bytes cover address."""
    found = []
    with open(code_log, errors="replace") as f:
        for line in f:
            match = re.match(r"0x([0-9a-f]+):  ((?:[0-9a-f]{2} )+)", line)
            if match:
                start = int(match.group(1), 16)
                if start <= address < start + len(match.group(2).split()):
                    found.append(line.rstrip())
    return found


def check_pc98_run(boot, before, words, dos):
    """A PC-98 boot: the stand-in wrote 2198h at F8E8:0000 into code that
    nothing runs and made the segment read-only again, BUSDUMP.COM saw a
    PC-98, and every INT 1Fh call came with
    the registers and the descriptor that GET_IRQ_ROUTING_OPTIONS takes, as
    many as each program's routing fetch makes."""
    status = boot.status_text()
    ready = re.search(r"pc98 word=2198 int1a=(\w{4}):(\w{4})", status)
    if not ready:
        raise Failure("the stand-in did not make the machine a PC-98:\n" + status)
    # Every PCI BIOS call enters through the INT 1Ah vector: a log that
    # lacks that code proves nothing about what ran.
    entry = int(ready.group(1), 16) * 16 + int(ready.group(2), 16)
    if not covering_instructions(boot.code_file, entry):
        raise Failure("QEMU's code log lacks the INT 1Ah entry at %05Xh" % entry)
    ran = [covering_instructions(boot.code_file, address)
           for address in (PC98_WORD_ADDRESS, PC98_WORD_ADDRESS + 1)]
    if any(ran):
        raise Failure("code at F8E8:0000, where the PC-98 word went, ran:\n" +
                      "\n".join(sum(ran, [])))
    if not re.search(rb"^machine pc98\r?$", before, re.MULTILINE):
        raise Failure("BUSDUMP.COM did not see a PC-98")
    if host_bridge_pam0(before) & 0x30 != PAM_READ_ONLY:
        raise Failure("the F0000h segment was left open: PAM0 = %02Xh" % host_bridge_pam0(before))
    calls = int_1f_calls(status)
    # BUSROLL.COM fetches with -r when the PC-98 south-bridge search (class
    # 06h 80h 00h, "PCI-C bus bridge") finds a function.
    busroll_fetches = words[:1] == ["-r"] and has_class(before, b"00 80 06")
    wanted = {1: expected_fetch_calls(before, True, dos),
              2: expected_fetch_calls(before, busroll_fetches, dos),
              3: expected_fetch_calls(before, True, dos)}
    problems = []
    _, needed = routing_line(before)
    for program, count in wanted.items():
        made = calls.get(program, [])
        if len(made) != count:
            problems.append("program %d made %d INT 1Fh calls, not %d" % (program, len(made), count))
            continue
        for number, call in enumerate(made, 1):
            problems += ["program %d, call %d: %s" % (program, number, problem)
                         for problem in register_problems(call)]
        if made:
            problems += ["program %d: %s" % (program, problem)
                         for problem in descriptor_problems(made, needed)]
    if problems:
        raise Failure("INT 1Fh calls:\n" + "\n".join(problems) + "\nstatus:\n" + status)
    drop_code_log(boot)


def drop_code_log(boot):
    """The code log, some megabytes, is kept only when a check failed; a
    trace that shares its file keeps its own lines."""
    if boot.code_file != boot.trace_file:
        os.unlink(boot.code_file)
        return
    with open(boot.trace_file, errors="replace") as f:
        kept = [line for line in f if TRACE_WRITE.search(line)]
    with open(boot.trace_file, "w") as f:
        f.writelines(kept)


def pc98_second_fails_run(args, machine):
    """The PC-98 checks can fail: when BUSROLL.COM's second INT 1Fh call
    fails, it prints the table-not-usable text, while busroll-sim on the
    machine file (where the call succeeded) prints the table; the parity
    check has to say so."""
    try:
        parity_run(args, machine, "r", PC98_RUNS, pc98=True, slot_flags=SLOT_FAIL_SECOND_1F)
    except Failure as failure:
        text = str(failure)
    else:
        raise Failure("BUSROLL.COM with a failing second INT 1Fh call passed the parity check")
    output = read_file(os.path.join(args.work, "com2.out"))
    sim_output, _ = run_sim(args.sim, os.path.join(args.work, "machine-before.txt"), ["-r"])
    calls = int_1f_calls(open(os.path.join(args.work, "status.out"), errors="replace").read())
    answers = [(call["answer"], call["carry"]) for call in calls.get(2, [])]
    if "differ" not in text or not output.endswith(TABLE_NOT_USABLE) or \
            TABLE_NOT_USABLE in sim_output or answers[1:] != [(0x89, 1)]:
        raise Failure("expected the parity check to fail on the table-not-usable text "
                      "after a failed second call (answers %r), got:\n%s" % (answers, text))


def pc98_wrong_caller_run(args, machine):
    """The register check can fail: a program that calls INT 1Fh with DS =
    F000h, with BX = 1 and with AX = B10Eh (each as the PC/AT form or a slip
    would have it), then rightly, gets one problem for each of the first
    three calls, naming the register, and none for the last."""
    caller = read_file(args.pc98_caller)
    image = disk_image(read_file(args.stand_in), [(caller, [])], DOS_622, hold=False, pc98=True)
    boot = Boot(args.work, machine, image).run()
    check_endings(boot, [(0, "4c")])
    calls = int_1f_calls(boot.status_text()).get(1, [])
    found = [register_problems(call) for call in calls]
    wanted = [["ds=F000, not D800"], ["bx=0001, not 0000"], ["ax=B10E, not CC0E"], []]
    if found != wanted:
        raise Failure("register problems of the four calls %r, expected %r\nstatus:\n%s" %
                      (found, wanted, boot.status_text()))


# ---------------------------------------------------------------- routing probe

PROBE_LINE = re.compile(rb"probe answer=(\w\w) carry=(\d) size=(\w{4}) buffer=(\w{4}):(\w{4}) "
                        rb"next=(\w{4}) table=(\w{5}) intact=(\d)\r\n")


def routing_probe(output):
    """The routing probe's report (routing_probe.asm) as numbers: answer,
    carry, size, segment, offset, next (the word after the descriptor),
    table (linear address), intact."""
    match = PROBE_LINE.fullmatch(output)
    if not match:
        raise Failure("the routing probe printed %r" % output)
    names = ("answer", "carry", "size", "segment", "offset", "next", "table", "intact")
    return dict(zip(names, (int(g, 16) for g in match.groups())))


def probe_run(args, machine):
    """SeaBIOS copies the routing table into the buffer that the descriptor
    names: the probe finds it there, at segment:offset, with the buffer
    changed. (Bochs' BIOS does not; the same probe shows that there.)"""
    image = disk_image(read_file(args.stand_in), [(read_file(args.probe), [])], DOS_622, hold=False)
    boot = Boot(args.work, machine, image).run()
    check_endings(boot, [(0, "4c")])
    probe = routing_probe(boot.output(0))
    buffer = probe["segment"] * 16 + probe["offset"]
    if (probe["answer"], probe["carry"], probe["table"], probe["intact"]) != (0, 0, buffer, 0) or \
            probe["size"] == 0:
        raise Failure("the routing table is not in the buffer at %05X: %r" % (buffer, probe))


def port_e9_run(args, machine):
    """The stand-in's port E9h mode, as the Bochs table uses it: more
    programs than there are serial ports, every output in its channel of
    the debug console; each BUSROLL.COM output against busroll-sim on the
    machine file printed first."""
    busroll, tool = read_file(args.busroll), read_file(args.tool)
    runs = [[], ["-v"], ["-b"], ["-r"], ["-e"]]
    programs = [(tool, [])] + [(busroll, words) for words in runs]
    image = disk_image(read_file(args.stand_in), programs, DOS_622, hold=False, port_e9=True)
    boot = Boot(args.work, machine, image).run()
    channels = demultiplex(read_file(boot.status_file))
    status = channels.get(CHANNEL_STATUS, b"").decode("ascii", "replace")
    endings = re.findall(r"program=(\d+) status=(\d+) via=4c\n", status)
    if [int(n) for n, _ in endings] != list(range(1, len(programs) + 1)) or "done" not in status:
        raise Failure("the programs did not all end through AH = 4Ch:\n" + status)
    machine_file = os.path.join(args.work, "machine-before.txt")
    with open(machine_file, "wb") as f:
        f.write(channels.get(1, b""))
    for (number, exit_status), words in zip(endings[1:], runs):
        sim_output, sim_status = run_sim(args.sim, machine_file, words)
        expect_same("BUSROLL.COM " + " ".join(words), channels.get(int(number), b""),
                    "busroll-sim " + " ".join(words), sim_output)
        if sim_status != int(exit_status):
            raise Failure("exit status: BUSROLL.COM %s, busroll-sim %d" % (exit_status, sim_status))


def small_block_run(args, machine):
    """With a memory block that holds the file but not its .bss and stack
    (as DOS gives a .COM when no larger block is free), BUSROLL.COM and
    BUSDUMP.COM each print one line and end with exit status 8."""
    busroll, tool = read_file(args.busroll), read_file(args.tool)
    # The prefix, the file and 1 KB for the stack that DOS's calls use.
    programs = [(data, [], SLOT_SMALL_BLOCK, (0x100 + len(data) + 1023) // 1024 + 1)
                for data in (busroll, tool)]
    image = disk_image(read_file(args.stand_in), programs, DOS_622, hold=False)
    boot = Boot(args.work, machine, image).run()
    check_endings(boot, [(8, "4c"), (8, "4c")])
    for number, name in ((0, "BUSROLL.COM"), (1, "BUSDUMP.COM")):
        expect_same("the message", b"Not enough memory\r\n", name, boot.output(number))


def dos1_run(args, machine):
    """Under DOS 1.x the start-up code returns to DOS at once, through INT 20h."""
    image = disk_image(read_file(args.stand_in), [(read_file(args.busroll), [])], DOS_1, hold=False)
    boot = Boot(args.work, machine, image).run()
    check_endings(boot, [(0, "int20")])
    expect_same("no output", b"", "BUSROLL.COM under DOS 1.0", boot.output(0))


# The packed BUSROLL.COM's header (after its two-byte jump, "BP"): the
# memory it needs, in paragraphs from the prefix on, is the word at 08h.
PACKED_MARK = b"BP"
NEEDED_PARAGRAPHS_AT = 8
NOT_ENOUGH_MEMORY = b"Not enough memory\r\n"


def little_memory_run(args, machine):
    """DOS gives BUSROLL.COM a block (the last one, all the free memory there
    is) of the whole kilobytes below what its header asks for: one line and
    exit status 8, through AH = 4Ch, as the start-up code's own refusal; then
    the kilobytes that hold what it asks for: it unpacks and prints what
    busroll-sim prints on BUSDUMP.COM's machine file of the same boot."""
    busroll = read_file(args.busroll)
    if busroll[2:4] != PACKED_MARK:
        raise Failure("BUSROLL.COM has no packed header")
    needed = struct.unpack_from("<H", busroll, NEEDED_PARAGRAPHS_AT)[0]
    tool = read_file(args.tool)
    for kilobytes, refused in (((needed - 1) // 64, True), ((needed + 63) // 64, False)):
        work = os.path.join(args.work, "%d-kilobytes" % kilobytes)
        programs = [(tool, []), (busroll, [], SLOT_SMALL_BLOCK, kilobytes)]
        image = disk_image(read_file(args.stand_in), programs, DOS_622, hold=False)
        boot = Boot(work, machine, image, trace=True).run()
        output = boot.output(1)
        if refused:
            check_endings(boot, [(0, "4c"), (8, "4c")])
            expect_same("expected refusal", NOT_ENOUGH_MEMORY,
                        "BUSROLL.COM in %d KB" % kilobytes, output)
            continue
        check_endings(boot, [(0, "4c"), (0, "4c")])
        machine_file = os.path.join(work, "machine-before.txt")
        with open(machine_file, "wb") as f:
            f.write(boot.output(0))
        sim_output, _ = run_sim(args.sim, machine_file, [])
        expect_same("BUSROLL.COM in %d KB" % kilobytes, output, "busroll-sim", sim_output)


# Line formats of the listings, for reading them back.
PREFIX = r"\[(\d+)\]:\[ ?(\d+)\](?::\[(\d)\] |     )"
STATUS_LINE = re.compile(PREFIX + r".{10} .+ (\*\*|--| \d|\d\d|\d\d\d) (\[[A-D]\]|   |err)"
                         r"(?: (?:Yes| No)){6}(?: (?: o | - )){3} (?: -| \d|\d\d|\d\d\d)\r$")
VENDOR_LINE = re.compile(PREFIX + r".{10} .+  ([0-9A-F]{4})   ([0-9A-F]{4})   ([0-9A-F]{2})    "
                         r".+ ([0-9A-F]{4})  ([0-9A-F]{4}) \r$")
BASE_LINE = re.compile(PREFIX + r"(.{10})(.*)$", re.DOTALL)


def listing_lines(output, pattern):
    """{(bus, device, function): match} of the listing entries in output. A
    line that does not begin with a device prefix continues the entry before
    it (a bridge's entry in the base-address listing takes two lines)."""
    entries = []
    for text in output.decode("latin-1").split("\n"):
        if text.strip() == "":
            continue
        if re.match(PREFIX, text) or not entries:
            entries.append(text)
        else:
            entries[-1] = entries[-1].rstrip("\r") + "\n" + text
    lines = {}
    for text in entries:
        match = pattern.match(text)
        if match:
            key = (int(match.group(1)), int(match.group(2)), int(match.group(3) or 0))
            lines[key] = match
    return lines


def interrupt_line_value(text):
    """The Interrupt Line that the IRQ column of the status listing shows."""
    if text == "**":
        return 0xFF
    if text == "--":
        return 0
    return int(text)


def base_register_texts(device):
    """What the base-address listing prints for a layout-0 function's six
    base address registers and expansion ROM, rebuilt from QEMU's regions."""
    registers = [0] * 6
    rom = None
    for region in device["regions"]:
        bar, address = region["bar"], region["address"]
        if address < 0:
            if bar == 6:
                rom = ("unmapped", None)
            continue
        if bar == 6:
            rom = ("mapped", address)
        elif region["type"] == "io":
            registers[bar] = address | 0x1
        else:
            low = (address & 0xFFFFFFF0) | (0x8 if region["prefetch"] else 0)
            if region["mem_type_64"]:
                registers[bar] = low | 0x4
                registers[bar + 1] = address >> 32
            else:
                registers[bar] = low
    texts = []
    for value in registers:
        if value == 0:
            continue
        if value & 0x1:
            texts.append("  %04X" % (value & 0xFFFC))
        elif value & 0x2:
            texts.append("  1M=%05X" % (value & 0xFFFF0))
        else:
            texts.append("  %08X%s" % (value & 0xFFFFFFF0, "P" if value & 0x8 else ""))
    return texts, rom


def qmp_run(args, machine):
    """The status, vendor and base-address listings against query-pci."""
    busroll = read_file(args.busroll)
    programs = [(busroll, []), (busroll, ["-v"]), (busroll, ["-b"])]
    image = disk_image(read_file(args.stand_in), programs, DOS_622, hold=True)
    boot = Boot(args.work, machine, image, hold=True).run()
    check_endings(boot, [(0, "4c")] * 3)
    pci = boot.pci
    status = listing_lines(boot.output(0), STATUS_LINE)
    vendor = listing_lines(boot.output(1), VENDOR_LINE)
    bases = listing_lines(boot.output(2), BASE_LINE)
    problems = []
    for name, lines in (("status", status), ("vendor", vendor), ("base-address", bases)):
        if set(lines) != set(pci):
            problems.append("%s listing has functions %s, QEMU %s" %
                            (name, sorted(lines), sorted(pci)))
    for key, device in sorted(pci.items()):
        where = "%02x:%02x.%x" % key
        ids = device["id"]
        line = vendor.get(key)
        if line:
            shown = [int(line.group(n), 16) for n in (4, 5, 7, 8)]
            wanted = [ids["vendor"], ids["device"], ids.get("subsystem-vendor"), ids.get("subsystem")]
            for label, got, want in zip(("vendor", "device", "subsystem vendor", "subsystem"),
                                        shown, wanted):
                if want is not None and got != want:
                    problems.append("%s: %s ID %04X, QEMU %04X" % (where, label, got, want))
        line = status.get(key)
        if line and "irq" in device:
            if interrupt_line_value(line.group(4)) != device["irq"]:
                problems.append("%s: interrupt line %r, QEMU %d" % (where, line.group(4), device["irq"]))
        if line and device.get("irq_pin", 0) in (1, 2, 3, 4):
            if line.group(5) != "[%s]" % "ABCD"[device["irq_pin"] - 1]:
                problems.append("%s: interrupt pin %r, QEMU %d" % (where, line.group(5), device["irq_pin"]))
        line = bases.get(key)
        if line:
            problems += check_base_line(where, device, line.group(5))
    if problems:
        raise Failure("listings and QEMU's query-pci disagree:\n" + "\n".join(problems))


def check_base_line(where, device, text):
    text = text.rstrip("\r")
    bridge = device.get("pci_bridge")
    if bridge:
        bus = bridge["bus"]
        problems = []
        if "==> bus[%d]" % bus["secondary"] not in text:
            problems.append("%s: secondary bus %d not in %r" % (where, bus["secondary"], text))
        memory = bus.get("memory_range")
        if memory and memory["base"] <= memory["limit"]:
            window = "MEM=%08X-%08X" % (memory["base"], memory["limit"])
            if window not in text:
                problems.append("%s: memory window %s not in %r" % (where, window, text))
        return problems
    texts, rom = base_register_texts(device)
    pieces = re.findall(r"  (?:1M=)?[0-9A-F]{4,8}P?(?=  |$)", text.split("  ROM")[0])
    problems = []
    if pieces != texts:
        problems.append("%s: base addresses %r, QEMU %r" % (where, pieces, texts))
    if rom is None and "ROM" in text:
        problems.append("%s: a ROM that QEMU does not have: %r" % (where, text))
    elif rom and rom[0] == "mapped" and "  ROM=%08X" % rom[1] not in text:
        problems.append("%s: ROM at %08X (enabled) not in %r" % (where, rom[1], text))
    elif rom and rom[0] == "unmapped" and not re.search(r"  ROM\([0-9A-F]{8}\)", text):
        problems.append("%s: disabled ROM not shown as such in %r" % (where, text))
    return problems


# ---------------------------------------------------------------- main

def case_names():
    names = []
    for machine in MACHINES:
        names += ["%s.%s" % (machine, run) for run in RUNS]
        names += ["%s.%s" % (machine, run) for run in IDS_RUNS]
        names += ["%s.%s" % (machine, run) for run in DETAILS_RUNS]
        names.append("%s.qmp" % machine)
    for machine in EXPRESS_MACHINES:
        names += ["%s.%s" % (machine, run) for run in list(RUNS) + list(IDS_RUNS) + list(DETAILS_RUNS)]
    for machine in TREE_MACHINES:
        names += ["%s.%s" % (machine, run) for run in TREE_RUNS]
        names.append("%s.tree-qmp" % machine)
    names.append("pc.dos1")
    names.append("pc.small-block")
    names.append("pc.little-memory")
    names += ["pc.%s" % run for run in PC_RUNS]
    for machine in PC98_MACHINES:
        names += ["pc98.%s.%s" % (machine, run) for run in PC98_RUNS]
    names += ["pc98.pc.r-second-fails", "pc98.pc.wrong-caller", "pc.routing-probe",
              "pc-bridge.port-e9"]
    return names


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        raise Failure("%s is missing (is it built? the stand-in needs nasm)" % path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case")
    parser.add_argument("--stand-in")
    parser.add_argument("--nasm", default="")
    parser.add_argument("--busroll")
    parser.add_argument("--tool")
    parser.add_argument("--pc98-caller", default="")
    parser.add_argument("--probe", default="")
    parser.add_argument("--sim", default="")
    parser.add_argument("--ids", default="")
    parser.add_argument("--ids-program", default="")
    parser.add_argument("--work")
    args = parser.parse_args()
    if args.list:
        print("\n".join(case_names()))
        return 0
    if args.case not in case_names():
        print("unknown case %r" % args.case, file=sys.stderr)
        return 2
    if shutil.which(QEMU) is None:
        print("SKIPPED: %s is not installed" % QEMU)
        return SKIP
    *kind, machine, run = args.case.split(".")
    args.work = os.path.join(args.work, args.case)
    if kind and run == "r-second-fails":
        return report_case(args.case, pc98_second_fails_run, args, machine)
    if kind and run == "wrong-caller":
        return report_case(args.case, pc98_wrong_caller_run, args, machine)
    if kind:
        return report_case(args.case, parity_run, args, machine, run, PC98_RUNS, pc98=True)
    if run == "routing-probe":
        return report_case(args.case, probe_run, args, machine)
    if run == "port-e9":
        return report_case(args.case, port_e9_run, args, machine)
    if run == "qmp":
        return report_case(args.case, qmp_run, args, machine)
    if run == "tree-qmp":
        return report_case(args.case, tree_qmp_run, args, machine)
    if run in TREE_RUNS:
        return report_case(args.case, parity_run, args, machine, run, TREE_RUNS)
    if run == "dos1":
        return report_case(args.case, dos1_run, args, machine)
    if run == "small-block":
        return report_case(args.case, small_block_run, args, machine)
    if run == "little-memory":
        return report_case(args.case, little_memory_run, args, machine)
    if run in IDS_RUNS:
        return report_case(args.case, parity_run, args, machine, run, IDS_RUNS)
    if run in DETAILS_RUNS:
        return report_case(args.case, parity_run, args, machine, run, DETAILS_RUNS)
    if run in PC_RUNS:
        return report_case(args.case, parity_run, args, machine, run, PC_RUNS)
    return report_case(args.case, parity_run, args, machine, run)


def report_case(case, check, *arguments, **keywords):
    """Runs one case's check; prints its verdict and gives the exit status."""
    try:
        check(*arguments, **keywords)
    except Failure as failure:
        print("FAILED %s: %s" % (case, failure))
        return 1
    print("passed %s" % case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
