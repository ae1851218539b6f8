#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""The identify listing's names against lspci's, from the same pci.ids.

  identify_oracle.py dump BUSROLL-SIM BUSROLL.IDS PCI.IDS DUMP
      busroll-sim --ids BUSROLL.IDS DUMP -i  against  lspci -F DUMP -nn -v -i PCI.IDS
  identify_oracle.py live BUSROLL BUSROLL.IDS PCI.IDS
      busroll --ids BUSROLL.IDS -i  against  lspci -D -nn -v -i PCI.IDS (domain 0000)

For every function of both, the vendor, device and subsystem names must be
what lspci prints. lspci arranges them its own way; these rules of its, and
only these, are applied to the listing's names before they are compared:

  R1  "VENDOR DEVICE [vvvv:dddd]": the two names joined by a blank.
  R2  a device that pci.ids lacks is "Device", after the vendor's name when
      pci.ids has the vendor and alone when it does not.
  R3  "Subsystem: SUBVENDOR SUBSYSTEM [ssvv:ssdd]": the subsystem vendor's
      name before the subsystem's.
  R4  a subsystem that pci.ids lacks under the device is "Device" after the
      subsystem vendor's name (alone when pci.ids lacks that vendor too),
      except that one equal to the device itself (the same two IDs) takes
      the device's name.
  R5  a bridge (class 0604, 0607 or 0609) has its subsystem shown from its
      Subsystem ID capability; the listing shows none for a bridge.
Exit status 0 when all agree, 1 with the differences, 77 (skip) when there
is nothing to compare.
"""
import re
import subprocess
import sys

FUNCTION = re.compile(r"^\[(\d+)\]:\[ ?(\d+)\](?::\[(\d)\] |     )(.{10}) ([0-9A-F]{4}):([0-9A-F]{4})(?: (.*))?$")
SUBSYSTEM = re.compile(r"^ +Subsystem  ([0-9A-F]{4}):([0-9A-F]{4}) (.*)$")
LSPCI_FUNCTION = re.compile(r"^(?:([0-9a-f]{4}):)?([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) ")


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.stdout.decode("utf-8", "surrogateescape"), done.returncode


def listing_functions(text):
    """The identify listing: per address the names text (with its
    continuation pieces) and the subsystem (IDs and pieces) if shown."""
    functions = {}
    current = None
    target = None  # the pieces that a continuation line goes on
    for line in text.replace("\r\n", "\n").split("\n"):
        match = FUNCTION.match(line)
        if match:
            bus, device, function = int(match[1]), int(match[2]), int(match[3] or 0)
            current = {"ids": (match[5], match[6]), "names": [match[7]] if match[7] else [],
                       "subsystem": None}
            functions[(bus, device, function)] = current
            target = current["names"]
            continue
        match = SUBSYSTEM.match(line)
        if match and current is not None and len(line) - len(line.lstrip(" ")) < 20:
            current["subsystem"] = {"ids": (match[1], match[2]), "names": [match[3]]}
            target = current["subsystem"]["names"]
            continue
        if line.startswith(" " * 20) and target is not None:
            target.append(line.strip(" "))
    return functions


def joinings(pieces):
    """Every text the pieces can be: each break was a blank or nothing."""
    texts = [pieces[0]] if pieces else [""]
    for piece in pieces[1:]:
        texts = [t + joint + piece for t in texts for joint in (" ", "")]
    return texts


MARKED = re.compile(r"\?[0-9A-F]{4}")


def lspci_form(text):
    """The listing's "VENDOR | DEVICE" as lspci prints it (R1, R2)."""
    if " | " not in text:
        return None
    vendor, device = text.split(" | ", 1)
    if MARKED.fullmatch(vendor):
        return "Device"
    if MARKED.fullmatch(device):
        return vendor + " Device"
    return vendor + " " + device


