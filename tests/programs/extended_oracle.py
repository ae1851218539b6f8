# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""The details listing's extended capabilities against lspci -vv's.

For every function both list, the offsets of the extended capabilities
(100h and above) must be the same, each with the name lspci gives its ID
(E1) and the same version, and these fields must agree:

  AER               the uncorrectable and correctable status bits, each set
                    or clear (those lspci names, E2), the first error pointer
  Serial number     the serial number (E3)
  SR-IOV            VF enable, initial, total and enabled VFs, the first VF
                    offset, the stride, the VF device ID
  Resizable BAR     each BAR's index, current size and supported sizes (E4)
  ACS               the capability and control bits (E5)
  ARI               the next function, MFVC, ACS, the function group
  LTR               the maximum snoop and no-snoop latencies (E6)
  L1 PM substates   the substates supported and enabled (E7)
  Vendor specific   ID, revision, length (E8)
  DVSEC             vendor, ID, revision, length (E8)

A function whose extended list busroll does not show (the route to the
window failed, or its bus lies outside the window) while lspci shows one
is a difference too. The rules by which lspci's words are read:

  E1  the name of an ID: 0000 "Null", 0001 "Advanced Error Reporting", 0002
      and 0009 "Virtual Channel", 0003 "Device Serial Number", 0004 "Power
      Budgeting", 0005 "Root Complex Link", 0006 "Root Complex Internal
      Link", 0007 "Root Complex Event Collector Endpoint Association", 0008
      "Multi-Function Virtual Channel", 000A "Root Complex Register Block",
      000B "Vendor Specific Information", 000D "Access Control Services",
      000E "Alternative Routing-ID Interpretation (ARI)", 000F "Address
      Translation Service (ATS)", 0010 "Single Root I/O Virtualization
      (SR-IOV)", 0011 "Multi-Root I/O Virtualization", 0012 "Multicast", 0013
      "Page Request Interface (PRI)", 0015 "Physical Resizable BAR", 0016
      "Dynamic Power Allocation", 0017 "Transaction Processing Hints", 0018
      "Latency Tolerance Reporting", 0019 "Secondary PCI Express", 001A
      "Protocol Multiplexing", 001B "Process Address Space ID (PASID)", 001C
      "LN Requester", 001D "Downstream Port Containment", 001E "L1 PM
      Substates", 001F "Precision Time Measurement", 0020 "PCI Express over
      M_PHY", 0021 "FRS Queueing", 0022 "Readiness Time Reporting", 0023
      "Designated Vendor-Specific", 0024 "Virtual Resizable BAR", 0025 "Data
      Link Feature", 0026 "Physical Layer 16.0 GT/s", 0027 "Lane Margining
      at the Receiver", 0028 "Hierarchy ID", 0029 "Native PCIe Enclosure
      Management", 002E "Data Object Exchange", any other "Extended
      Capability ID 0x" and the ID in lower-case hexadecimal without
      leading zeros; the version is the "vN" in the brackets.
  E2  "UESta:" and "CESta:" lines of flags "Name+" / "Name-" under the
      names busroll uses; the bits lspci does not name are not compared.
      "First Error Pointer: HH".
  E3  the serial number as eight bytes, the highest first, joined by "-".
  E4  one line per BAR: "BAR N: current size: S, supported: S S ..."; a
      size is a number and MB, GB or TB (as busroll shows it). For a first
      entry that counts no BAR (a reserved value) lspci has an "<error"
      line instead: its BARs are not compared.
  E5  the bits by name: SrcValid (V), TransBlk (B), ReqRedir (R),
      CmpltRedir (C), UpstreamFwd (U), EgressCtrl (E), DirectTrans (T).
  E6  "Max snoop latency: Nns", "Max no snoop latency: Nns"; a latency
      whose scale lies past 5 is not compared (lspci computes it its own
      way).
  E7  PCI-PM_L1.2, PCI-PM_L1.1, ASPM_L1.2, ASPM_L1.1 and L1_PM_Substates for
      PM-L1.2, PM-L1.1, ASPM-L1.2, ASPM-L1.1 and L1SS; the enabled ones on
      the L1SubCtl1 line.
  E8  "ID=HHHH Rev=N Len=L" on the capability line: L in hexadecimal for
      a vendor-specific capability, in decimal for a DVSEC, which also has
      "Vendor=HHHH".
