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
  R3  "Subsystem: SUBVENDOR SUBSYSTEM [ssvv:ssdd]": the listing's
      "SUBVENDOR | SUBSYSTEM" joined by a blank.
  R4  a subsystem that pci.ids lacks under the device is "Device" after the
      subsystem vendor's name (alone when pci.ids lacks that vendor too),
      except that one equal to the device itself (the same two IDs) takes
      the device's name.
  R5  a bridge (class 0604, 0607 or 0609) has its subsystem shown from its
      Subsystem ID capability; the listing shows none for a bridge.
  R6  no "Subsystem:" line for a Subsystem Vendor ID of 0000 or FFFF, where
      the listing shows one.
  R7  names in pci.ids's UTF-8, where the listing has their ASCII forms
      (docs/ids-file.md): lspci's text is made ASCII by those rules first.
Exit status 0 when all agree, 1 with the differences, 77 (skip) when there
is nothing to compare.
"""
import re
import subprocess
import sys
import unicodedata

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

# docs/ids-file.md: letters of Latin-1 and Latin Extended-A that are no
# letter with a diacritic, and the signs of its table.
ASCII_FORMS = {
    "\u00df": "ss", "\u00c6": "AE", "\u00e6": "ae", "\u0152": "OE", "\u0153": "oe",
    "\u0132": "IJ", "\u0133": "ij", "\u00de": "Th", "\u00fe": "th", "\u00d0": "D", "\u00f0": "d",
    "\u0110": "D", "\u0111": "d", "\u0126": "H", "\u0127": "h", "\u0131": "i", "\u0138": "k",
    "\u013f": "L", "\u0140": "l", "\u0149": "n", "\u014a": "N", "\u014b": "n", "\u0166": "T",
    "\u0167": "t", "\u017f": "s", "\u00d7": "x", "\u00f7": "/", "\u00d8": "O", "\u00f8": "o",
    "\u0141": "L", "\u0142": "l",
    "\u00a0": " ", "\u00a1": "!", "\u00a2": "c", "\u00a3": "L", "\u00a5": "Y", "\u00a6": "|",
    "\u00a9": "(C)", "\u00ae": "(R)", "\u2122": "(TM)", "\u00ab": "<<", "\u00bb": ">>",
    "\u00bc": "1/4", "\u00bd": "1/2", "\u00be": "3/4", "\u00ad": "-", "\u00b0": "o", "\u00b1": "+-",
    "\u00b9": "1", "\u00b2": "2", "\u00b3": "3", "\u00b5": "u", "\u00b7": ".", "\u00bf": "?",
    "\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "-",
    "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"', "\u2026": "...",
}


def ascii_form(text):
    """lspci's UTF-8 text as BUSROLL.IDS holds it (R7): a letter with a
    diacritic its letter, the others of the table their forms; a character
    that the rules do not cover stays, and the comparison shows it."""
    out = []
    for character in text:
        if character in ASCII_FORMS:
            out.append(ASCII_FORMS[character])
        elif "\u00c0" <= character <= "\u017f":
            base = unicodedata.normalize("NFD", character)[0]
            out.append(base if base.isascii() else character)
        else:
            out.append(character)
    return "".join(out)


def lspci_form(text):
    """The listing's "VENDOR | DEVICE" (or "SUBVENDOR | SUBSYSTEM") as lspci
    prints it (R1, R2, R3, R4)."""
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
            current["line"] = ascii_form(line)
            continue
        if current is not None and line.startswith("\tSubsystem: "):
            current["subsystem"] = ascii_form(line[len("\tSubsystem: "):])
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
        problems += compare_subsystem(where, our, their, lspci_names)
    return problems


def compare_subsystem(where, our, their, lspci_names):
    sub, lspci_sub = our["subsystem"], their["subsystem"]
    bridge = re.search(r" \[06(04|07|09)\]: ", their["line"])
    if sub is None:
        if lspci_sub is None or bridge:                                 # R5
            return []
        return ["%s: no subsystem line, lspci %r" % (where, lspci_sub)]
    if lspci_sub is None:
        if sub["ids"][0] in ("0000", "FFFF"):                           # R6
            return []
        return ["%s: subsystem %r, lspci none" % (where, sub["names"])]
    sub_names = names_before(lspci_sub, sub["ids"])
    texts = joinings(sub["names"])
    forms = [lspci_form(text) for text in texts]
    # R4, the device itself: its subsystem named as the function is.
    if sub["ids"] == our["ids"] and any(MARKED.fullmatch(text.partition(" | ")[2]) for text in texts):
        forms.append(lspci_names)
    if sub_names is None or sub_names not in forms:
        return ["%s: subsystem %r, lspci %r" % (where, sub["names"], lspci_sub)]
    return []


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