def lspci_functions(text, domain_wanted):
    functions = {}
    current = None
    for line in text.split("\n"):
        match = LSPCI_FUNCTION.match(line)
        if match:
            domain = match[1] or "0000"
            current = {"line": line, "subsystem": None}
            if domain == domain_wanted:
                functions[(int(match[2], 16), int(match[3], 16), int(match[4], 16))] = current
            continue
        if current is not None and line.startswith("\tSubsystem: "):
            current["subsystem"] = line[len("\tSubsystem: "):]
    return functions


def names_before(text, ids):
    """What lspci prints before " [vvvv:dddd]"."""
    tag = " [%s:%s]" % (ids[0].lower(), ids[1].lower())
    at = text.rfind(tag)
    return None if at < 0 else text[:at]


def compare(ours, theirs):
    problems = []
    for address in sorted(set(ours) | set(theirs)):
        where = "%02x:%02x.%x" % address
        if address not in ours or address not in theirs:
            problems.append("%s: listed by %s only" % (where, "lspci" if address in theirs else "busroll"))
            continue
        our, their = ours[address], theirs[address]
        head = their["line"].split("]: ", 1)[1] if "]: " in their["line"] else ""
        lspci_names = names_before(head, our["ids"])
        forms = [lspci_form(text) for text in joinings(our["names"])]
        if lspci_names is None or lspci_names not in forms:
            problems.append("%s: listing %r, lspci %r" % (where, our["names"], lspci_names))
            continue
        sub, lspci_sub = our["subsystem"], their["subsystem"]
        if sub is not None:
            sub_names = names_before(lspci_sub or "", sub["ids"])
            if sub_names is None or not any(sub_names == text or sub_names.endswith(" " + text)
                                            for text in joinings(sub["names"])):   # R3
                problems.append("%s: subsystem %r, lspci %r" % (where, sub["names"], lspci_sub))
        elif lspci_sub is not None and re.search(r" \[06(04|07|09)\]: ", their["line"]):
            pass                                                        # R5
        elif lspci_sub is not None:
            ids = re.search(r"\[([0-9a-f]{4}):([0-9a-f]{4})\]$", lspci_sub)
            sub_names = names_before(lspci_sub, (ids[1], ids[2])) if ids else None
            same_as_device = ids is not None and (ids[1].upper(), ids[2].upper()) == our["ids"]
            device_name = lspci_names.split(" ", 1)[1] if " " in lspci_names else ""
            if sub_names is None:
                problems.append("%s: lspci subsystem %r unreadable" % (where, lspci_sub))
            elif sub_names == "Device" or sub_names.endswith(" Device"):
                pass                                                    # R4
            elif same_as_device and device_name and sub_names.endswith(device_name):
                pass                                                    # R4, the device itself
            else:
                problems.append("%s: no subsystem line, lspci %r" % (where, lspci_sub))
    return problems


def main(argv):
    if len(argv) < 5 or argv[1] not in ("dump", "live"):
        print(__doc__)
        return 2
    mode, program, ids_file, pci_ids = argv[1:5]
    if mode == "dump":
        dump = argv[5]
        ours_text, _ = run([program, "--ids", ids_file, dump, "-i"])
        theirs_text, status = run(["lspci", "-F", dump, "-nn", "-v", "-i", pci_ids])
    else:
        ours_text, _ = run([program, "--dos-bytes", "--ids", ids_file, "-i"])
        theirs_text, status = run(["lspci", "-D", "-nn", "-v", "-i", pci_ids])
    if status != 0:
        print("lspci failed (%d)" % status)
        return 1
    if "(pci.ids " not in ours_text:
        print("the listing has no names:\n" + ours_text)
        return 1
    ours = listing_functions(ours_text)
    theirs = lspci_functions(theirs_text, "0000")
    if not ours and not theirs:
        print("SKIP: no PCI function to compare")
        return 77
    problems = compare(ours, theirs)
    for problem in problems:
        print(problem)
    print("%d functions, %d differences" % (len(ours), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