"""
import re

EXTENDED = re.compile(r"^    \[([0-9A-F]{3})\] ([0-9A-F]{4}) (.*)$")
EXTENDED_END = re.compile(r"^    \[([0-9A-F]{3})\] (?:next|register|header|bus) ")
ROUTE_FAILED = re.compile(r"^Extended capabilities not read: ")
FUNCTION = re.compile(r"^\[(\d+)\]:\[ ?(\d+)\](?::\[(\d)\] |     )")
LSPCI_FUNCTION = re.compile(r"^(?:([0-9a-f]{4}):)?([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) ")
LSPCI_EXTENDED = re.compile(r"^\tCapabilities: \[([0-9a-f]{3}) v(\d+)\] (.*)$")

LSPCI_NAMES = {  # E1
    0x0000: "Null", 0x0001: "Advanced Error Reporting", 0x0002: "Virtual Channel",
    0x0003: "Device Serial Number", 0x0004: "Power Budgeting", 0x0005: "Root Complex Link",
    0x0006: "Root Complex Internal Link",
    0x0007: "Root Complex Event Collector Endpoint Association",
    0x0008: "Multi-Function Virtual Channel", 0x0009: "Virtual Channel",
    0x000A: "Root Complex Register Block", 0x000B: "Vendor Specific Information",
    0x000D: "Access Control Services", 0x000E: "Alternative Routing-ID Interpretation (ARI)",
    0x000F: "Address Translation Service (ATS)",
    0x0010: "Single Root I/O Virtualization (SR-IOV)",
    0x0011: "Multi-Root I/O Virtualization", 0x0012: "Multicast",
    0x0013: "Page Request Interface (PRI)", 0x0015: "Physical Resizable BAR",
    0x0016: "Dynamic Power Allocation", 0x0017: "Transaction Processing Hints",
    0x0018: "Latency Tolerance Reporting", 0x0019: "Secondary PCI Express",
    0x001A: "Protocol Multiplexing", 0x001B: "Process Address Space ID (PASID)",
    0x001C: "LN Requester", 0x001D: "Downstream Port Containment", 0x001E: "L1 PM Substates",
    0x001F: "Precision Time Measurement", 0x0020: "PCI Express over M_PHY",
    0x0021: "FRS Queueing", 0x0022: "Readiness Time Reporting",
    0x0023: "Designated Vendor-Specific", 0x0024: "Virtual Resizable BAR",
    0x0025: "Data Link Feature", 0x0026: "Physical Layer 16.0 GT/s",
    0x0027: "Lane Margining at the Receiver", 0x0028: "Hierarchy ID",
    0x0029: "Native PCIe Enclosure Management", 0x002E: "Data Object Exchange",
}
ACS_BITS = [("SrcValid", "V"), ("TransBlk", "B"), ("ReqRedir", "R"), ("CmpltRedir", "C"),
            ("UpstreamFwd", "U"), ("EgressCtrl", "E"), ("DirectTrans", "T")]  # E5
L1SS_BITS = [("PCI-PM_L1.2", "PM-L1.2"), ("PCI-PM_L1.1", "PM-L1.1"), ("ASPM_L1.2", "ASPM-L1.2"),
             ("ASPM_L1.1", "ASPM-L1.1"), ("L1_PM_Substates", "L1SS")]  # E7


def listing_extended(text):
    """Per address: the extended capabilities (offset -> [id, text]), the line
    that ended the list early or stood in its place, and the route's line."""
    functions = {}
    current = None
    last = None
    route = None
    for line in text.replace("\r\n", "\n").split("\n"):
        if ROUTE_FAILED.match(line):
            route = line
            continue
        match = FUNCTION.match(line)
        if match:
            current = {"extended": {}, "ended": None, "route": route}
            functions[(int(match[1]), int(match[2]), int(match[3] or 0))] = current
            last = None
            continue
        if current is None:
            continue
        if EXTENDED_END.match(line):
            current["ended"] = line.strip()
            last = None
            continue
        match = EXTENDED.match(line)
        if match:
            last = [int(match[2], 16), match[3]]
            current["extended"][int(match[1], 16)] = last
            continue
        if line.startswith(" " * 12) and last is not None:
            # A line broken inside a word (after a comma or a slash) goes on
            # with that word; one broken at a blank, with the next.
            last[1] += ("" if last[1].endswith((",", "/")) else " ") + line.strip()
        elif not line.startswith(" " * 12):
            last = None
    return functions


