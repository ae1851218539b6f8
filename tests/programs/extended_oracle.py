#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""The details listing's extended capabilities against lspci -vv's.

  extended_oracle.py dump BUSROLL-SIM BUSROLL.IDS DUMP
      busroll-sim --ids BUSROLL.IDS DUMP -d  against  lspci -F DUMP -vv
  extended_oracle.py live BUSROLL BUSROLL.IDS
      busroll --dos-bytes --ids BUSROLL.IDS -d  against  lspci -D -vv
      (domain 0000; as root, where both read 4096 bytes a PCI Express function)

For every function both list, the extended capabilities (offsets 100h and
up) must be the same: offsets, IDs (by the name lspci gives them, E1) and
versions, and these fields must agree:

  AER             the Uncorrectable and Correctable Error Status bits that
                  lspci names (E2), the First Error Pointer
  Serial number   the 8 bytes
  Vendor specific ID, revision and length
  DVSEC           vendor, ID, revision and length
  ACS             every capability and control bit
  ARI             next function, MFVC, ACS, function group
  SR-IOV          VF enable, initial, total and enabled VFs, VF offset and
                  stride, VF Device ID
  Resizable BAR   each BAR's index, current size and supported sizes
  LTR             the two latencies in ns
  L1 PM substates the five capability bits and the four enable bits

lspci words them its own way; these rules of its, and only these, are
applied to its text before the values are compared:

  E1  the name of an ID: 0001 "Advanced Error Reporting", 0002 and 0009
      "Virtual Channel", 0003 "Device Serial Number", 0004 "Power Budgeting",
      0005 "Root Complex Link", 0006 "Root Complex Internal Link", 0007
      "Root Complex Event Collector", 0008 "Multi-Function Virtual Channel",
      000A "Root Complex Register Block", 000B "Vendor Specific Information",
      000D "Access Control Services", 000E "Alternative Routing-ID
      Interpretation", 000F "Address Translation Service", 0010 "Single Root
      I/O Virtualization", 0012 "Multicast", 0013 "Page Request Interface",
      0015 "Physical Resizable BAR", 0017 "Transaction Processing Hints",
      0018 "Latency Tolerance Reporting", 0019 "Secondary PCI Express", 001B
      "Process Address Space ID", 001D "Downstream Port Containment", 001E
      "L1 PM Substates", 001F "Precision Time Measurement", 0023 "Designated
      Vendor-Specific", 0024 "VF Resizable BAR", 0025 "Data Link Feature",
      0026 "Physical Layer 16.0 GT/s", 0027 "Lane Margining at the
      Receiver", 002A "Physical Layer 32.0 GT/s", 002E "Data Object
      Exchange", 0030 "Integrity & Data Encryption"; an ID it does not name
      is "Extended Capability ID" and the ID in hexadecimal; a header it
      cannot read is "<chain broken>" (not compared).
  E2  the status flags under its names: DLP SDES TLP FCP CmpltTO CmpltAbrt
      UnxCmplt RxOF MalfTLP ECRC UnsupReq ACSViol, and RxErr BadTLP BadDLLP
      Rollover Timeout AdvNonFatalErr (ours DLP SDES TLP FCP CTO CA UC RO MTLP
      ECRC UR ACSV and RE BTLP BDLLP RRO RTO ANFE); bits it does not name are
      not compared.
  E3  numbers are lower-case hexadecimal (the first error pointer, the VSEC
      ID and length in 3 digits, the DVSEC vendor and ID, the VF Device ID),
      the serial number as 8 bytes joined by "-", the upper byte first.
  E4  the ACS bits are SrcValid TransBlk ReqRedir CmpltRedir UpstreamFwd
      EgressCtrl DirectTrans (ours V B R C U E T).
  E5  the L1 PM substates bits are PCI-PM_L1.2 PCI-PM_L1.1 ASPM_L1.2
      ASPM_L1.1 L1_PM_Substates (ours PM-L1.2 PM-L1.1 ASPM-L1.2 ASPM-L1.1
      L1SS).
  E6  a resizable BAR's sizes are "16MB", "2GB", "1TB" joined by blanks.

