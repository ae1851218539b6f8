#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""The details listing's capabilities against lspci -vv's, of the same bytes.

  capability_oracle.py dump BUSROLL-SIM BUSROLL.IDS DUMP
      busroll-sim --ids BUSROLL.IDS DUMP -d  against  lspci -F DUMP -vv -nn
  capability_oracle.py live BUSROLL BUSROLL.IDS
      busroll --dos-bytes --ids BUSROLL.IDS -d  against  lspci -D -vv -nn
      (domain 0000; as root, where both read 256 bytes a function)

For every function both list, the offsets of the standard capabilities
(offsets below 100h) must be the same, each with the name lspci gives its ID
(L1), and these fields must agree:

  Power management  version, D1, D2, the five PME states, the power state,
                    No_Soft_Reset, PME enable, PME status
  AGP, AGP 8x       version, the rates supported, the queue (RQ), SBA, FW,
                    4 GB, AGP enabled, the rate enabled
  Slot numbering    slots, first in chassis, chassis
  MSI               enable, vectors enabled and capable, per-vector masking,
                    64-bit, address, data
  HyperTransport    the capability type
  Vendor specific   the length, where lspci shows it (L7)
  Debug port        BAR and offset
  Bridge subsystem  the IDs; a PCI-to-PCI bridge's subsystem line (L8)
  PCI Express       version, device/port type, slot, maximum payload set and
                    supported, maximum read request, the link's port, speed,
                    width and ASPM, its current speed, width and training,
                    the slot number and power limit, the supported speeds
  MSI-X             enable, function mask, table size, table and PBA
  Advanced features TP, FLR, pending
  Enh. allocation   the number of entries