def lspci_extended(text, domain_wanted):
    """Per address: offset -> [version, capability line, its lines]."""
    functions = {}
    current = None
    capability = None
    for line in text.split("\n"):
        match = LSPCI_FUNCTION.match(line)
        if match:
            current = {}
            capability = None
            if (match[1] or "0000") == domain_wanted:
                functions[(int(match[2], 16), int(match[3], 16), int(match[4], 16))] = current
            continue
        if current is None:
            continue
        match = LSPCI_EXTENDED.match(line)
        if match:
            capability = [match[2], match[3]]
            current[int(match[1], 16)] = capability
            continue
        if line.startswith("\t\t") and capability is not None:
            capability.append(line.strip())
        elif line.startswith("\t"):
            capability = None
    return functions


def fields(text):
    """The version and the fields after it: flags as name -> '+'/'-', values
    as name -> text, under 'v' the version."""
    found = {}
    tokens = text.split(" ")
    version = next((i for i, token in enumerate(tokens) if re.fullmatch(r"v\d+", token)), None)
    if version is None:
        return found
    found["v"] = tokens[version][1:]
    for token in tokens[version + 1:]:
        if "=" in token:
            name, value = token.split("=", 1)
            found[name] = value
        elif len(token) > 1 and token[-1] in "+-":
            found[token[:-1]] = token[-1]
    return found


def flags(line):
    """lspci's flags Name+ / Name- of one line."""
    return dict(re.findall(r"([A-Za-z0-9_.\-]+?)([+-])(?=\s|,|$)", line))


def line_of(lines, prefix):
    return next((line for line in lines if line.startswith(prefix)), "")


def named_set(ours):
    """Our set text ("A,B" or "none") as the set of its names."""
    return set() if ours in (None, "none") else set(ours.split(","))


def compare_set(c, what, ours, lspci_flags, names):
    """A set of ours against lspci's flags, for the (lspci name, our name)
    pairs that lspci shows."""
    shown = named_set(ours)
    for lspci_name, our_name in names:
        if lspci_name in lspci_flags:
            c.same("%s %s" % (what, our_name), our_name in shown, lspci_flags[lspci_name] == "+")


def compare_aer(c, ours, lines):
    for register in ("UESta", "CESta"):
        shown = flags(line_of(lines, register + ":"))
        compare_set(c, register, ours.get(register), shown, [(name, name) for name in shown])
    pointer = re.search(r"First Error Pointer: ([0-9a-f]{2})", line_of(lines, "AERCap:"))
    c.same("first error pointer", (ours.get("FirstErr") or "").lower(),
           pointer[1] if pointer else None)


def compare_serial(c, ours, lines):
    serial = re.search(r"Device Serial Number ((?:[0-9a-f]{2}-){7}[0-9a-f]{2})", lines[0])
    c.same("serial", (ours.get("Serial") or "").lower(),
           serial[1].replace("-", "") if serial else None)


def compare_sriov(c, ours, lines):
    c.same("enable", ours.get("Enable"), flags(line_of(lines, "IOVCtl:")).get("Enable"))
    counts = re.search(r"Initial VFs: (\d+), Total VFs: (\d+), Number of VFs: (\d+)",
                       line_of(lines, "Initial VFs:"))
    places = re.search(r"VF offset: (\d+), stride: (\d+), Device ID: ([0-9a-f]{4})",
                       line_of(lines, "VF offset:"))
    for name, match, group in (("InitialVFs", counts, 1), ("TotalVFs", counts, 2),
                               ("VFs", counts, 3), ("Offset", places, 1), ("Stride", places, 2)):
        c.same(name, ours.get(name), match[group] if match else None)
    c.same("VF device", (ours.get("VFDevice") or "").lower(), places[3] if places else None)


def compare_resizable_bar(c, ours, lines):
    if any(line.startswith("<error") for line in lines[1:]):
        return  # E4: a first entry that counts no BAR (a reserved value)
    theirs = {}
    for line in lines[1:]:
        match = re.match(r"BAR (\d+): current size: (\S+), supported:(.*)$", line)
        if match:
            theirs["BAR" + match[1]] = "%s/%s" % (match[2], ",".join(match[3].split()) or "none")
    c.same("BARs", {name: value for name, value in ours.items() if name.startswith("BAR")},
           theirs)


def compare_acs(c, ours, lines):
    compare_set(c, "capability", ours.get("Cap"), flags(line_of(lines, "ACSCap:")), ACS_BITS)
    compare_set(c, "control", ours.get("Ctl"), flags(line_of(lines, "ACSCtl:")), ACS_BITS)