Exit status 0 when all agree, 1 with the differences, 77 (skip) when there
is no extended capability to compare.
"""
import re
import subprocess
import sys

FUNCTION = re.compile(r"^\[(\d+)\]:\[ ?(\d+)\](?::\[(\d)\] |     )")
EXTENDED = re.compile(r"^    \[([0-9A-F]{3})\] ([0-9A-F]{4}) (\S+) v(\d+)(.*)$")
CONTINUATION = re.compile(r"^ {12}(\S.*)$")
LSPCI_FUNCTION = re.compile(r"^(?:([0-9a-f]{4}):)?([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) ")
LSPCI_EXTENDED = re.compile(r"^\tCapabilities: \[([0-9a-f]{3}) v(\d+)\] (.*)$")

LSPCI_NAMES = [  # E1, the longer names first
    (0x0001, "Advanced Error Reporting"), (0x0008, "Multi-Function Virtual Channel"),
    (0x0002, "Virtual Channel"), (0x0003, "Device Serial Number"),
    (0x0004, "Power Budgeting"), (0x0006, "Root Complex Internal Link"),
    (0x0005, "Root Complex Link"), (0x0007, "Root Complex Event Collector"),
    (0x000A, "Root Complex Register Block"), (0x000B, "Vendor Specific Information"),
    (0x000D, "Access Control Services"), (0x000E, "Alternative Routing-ID Interpretation"),
    (0x000F, "Address Translation Service"), (0x0010, "Single Root I/O Virtualization"),
    (0x0012, "Multicast"), (0x0013, "Page Request Interface"),
    (0x0024, "VF Resizable BAR"), (0x0015, "Physical Resizable BAR"),
    (0x0017, "Transaction Processing Hints"), (0x0018, "Latency Tolerance Reporting"),
    (0x0019, "Secondary PCI Express"), (0x001B, "Process Address Space ID"),
    (0x001D, "Downstream Port Containment"), (0x001E, "L1 PM Substates"),
    (0x001F, "Precision Time Measurement"), (0x0023, "Designated Vendor-Specific"),
    (0x0025, "Data Link Feature"), (0x0026, "Physical Layer 16.0 GT/s"),
    (0x0027, "Lane Margining at the Receiver"), (0x002A, "Physical Layer 32.0 GT/s"),
    (0x002E, "Data Object Exchange"), (0x0030, "Integrity & Data Encryption"),
]
UE_NAMES = {"DLP": "DLP", "SDES": "SDES", "TLP": "TLP", "FCP": "FCP", "CmpltTO": "CTO",  # E2
            "CmpltAbrt": "CA", "UnxCmplt": "UC", "RxOF": "RO", "MalfTLP": "MTLP",
            "ECRC": "ECRC", "UnsupReq": "UR", "ACSViol": "ACSV"}
CE_NAMES = {"RxErr": "RE", "BadTLP": "BTLP", "BadDLLP": "BDLLP", "Rollover": "RRO",
            "Timeout": "RTO", "AdvNonFatalErr": "ANFE"}
ACS_NAMES = {"SrcValid": "V", "TransBlk": "B", "ReqRedir": "R", "CmpltRedir": "C",  # E4
             "UpstreamFwd": "U", "EgressCtrl": "E", "DirectTrans": "T"}
L1_NAMES = {"PCI-PM_L1.2": "PM-L1.2", "PCI-PM_L1.1": "PM-L1.1", "ASPM_L1.2": "ASPM-L1.2",  # E5
            "ASPM_L1.1": "ASPM-L1.1", "L1_PM_Substates": "L1SS"}


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.stdout.decode("utf-8", "surrogateescape"), done.returncode


def listing_functions(text):
    """{(bus, device, function): {offset: (id, version, {field: value})}}."""
    functions = {}
    current = None
    last = None
    for line in text.replace("\r\n", "\n").split("\n"):
        match = FUNCTION.match(line)
        if match:
            bus, device, function = match.group(1), match.group(2), match.group(3) or "0"
            current = functions.setdefault((int(bus), int(device), int(function)), {})
            last = None
            continue
        match = EXTENDED.match(line)
        if match and current is not None:
            offset = int(match.group(1), 16)
            last = [int(match.group(2), 16), int(match.group(4)), match.group(5)]
            current[offset] = last
            continue
        match = CONTINUATION.match(line)
        if match and last is not None:
            # A line broken inside a word (after a comma or a slash) goes on
            # with that word; one broken at a blank, with the next.
            last[2] += ("" if last[2].endswith((",", "/")) else " ") + match.group(1)
            continue
        if not line.startswith("    ["):
            continue
        last = None
    for caps in functions.values():
        for offset, (cap_id, version, fields) in list(caps.items()):
            caps[offset] = (cap_id, version, ours_fields(cap_id, fields))
    return functions


def words(fields):
    found = {}
    for word in fields.split():
        if "=" in word:
            key, value = word.split("=", 1)
            found[key] = value
        elif word.endswith("+") or word.endswith("-"):
            found[word[:-1]] = word[-1]
    return found


def set_of(value):
    return set() if value in (None, "none") else set(value.split(","))


def ours_fields(cap_id, text):
    """The compared fields of our line, in the terms of lspci's below."""
    w = words(text)
    if cap_id == 0x0001:
        return {"ue": set_of(w.get("UESta")) & set(UE_NAMES.values()),
                "ce": set_of(w.get("CESta")) & set(CE_NAMES.values()),
                "first": int(w["FirstErr"], 16)}
    if cap_id == 0x0003:
        return {"serial": w["Serial"].lower()}
    if cap_id == 0x000B:
        return {"id": int(w["ID"], 16), "rev": int(w["Rev"]), "len": int(w["Length"])}
    if cap_id == 0x0023:
        return {"vendor": int(w["Vendor"], 16), "id": int(w["ID"], 16), "rev": int(w["Rev"]),
                "len": int(w["Length"])}
    if cap_id == 0x000D:
        return {"cap": set_of(w["Cap"]), "ctl": set_of(w["Ctl"])}
    if cap_id == 0x000E:
        return {"next": int(w["NextFn"]), "mfvc": w["MFVC"], "acs": w["ACS"], "group": int(w["Group"])}
    if cap_id == 0x0010:
        return {"enable": w["Enable"], "initial": int(w["InitialVFs"]), "total": int(w["TotalVFs"]),
                "vfs": int(w["VFs"]), "offset": int(w["Offset"]), "stride": int(w["Stride"]),
                "device": int(w["VFDevice"], 16)}
    if cap_id == 0x0015:
        bars = {}
        for key, value in w.items():
            if key.startswith("BAR"):
                current, supported = value.split("/")
                bars[int(key[3:])] = (current, "" if supported == "none" else supported.replace(",", " "))
        return {"bars": bars}
    if cap_id == 0x0018:
        return {"snoop": w["MaxSnoop"], "nosnoop": w["MaxNoSnoop"]}
    if cap_id == 0x001E:
        return {"supports": set_of(w["Supports"]), "enabled": set_of(w["Enabled"])}
    return {}