lspci words them its own way; these rules of its, and only these, are
applied to its text before the values are compared:

  L1  the name of an ID: 01 "Power Management", 02 and 0E "AGP", 03 "Vital
      Product Data", 04 "Slot ID", 05 "MSI:", 06 "CompactPCI hot-swap",
      07 "PCI-X", 08 "HyperTransport", 09 "Vendor Specific Information",
      0A "Debug port", 0B "CompactPCI central resource control", 0C
      "Hot-plug capable", 0D "Subsystem:", 0F "Secure device", 10
      "Express", 11 "MSI-X", 12 "SATA HBA", 13 "PCI Advanced Features",
      14 "Enhanced Allocation", any other "#" and the ID in hexadecimal.
  L2  flags are "Name+" and "Name-" under its own names: NoSoftRst,
      PME-Enable, the last PME of the PM Status line, Maskable, Masked, Train,
      SBA, FW, 64bit (for 4 GB), AGP (enabled), TP and FLR of AFCap, TP of
      AFStatus; the PME states are the flags of "PME(D0+,D1-,...)".
  L3  the power state is "D" and its number; the MSI count is
      "Count=ENABLED/CAPABLE"; the MSI-X count is the table size.
  L4  numbers in hexadecimal are lower case: address, data, offsets, the
      vendor-specific length, the MSI-X offsets in 8 digits, the debug
      port's offset in 4.
  L5  a rate set is "x4,x8", or "<none>" for an empty one.
  L6  PCI Express: the type in words ("Root Port", "Root Complex Integrated
      Endpoint", ...), "(Slot+)" after a port's type; "MaxPayload N bytes"
      and "MaxReadReq N bytes"; "Port #N, Speed S, Width xW, ASPM A" where A
      is "not supported", "L0s", "L1" or "L0s L1"; a speed is "2.5GT/s" and
      so on, "unknown" for a value it cannot name; the current speed and
      width may be followed by "(ok)" or "(downgraded)"; "Slot #N,
      PowerLimit P" with P in watts as a decimal number; the supported
      speeds as "A-BGT/s" (every speed from A to B) or "AGT/s", "RsvdP"
      for an empty vector, and no LnkCap2 line at all when the register is
      0: an empty vector too.
  L7  a vendor-specific capability that lspci decodes for the vendor
      (VirtIO) has no "Len=": its length is not compared.
  L8  lspci shows a PCI-to-PCI bridge's "Subsystem:" line from its bridge
      subsystem capability, the IDs in brackets; it shows the line also for a
      subsystem that pci.ids lacks ("Device [VVVV:SSSS]"), for which the identify
      lines may show none.
  L9  the HyperTransport type is named: "Slave or Primary Interface" (0),
      "Host or Secondary Interface" (1), "Switch" (08), "Interrupt Discovery
      and Configuration" (10), "MSI Mapping" (15), others as lspci names them.

Exit status 0 when all agree, 1 with the differences, 77 (skip) when there
is no capability to compare.
"""
import re
import subprocess
import sys

FUNCTION = re.compile(r"^\[(\d+)\]:\[ ?(\d+)\](?::\[(\d)\] |     )(.{10}) ([0-9A-F]{4}):([0-9A-F]{4})")
SUBSYSTEM = re.compile(r"^ +Subsystem  ([0-9A-F]{4}):([0-9A-F]{4})")
CAPABILITY = re.compile(r"^    \[([0-9A-F]{2})\] ([0-9A-F]{2}) (.*)$")
LIST_END = re.compile(r"^    \[([0-9A-F]{2})\] (next|register) ")
LSPCI_FUNCTION = re.compile(r"^(?:([0-9a-f]{4}):)?([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) (.*)$")
LSPCI_CAPABILITY = re.compile(r"^\tCapabilities: \[([0-9a-f]{2})\] (.*)$")

LSPCI_NAMES = {  # L1
    0x01: "Power Management", 0x02: "AGP", 0x03: "Vital Product Data", 0x04: "Slot ID",
    0x05: "MSI:", 0x06: "CompactPCI hot-swap", 0x07: "PCI-X", 0x08: "HyperTransport",
    0x09: "Vendor Specific Information", 0x0A: "Debug port",
    0x0B: "CompactPCI central resource control", 0x0C: "Hot-plug capable", 0x0D: "Subsystem:",
    0x0E: "AGP", 0x0F: "Secure device", 0x10: "Express", 0x11: "MSI-X", 0x12: "SATA HBA",
    0x13: "PCI Advanced Features", 0x14: "Enhanced Allocation",
}
PCIE_TYPES = {  # L6
    "Endpoint": "Endpoint", "Legacy": "Legacy Endpoint", "RootPort": "Root Port",
    "Upstream": "Upstream Port", "Downstream": "Downstream Port",
    "ToPCI": "PCI-Express to PCI/PCI-X Bridge", "FromPCI": "PCI/PCI-X to PCI-Express Bridge",
    "RCEndpoint": "Root Complex Integrated Endpoint", "RCCollector": "Root Complex Event Collector",
}
SPEEDS = ["2.5", "5", "8", "16", "32", "64", "128"]
HT_TYPES = {"0": "Slave or Primary Interface", "1": "Host or Secondary Interface",  # L9
            "08": "Switch", "10": "Interrupt Discovery and Configuration", "15": "MSI Mapping"}


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.stdout.decode("utf-8", "surrogateescape"), done.returncode


def listing_functions(text):
    """Per address: the subsystem IDs shown, the capabilities (offset ->
    (id, text)) and whether the list ended early."""
    functions = {}
    current = None
    last = None
    for line in text.replace("\r\n", "\n").split("\n"):
        match = FUNCTION.match(line)
        if match:
            address = (int(match[1]), int(match[2]), int(match[3] or 0))
            current = {"subsystem": None, "capabilities": {}, "ended": None}
            functions[address] = current
            last = None
            continue
        if current is None:
            continue
        match = SUBSYSTEM.match(line)
        if match and last is None:
            current["subsystem"] = (match[1], match[2])
            continue
        if LIST_END.match(line):
            current["ended"] = line.strip()
            last = None
            continue
        match = CAPABILITY.match(line)
        if match:
            last = [int(match[2], 16), match[3]]
            current["capabilities"][int(match[1], 16)] = last
            continue
        if line.startswith(" " * 12) and last is not None:
            last[1] += " " + line.strip()
    return functions


def lspci_functions(text, domain_wanted):
    functions = {}
    current = None
    capability = None
    for line in text.split("\n"):
        match = LSPCI_FUNCTION.match(line)
        if match:
            current = {"line": match[5], "subsystem": None, "subsystem_text": None,
                       "capabilities": {}}
            capability = None
            if (match[1] or "0000") == domain_wanted:
                functions[(int(match[2], 16), int(match[3], 16), int(match[4], 16))] = current
            continue
        if current is None:
            continue
        if line.startswith("\tSubsystem: "):
            ids = re.search(r"\[([0-9a-f]{4}):([0-9a-f]{4})\]$", line)
            current["subsystem"] = (ids[1].upper(), ids[2].upper()) if ids else None
            current["subsystem_text"] = line
            continue
        match = LSPCI_CAPABILITY.match(line)
        if match:
            capability = [match[2]]
            current["capabilities"][int(match[1], 16)] = capability
            continue
        if line.startswith("\t\t") and capability is not None:
            capability.append(line.strip())
        elif line.startswith("\t") and not line.startswith("\t\t"):
            capability = None
    return functions


def fields(text):
    """Our fields: flags as name -> '+'/'-', values as name -> text, the
    version under 'v', words alone in order under ''."""
    found = {"": []}
    for token in text.split(" "):
        if "=" in token:
            name, value = token.split("=", 1)
            found[name] = value
        elif re.fullmatch(r"v\d+(\.\d+)?", token):
            found["v"] = token[1:]
        elif token and token[-1] in "+-" and len(token) > 1:
            found[token[:-1]] = token[-1]
        else:
            found[""].append(token)
    return found


def flag(text, name):
    """lspci's flag NAME+ or NAME- in text (L2), or None."""
    match = re.search(r"(?:^|[\s(,:])" + re.escape(name) + r"([+-])", text)
    return match[1] if match else None


def lspci_speed(text):
    return None if text == "unknown" else text[:-len("GT/s")] if text.endswith("GT/s") else text


def speed_set(text):
    """The supported speeds of LnkCap2 as our set (L6)."""
    if text.startswith("RsvdP"):
        return "none"
    match = re.fullmatch(r"([\d.]+)(?:-([\d.]+))?GT/s", text)
    if not match:
        return None
    first = SPEEDS.index(match[1])
    last = SPEEDS.index(match[2]) if match[2] else first
    return ",".join(SPEEDS[first:last + 1])


def watts(text):
    value = float(text.rstrip("W"))
    return ("%.3f" % value).rstrip("0").rstrip(".") + "W"


class Comparison:
    def __init__(self, where):
        self.where = where
        self.problems = []
        self.compared = 0

    def same(self, what, ours, theirs):
        self.compared += 1
        if ours != theirs:
            self.problems.append("%s %s: busroll %r, lspci %r" % (self.where, what, ours, theirs))


def compare_power_management(c, ours, theirs):
    head = theirs[0]
    c.same("version", ours.get("v"), re.search(r"version (\d+)", head)[1])
    flags_line = next((l for l in theirs if l.startswith("Flags:")), "")
    status_line = next((l for l in theirs if l.startswith("Status:")), "")
    c.same("D1", ours.get("D1"), flag(flags_line, "D1"))
    c.same("D2", ours.get("D2"), flag(flags_line, "D2"))
    pme = re.search(r"PME\(([^)]*)\)", flags_line)
    states = [s[:-1] for s in pme[1].split(",") if s.endswith("+")] if pme else None
    c.same("PME states", ours.get("PME"), ",".join(states) if states else "none")
    state = re.match(r"Status: D(\d)", status_line)
    c.same("power state", ours.get("State"), "D" + state[1] if state else None)
    c.same("No_Soft_Reset", ours.get("NoSoftReset"), flag(status_line, "NoSoftRst"))
    c.same("PME enable", ours.get("PMEEnable"), flag(status_line, "PME-Enable"))
    last = re.search(r"PME([+-])$", status_line)
    c.same("PME status", ours.get("PMEStatus"), last[1] if last else None)


def compare_agp(c, ours, theirs):
    version = re.search(r"version (\d+)\.(\d+)", theirs[0])
    c.same("version", ours.get("v"), "%s.%s" % (version[1], version[2]) if version else None)
    status = next((l for l in theirs if l.startswith("Status:")), "")
    command = next((l for l in theirs if l.startswith("Command:")), "")
    rates = re.search(r"Rate=(\S+)", status)
    c.same("rates", ours.get("Rates"), None if not rates else "none" if rates[1] == "<none>" else rates[1])
    queue = re.search(r"RQ=(\d+)", status)
    c.same("queue", ours.get("Queue"), queue[1] if queue else None)
    c.same("SBA", ours.get("SBA"), flag(status, "SBA"))
    c.same("FW", ours.get("FW"), flag(status, "FW"))
    c.same("4 GB", ours.get("4GB"), flag(status, "64bit"))
    c.same("enable", ours.get("Enable"), flag(command, "AGP"))
    rate = re.search(r"Rate=(\S+)", command)
    c.same("rate", ours.get("Rate"), None if not rate else "none" if rate[1] == "<none>" else rate[1])


def compare_slot_numbering(c, ours, theirs):
    match = re.search(r"Slot ID: (\d+) slots, First([+-]), chassis ([0-9a-f]+)", theirs[0])
    c.same("slots", ours.get("Slots"), match[1] if match else None)
    c.same("first", ours.get("First"), match[2] if match else None)
    c.same("chassis", ours.get("Chassis"), str(int(match[3], 16)) if match else None)


def compare_msi(c, ours, theirs):
    head = theirs[0]
    c.same("enable", ours.get("Enable"), flag(head, "Enable"))
    count = re.search(r"Count=(\d+)/(\d+)", head)
    c.same("vectors", ours.get("Vectors"), "%s/%s" % (count[1], count[2]) if count else None)
    c.same("masking", ours.get("Masking"), flag(head, "Maskable"))
    c.same("64-bit", ours.get("64bit"), flag(head, "64bit"))
    address = next((re.search(r"Address: ([0-9a-f]+)\s+Data: ([0-9a-f]+)", l) for l in theirs
                    if l.startswith("Address:")), None)
    c.same("address", (ours.get("Address") or "").lower(), address[1] if address else None)
    c.same("data", (ours.get("Data") or "").lower(), address[2] if address else None)


def compare_hypertransport(c, ours, theirs):
    ours_type = ours.get("Type")
    name = HT_TYPES.get(ours_type)
    if name is None:
        return
    lspci_type = theirs[0].split(": ", 1)[1] if ": " in theirs[0] else ""
    c.same("type", name, lspci_type[:len(name)])


def compare_vendor_specific(c, ours, theirs):
    length = re.search(r"Len=([0-9a-f]+)", theirs[0])
    if length:  # L7
        c.same("length", ours.get("Length"), str(int(length[1], 16)))


def compare_debug_port(c, ours, theirs):
    match = re.search(r"BAR=(\d+) offset=([0-9a-f]{4})", theirs[0])
    c.same("BAR", ours.get("BAR"), match[1] if match else None)
    c.same("offset", (ours.get("Offset") or "").lower(), match[2] if match else None)


def compare_bridge_subsystem(c, ours, theirs):
    ids = re.search(r"\[([0-9a-f]{4}):([0-9a-f]{4})\]$", theirs[0])
    c.same("IDs", ours[""][0] if ours[""] else None,
           "%s:%s" % (ids[1].upper(), ids[2].upper()) if ids else None)


def compare_pci_express(c, ours, theirs):
    head = theirs[0]
    match = re.match(r"Express \(v(\d+)\) (.*?)(?: \(Slot([+-])\))?, MSI [0-9a-f]+$", head)
    if not match:
        c.same("capability line", None, head)
        return
    c.same("version", ours.get("v"), match[1])
    words = ours[""]
    c.same("type", PCIE_TYPES.get(words[0], words[0]) if words else None, match[2])
    c.same("slot", ours.get("Slot"), match[3])
    lines = {}
    for line in theirs[1:]:
        key = line.split(":", 1)[0] if re.match(r"^[A-Za-z0-9]+:", line) else None
        if key:
            lines[key] = line
            last = key
        elif lines:
            lines[last] += " " + line
    capable = re.search(r"MaxPayload (\d+) bytes", lines.get("DevCap", ""))
    control = re.search(r"MaxPayload (\d+) bytes, MaxReadReq (\d+) bytes", lines.get("DevCtl", ""))
    c.same("payload", ours.get("Payload"),
           "%s/%s" % (control[1], capable[1]) if control and capable else None)
    c.same("read request", ours.get("ReadRequest"), control[2] if control else None)
    link = re.search(r"Port #(\d+), Speed (\S+), Width x(\d+), ASPM (not supported|L0s L1|L0s|L1)",
                     lines.get("LnkCap", ""))
    if "MaxLink" in ours or link:
        aspm = {"not supported": "none", "L0s L1": "L0s,L1"}.get(link[4], link[4]) if link else None
        c.same("link", ours.get("MaxLink"),
               "%sGT/s,x%s" % (lspci_speed(link[2]), link[3]) if link else None)
        c.same("ASPM", ours.get("ASPM"), aspm)
        c.same("port", ours.get("Port"), link[1] if link else None)
        status = re.search(r"Speed (\S+)(?: \([a-z]+\))?, Width x(\d+)", lines.get("LnkSta", ""))
        if status and lspci_speed(status[1]) is not None:
            c.same("current link", ours.get("Link"), "%sGT/s,x%s" % (lspci_speed(status[1]), status[2]))
        c.same("training", ours.get("Training"), flag(lines.get("LnkSta", ""), "Train"))
    slot = re.search(r"Slot #(\d+), PowerLimit ([\d.]+W)", lines.get("SltCap", ""))
    if "SlotNo" in ours or slot:
        c.same("slot number", ours.get("SlotNo"), slot[1] if slot else None)
        c.same("power limit", ours.get("Power"), watts(slot[2]) if slot else None)
    speeds = re.search(r"Supported Link Speeds: ([^,]+)", lines.get("LnkCap2", ""))
    if "Speeds" in ours or speeds:
        c.same("supported speeds", ours.get("Speeds"),
               speed_set(speeds[1]) if speeds else "none" if "LnkCap2" not in lines else None)


def compare_msix(c, ours, theirs):
    head = theirs[0]
    c.same("enable", ours.get("Enable"), flag(head, "Enable"))
    c.same("masked", ours.get("Masked"), flag(head, "Masked"))
    count = re.search(r"Count=(\d+)", head)
    c.same("size", ours.get("Size"), count[1] if count else None)
    for ours_name, lspci_name in (("Table", "Vector table"), ("PBA", "PBA")):
        line = next((l for l in theirs if l.startswith(lspci_name + ":")), "")
        match = re.search(r"BAR=(\d+) offset=([0-9a-f]{8})", line)
        c.same(ours_name, (ours.get(ours_name) or "").lower(),
               "bar%s+%s" % (match[1], match[2]) if match else None)


def compare_advanced_features(c, ours, theirs):
    capabilities = next((l for l in theirs if l.startswith("AFCap:")), "")
    status = next((l for l in theirs if l.startswith("AFStatus:")), "")
    c.same("TP", ours.get("TP"), flag(capabilities, "TP"))
    c.same("FLR", ours.get("FLR"), flag(capabilities, "FLR"))
    c.same("pending", ours.get("Pending"), flag(status, "TP"))


def compare_enhanced_allocation(c, ours, theirs):
    match = re.search(r"NumEntries=(\d+)", theirs[0])
    c.same("entries", ours.get("Entries"), match[1] if match else None)


COMPARERS = {
    0x01: compare_power_management, 0x02: compare_agp, 0x0E: compare_agp,
    0x04: compare_slot_numbering, 0x05: compare_msi, 0x08: compare_hypertransport,
    0x09: compare_vendor_specific, 0x0A: compare_debug_port, 0x0D: compare_bridge_subsystem,
    0x10: compare_pci_express, 0x11: compare_msix, 0x13: compare_advanced_features,
    0x14: compare_enhanced_allocation,
}


def compare(ours, theirs, header_types):
    problems = []
    compared = 0
    for address in sorted(set(ours) | set(theirs)):
        where = "%02x:%02x.%x" % address
        if address not in ours or address not in theirs:
            problems.append("%s: listed by %s only" % (where, "lspci" if address in theirs else "busroll"))
            continue
        our, their = ours[address], theirs[address]
        if our["ended"]:
            problems.append("%s: the list ended early: %s" % (where, our["ended"]))
        if header_types.get(address) == 1:  # L8
            compared += 1
            unnamed = their["subsystem_text"] is not None and re.search(
                r" Device \[[0-9a-f]{4}:[0-9a-f]{4}\]$", their["subsystem_text"])
            if our["subsystem"] is None and unnamed:
                pass
            elif our["subsystem"] != their["subsystem"]:
                problems.append("%s: bridge subsystem %r, lspci %r" % (where, our["subsystem"],
                                                                      their["subsystem"]))
        if set(our["capabilities"]) != set(their["capabilities"]):
            problems.append("%s: offsets %s, lspci %s" % (
                where, sorted("%02x" % o for o in our["capabilities"]),
                sorted("%02x" % o for o in their["capabilities"])))
        for offset in sorted(set(our["capabilities"]) & set(their["capabilities"])):
            capability_id, text = our["capabilities"][offset]
            lines = their["capabilities"][offset]
            c = Comparison("%s [%02x]" % (where, offset))
            name = LSPCI_NAMES.get(capability_id, "#%02x" % capability_id)
            c.same("ID %02X" % capability_id, True, lines[0].startswith(name))
            comparer = COMPARERS.get(capability_id)
            if comparer and lines[0].startswith(name):
                comparer(c, fields(after_name(text)), lines)
            problems += c.problems
            compared += c.compared
    return problems, compared


NAMES = ["Power management", "AGP 8x", "AGP", "Slot numbering", "MSI-X", "MSI", "HyperTransport",
         "Vendor specific", "Debug port", "Bridge subsystem", "PCI Express", "Advanced features",
         "Enhanced allocation"]


def after_name(text):
    """The fields of a capability's text, past its name."""
    for name in NAMES:
        if text.startswith(name + " ") or text == name:
            return text[len(name):].strip()
    return text


def header_types(dump_text):
    """Header Type layouts (bits 6..0 of 0Eh) per address of a dump."""
    layouts = {}
    current = None
    for line in dump_text.split("\n"):
        match = LSPCI_FUNCTION.match(line)
        if match:
            current = (int(match[2], 16), int(match[3], 16), int(match[4], 16)) \
                if (match[1] or "0000") == "0000" else None
            continue
        if current is not None and line.startswith("00: "):
            layouts[current] = int(line.split()[15], 16) & 0x7F
    return layouts


def main(argv):
    if len(argv) < 4 or argv[1] not in ("dump", "live"):
        print(__doc__)
        return 2
    mode, program, ids_file = argv[1:4]
    if mode == "dump":
        dump = argv[4]
        ours_text, _ = run([program, "--ids", ids_file, dump, "-d"])
        theirs_text, status = run(["lspci", "-F", dump, "-vv", "-nn"])
        dump_text, _ = run(["lspci", "-F", dump, "-x"])
    else:
        ours_text, _ = run([program, "--dos-bytes", "--ids", ids_file, "-d"])
        theirs_text, status = run(["lspci", "-D", "-vv", "-nn"])
        dump_text, _ = run(["lspci", "-D", "-x"])
        if "<access denied>" in theirs_text:
            print("SKIP: not root, lspci cannot read the capabilities")
            return 77
    if status != 0:
        print("lspci failed (%d)" % status)
        return 1
    ours = listing_functions(ours_text)
    theirs = lspci_functions(theirs_text, "0000")
    problems, compared = compare(ours, theirs, header_types(dump_text))
    capabilities = sum(len(f["capabilities"]) for f in ours.values())
    if not problems and capabilities == 0:
        print("SKIP: no capability to compare (%d functions)" % len(ours))
        return 77
    for problem in problems:
        print(problem)
    print("%d functions, %d capabilities, %d fields compared, %d differences" % (
        len(ours), capabilities, compared, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