def compare_ari(c, ours, lines):
    capability, control = line_of(lines, "ARICap:"), line_of(lines, "ARICtl:")
    following = re.search(r"Next Function: (\d+)", capability)
    group = re.search(r"Function Group: (\d+)", control)
    c.same("next function", ours.get("NextFn"), following[1] if following else None)
    c.same("MFVC", ours.get("MFVC"), flags(capability).get("MFVC"))
    c.same("ACS", ours.get("ACS"), flags(capability).get("ACS"))
    c.same("function group", ours.get("Group"), group[1] if group else None)


def latency(ours):
    """Our latency in ns, or None when its scale lies past 5 (E6)."""
    match = re.fullmatch(r"(\d+)(?:\*32\^(\d+))?ns", ours or "")
    if not match:
        return "unreadable %r" % ours
    scale = int(match[2] or 0)
    return None if scale > 5 else str(int(match[1]) * 32 ** scale)


def compare_ltr(c, ours, lines):
    for name, prefix in (("MaxSnoop", "Max snoop latency:"), ("MaxNoSnoop", "Max no snoop latency:")):
        value = latency(ours.get(name))
        if value is not None:
            theirs = re.search(r": (\d+)ns", line_of(lines, prefix))
            c.same(name, value, theirs[1] if theirs else None)


def compare_l1_substates(c, ours, lines):
    compare_set(c, "supported", ours.get("Supports"), flags(line_of(lines, "L1SubCap:")),
                L1SS_BITS)
    compare_set(c, "enabled", ours.get("Enabled"), flags(line_of(lines, "L1SubCtl1:")),
                L1SS_BITS[:4])


def compare_vendor_specific(c, ours, lines):
    match = re.search(r"ID=([0-9a-f]{4}) Rev=(\d+) Len=([0-9a-f]+)", lines[0])
    c.same("ID", (ours.get("ID") or "").lower(), match[1] if match else None)
    c.same("revision", ours.get("Rev"), match[2] if match else None)
    c.same("length", ours.get("Length"), str(int(match[3], 16)) if match else None)


def compare_dvsec(c, ours, lines):
    match = re.search(r"Vendor=([0-9a-f]{4}) ID=([0-9a-f]{4}) Rev=(\d+) Len=(\d+)", lines[0])
    c.same("vendor", (ours.get("Vendor") or "").lower(), match[1] if match else None)
    c.same("ID", (ours.get("ID") or "").lower(), match[2] if match else None)
    c.same("revision", ours.get("Rev"), match[3] if match else None)
    c.same("length", ours.get("Length"), match[4] if match else None)


COMPARERS = {
    0x0001: compare_aer, 0x0003: compare_serial, 0x0010: compare_sriov,
    0x0015: compare_resizable_bar, 0x000D: compare_acs, 0x000E: compare_ari,
    0x0018: compare_ltr, 0x001E: compare_l1_substates, 0x000B: compare_vendor_specific,
    0x0023: compare_dvsec,
}


def lspci_name(capability_id):
    return LSPCI_NAMES.get(capability_id, "Extended Capability ID 0x%x" % capability_id)


def compare(ours, theirs, comparison):
    """The extended lists of the functions that both list. Gives the problems,
    the number of fields compared and of capabilities lspci shows."""
    problems = []
    compared = 0
    shown = 0
    for address in sorted(set(ours) & set(theirs)):
        where = "%02x:%02x.%x" % address
        our, their = ours[address], theirs[address]
        shown += len(their)
        if our["ended"]:
            problems.append("%s: the extended list ended early: %s" % (where, our["ended"]))
        if their and not our["extended"] and our["route"]:
            problems.append("%s: lspci shows extended capabilities, busroll: %s" %
                            (where, our["route"]))
            continue
        if set(our["extended"]) != set(their):
            problems.append("%s: extended offsets %s, lspci %s" % (
                where, sorted("%03x" % o for o in our["extended"]),
                sorted("%03x" % o for o in their)))
        for offset in sorted(set(our["extended"]) & set(their)):
            capability_id, text = our["extended"][offset]
            version, *lines = their[offset]
            c = comparison("%s [%03x]" % (where, offset))
            name = lspci_name(capability_id)
            named = lines[0] == name or lines[0].startswith((name + " ", name + ":"))
            c.same("ID %04X" % capability_id, True, named)
            ours_fields = fields(text)
            c.same("version", ours_fields.get("v"), version)
            if named and capability_id in COMPARERS:
                COMPARERS[capability_id](c, ours_fields, lines)
            problems += c.problems
            compared += c.compared
    return problems, compared, shown