def flags(text, names):
    """The names (mapped) of the Name+ flags among `names` in lspci's text."""
    found = set()
    for word in text.split():
        word = word.rstrip(",")
        if word[:-1] in names and word.endswith("+"):
            found.add(names[word[:-1]])
    return found


def lspci_fields(cap_id, head, lines):
    body = "\n".join(lines)
    line = lambda label: next((l for l in lines if l.strip().startswith(label)), "")
    if cap_id == 0x0001:
        first = re.search(r"First Error Pointer: ([0-9a-f]+)", body)
        return {"ue": flags(line("UESta:").split(":", 1)[1], UE_NAMES),
                "ce": flags(line("CESta:").split(":", 1)[1], CE_NAMES),
                "first": int(first.group(1), 16)}
    if cap_id == 0x0003:
        return {"serial": head.split()[-1].replace("-", "")}
    if cap_id == 0x000B:
        m = re.search(r"ID=([0-9a-f]+) Rev=(\d+) Len=([0-9a-f]+)", head)
        return {"id": int(m.group(1), 16), "rev": int(m.group(2)), "len": int(m.group(3), 16)}
    if cap_id == 0x0023:
        m = re.search(r"Vendor=([0-9a-f]+) ID=([0-9a-f]+) Rev=(\d+) Len=(\d+)", head)
        return {"vendor": int(m.group(1), 16), "id": int(m.group(2), 16), "rev": int(m.group(3)),
                "len": int(m.group(4))}
    if cap_id == 0x000D:
        return {"cap": flags(line("ACSCap:"), ACS_NAMES), "ctl": flags(line("ACSCtl:"), ACS_NAMES)}
    if cap_id == 0x000E:
        cap, ctl = line("ARICap:"), line("ARICtl:")
        return {"next": int(re.search(r"Next Function: (\d+)", cap).group(1)),
                "mfvc": "+" if "MFVC+" in cap else "-", "acs": "+" if "ACS+" in cap else "-",
                "group": int(re.search(r"Function Group: (\d+)", ctl).group(1))}
    if cap_id == 0x0010:
        counts = re.search(r"Initial VFs: (\d+), Total VFs: (\d+), Number of VFs: (\d+)", body)
        vf = re.search(r"VF offset: (\d+), stride: (\d+), Device ID: ([0-9a-f]+)", body)
        return {"enable": "+" if "Enable+" in line("IOVCtl:") else "-",
                "initial": int(counts.group(1)), "total": int(counts.group(2)),
                "vfs": int(counts.group(3)), "offset": int(vf.group(1)), "stride": int(vf.group(2)),
                "device": int(vf.group(3), 16)}
    if cap_id == 0x0015:
        bars = {}
        for m in re.finditer(r"BAR (\d+): current size: (\S+), supported:(.*)", body):
            bars[int(m.group(1))] = (m.group(2), m.group(3).strip())
        return {"bars": bars}
    if cap_id == 0x0018:
        snoop = re.search(r"Max snoop latency: (\d+)ns", body)
        nosnoop = re.search(r"Max no snoop latency: (\d+)ns", body)
        return {"snoop": snoop.group(1) + "ns", "nosnoop": nosnoop.group(1) + "ns"}
    if cap_id == 0x001E:
        return {"supports": flags(line("L1SubCap:"), L1_NAMES),
                "enabled": flags(line("L1SubCtl1:"), L1_NAMES)}
    return {}


def lspci_id(name):
    for cap_id, lspci_name in LSPCI_NAMES:
        if name.startswith(lspci_name):
            return cap_id
    m = re.match(r"Extended Capability ID (?:0x)?([0-9a-f]+)", name)
    return int(m.group(1), 16) if m else None


def lspci_functions(text):
    functions = {}
    current = None
    capability = None
    for line in text.split("\n"):
        match = LSPCI_FUNCTION.match(line)
        if match:
            domain = int(match.group(1) or "0", 16)
            key = (int(match.group(2), 16), int(match.group(3), 16), int(match.group(4), 16))
            current = functions.setdefault(key, {}) if domain == 0 else None
            capability = None
            continue
        if current is None:
            continue
        match = LSPCI_EXTENDED.match(line)
        if match:
            capability = [int(match.group(2)), match.group(3), []]
            current[int(match.group(1), 16)] = capability
            continue
        if line.startswith("\tCapabilities:") or not line.startswith("\t\t"):
            capability = None
            continue
        if capability is not None:
            capability[2].append(line.strip())
    for caps in functions.values():
        for offset, (version, head, lines) in list(caps.items()):
            cap_id = lspci_id(head)
            if cap_id is None:
                del caps[offset]  # <chain broken> and the like
                continue
            caps[offset] = (cap_id, version, lspci_fields(cap_id, head, lines))
    return functions


def compare(ours, theirs):
    problems, compared = [], 0
    for key in sorted(set(ours) & set(theirs)):
        a, b = ours[key], theirs[key]
        name = "%02x:%02x.%x" % key
        if sorted(a) != sorted(b):
            problems.append("%s: offsets %s, lspci %s" % (name, sorted("%x" % o for o in a),
                                                           sorted("%x" % o for o in b)))
            continue
        for offset in sorted(a):
            compared += 1
            if a[offset] != b[offset]:
                problems.append("%s [%x]: ours %r\n    lspci %r" % (name, offset, a[offset], b[offset]))
    return problems, compared


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    mode = sys.argv[1]
    if mode == "dump":
        sim, ids, dump = sys.argv[2:5]
        ours, _ = run([sim, "--ids", ids, dump, "-d"])
        theirs, status = run(["lspci", "-F", dump, "-vv"])
    else:
        program, ids = sys.argv[2:4]
        ours, _ = run([program, "--dos-bytes", "--ids", ids, "-d"])
        theirs, status = run(["lspci", "-D", "-vv"])
    if status != 0:
        print("lspci failed")
        return 1
    problems, compared = compare(listing_functions(ours), lspci_functions(theirs))
    if problems:
        print("\n".join(problems))
        return 1
    if compared == 0:
        print("SKIP: no extended capability to compare")
        return 77
    print("%d extended capabilities agree" % compared)
    return 0


if __name__ == "__main__":
    sys.exit(main())
