#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""The tree listing's structure against lspci's tree.

  tree_oracle.py dump BUSROLL-SIM BUSROLL.IDS DUMP
      busroll-sim --ids BUSROLL.IDS DUMP -t  against  lspci -t -F DUMP
  tree_oracle.py self-test
      the readers and the comparison on trees written for them: they agree
      where they should and find each difference they should

For every function of domain 0000 both must say the same of where it
hangs: under which bridge (its bus, device and function), or at a root.
lspci draws bus 00 and each bus that no bridge reaches as roots of their
own; the listing draws bus 0 at the root and those buses after the line
"Reached by no bridge:". Both must list the same functions.
Exit status 0 when they agree, 1 with the differences, 77 (skip) when there
is nothing to compare.

As a module: listing_parents(text) and lspci_parents(text) read the two
trees, compare(ours, theirs) gives the differences (the QEMU suite compares
BUSROLL.COM's tree with lspci's on the machine file that BUSDUMP.COM wrote).
"""
import re
import subprocess
import sys

UNREACHED_LINE = "Reached by no bridge:"
# A function's line: the cells of the levels above, its own cell, the prefix.
LISTING_LINE = re.compile(r"^((?:[| ] )*)([+\\]-)?\[(\d+)\]:\[ ?(\d+)\](?::\[(\d)\] |     )")
ROOT = "root"
UNREACHED = "root of a bus no bridge reaches"


def listing_parents(text):
    """{(bus, device, function): parent} of the tree listing, the parent
    being the bridge's (bus, device, function), ROOT for bus 0's level 0 and
    UNREACHED for level 0 after the line that says so."""
    parents = {}
    path = []  # the function drawn last on each level
    top = ROOT
    for line in text.replace("\r\n", "\n").split("\n"):
        if line == UNREACHED_LINE:
            top = UNREACHED
            continue
        match = LISTING_LINE.match(line)
        if not match:
            continue
        level = len(match[1]) // 2 + (1 if match[2] else 0)
        if level > len(path):
            raise ValueError("a line two levels below the one before it: %r" % line)
        address = (int(match[3]), int(match[4]), int(match[5] or 0))
        if address in parents:
            raise ValueError("%02x:%02x.%x drawn twice" % address)
        parents[address] = path[level - 1] if level else top
        del path[level:]
        path.append(address)
    return parents


DEVICE = re.compile(r"(?<=-)([0-9a-f]{2})\.([0-7])")


class LspciTree:
    """lspci -t's drawing read back: each device token hangs on the bus of
    the label that its line comes from, through a branch column (+- and \\-
    below a +-) or straight along the line (----)."""

    def __init__(self, text):
        self.rows = text.rstrip("\n").split("\n")
        self.found = {}

    def at(self, row, column):
        if 0 <= row < len(self.rows) and 0 <= column < len(self.rows[row]):
            return self.rows[row][column]
        return " "

    def label_before(self, row, column):
        """The bus label "[...]" that the dashes ending at (row, column) come
        from: (its text, its row, the column of its '[')."""
        while self.at(row, column) == "-":
            column -= 1
        if self.at(row, column) != "]":
            raise ValueError("no bus label left of column %d in %r" % (column, self.rows[row]))
        start = self.rows[row].rindex("[", 0, column)
        return self.rows[row][start + 1:column], row, start

    def label_of(self, row, column):
        """The label of the device token at (row, column)."""
        branch = column - 2
        if self.at(row, branch) in "+\\":
            # Up the branch to the row where it leaves the label's dashes.
            while not (self.at(row, branch) in "+-" and self.at(row, branch - 1) == "-"):
                row -= 1
                if row < 0 or self.at(row, branch) not in "+|\\-":
                    raise ValueError("a branch without a start at column %d" % branch)
            return self.label_before(row, branch - 1)
        return self.label_before(row, column - 1)

    def place(self, row, column):
        """((domain, bus, device, function), parent) of the device token at
        (row, column); the parent is a bridge's address or (ROOT, bus)."""
        key = (row, column)
        if key in self.found:
            return self.found[key]
        device = int(self.rows[row][column:column + 2], 16)
        function = int(self.rows[row][column + 3], 16)
        label, label_row, start = self.label_of(row, column)
        bridge = DEVICE.search(self.rows[label_row], max(0, start - 5), start)
        if bridge and bridge.end() == start - 1:
            (domain, *parent_address), _ = self.place(label_row, bridge.start())
            bus = int(label.split("-")[0], 16)
            parent = (domain, *parent_address)
        else:
            domain, bus = label.split(":") if ":" in label else ("0000", label)
            bus = int(bus, 16)
            parent = (ROOT, bus)
        self.found[key] = ((domain, bus, device, function), parent)
        return self.found[key]

    def parents(self, domain_wanted="0000"):
        parents = {}
        for row, line in enumerate(self.rows):
            for match in DEVICE.finditer(line):
                (domain, *address), parent = self.place(row, match.start())
                if domain != domain_wanted:
                    continue
                if parent[0] == ROOT:
                    parents[tuple(address)] = ROOT if parent[1] == 0 else UNREACHED
                else:
                    parents[tuple(address)] = tuple(parent[1:])
        return parents


def lspci_parents(text, domain="0000"):
    """{(bus, device, function): parent} of lspci -t, as listing_parents."""
    return LspciTree(text).parents(domain)


def shown(where):
    return where if isinstance(where, str) else "%02x:%02x.%x" % where


def compare(ours, theirs):
    problems = []
    for address in sorted(set(ours) | set(theirs)):
        name = "%02x:%02x.%x" % address
        if address not in ours or address not in theirs:
            problems.append("%s: drawn by %s only" % (name, "lspci" if address in theirs else "busroll"))
        elif ours[address] != theirs[address]:
            problems.append("%s: under %s, lspci %s" % (name, shown(ours[address]),
                                                        shown(theirs[address])))
    return problems


# Trees for the self-test: lspci's drawing, with two bridges on bus 00, one
# leading on to a second level, and a bus that no bridge reaches.
SELF_TEST_LSPCI = """\
-+-[0000:00]-+-00.0
 |           +-01.0-[01-02]--+-00.0-[02]----00.0
 |           |               \\-03.0
 |           \\-1c.0-[03]--
 \\-[0000:05]---00.0
"""
SELF_TEST_LISTING = """\
Bus Dev Func Class      IDs       Vendor | Device
[0]:[ 0]     HOST BUS   8086:1237
[0]:[ 1]     PCI-PCI    8086:2448
+-[1]:[ 0]     PCI-PCI    8086:2448
| \\-[2]:[ 0]     EtherNet   8086:100E Intel Corporation | 82540EM Gigabit
|                                     [Ethernet Controller]
\\-[1]:[ 3]     EtherNet   8086:100E
[0]:[28]     PCI-PCI    8086:2448
Reached by no bridge:
[5]:[ 0]     EtherNet   8086:100E
"""


def self_test():
    """0 when the readers agree on the trees above and every change below
    gives the difference it should."""
    theirs = lspci_parents(SELF_TEST_LSPCI)
    wanted = {(0, 0, 0): ROOT, (0, 1, 0): ROOT, (1, 0, 0): (0, 1, 0), (2, 0, 0): (1, 0, 0),
              (1, 3, 0): (0, 1, 0), (0, 0x1c, 0): ROOT, (5, 0, 0): UNREACHED}
    failures = []
    if theirs != wanted or listing_parents(SELF_TEST_LISTING) != wanted:
        failures.append("the trees read as %r and %r" % (theirs, listing_parents(SELF_TEST_LISTING)))
    changes = [
        ("a function one level up", "| \\-[2]:[ 0]", "+-[2]:[ 0]", "02:00.0: under 00:01.0"),
        ("a function at the root", "\\-[1]:[ 3]", "[1]:[ 3]", "01:03.0: under root"),
        ("an unreached bus drawn at the root", UNREACHED_LINE + "\n", "", "05:00.0: under root"),
        ("a function left out", "[0]:[28]     PCI-PCI    8086:2448\n", "", "00:1c.0: drawn by lspci only"),
    ]
    for what, old, new, difference in changes:
        problems = compare(listing_parents(SELF_TEST_LISTING.replace(old, new)), theirs)
        if not any(problem.startswith(difference) for problem in problems):
            failures.append("%s: %r, not %r" % (what, problems, difference))
    try:
        listing_parents(SELF_TEST_LISTING + "[0]:[ 0]     HOST BUS   8086:1237\n")
        failures.append("a function drawn twice was not found")
    except ValueError:
        pass
    for failure in failures:
        print(failure)
    print("self-test: %d failures" % len(failures))
    return 1 if failures else 0


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.stdout.decode("latin-1"), done.returncode


def main(argv):
    if argv[1:] == ["self-test"]:
        return self_test()
    if len(argv) != 5 or argv[1] != "dump":
        print(__doc__)
        return 2
    program, ids_file, dump = argv[2:5]
    ours_text, _ = run([program, "--ids", ids_file, dump, "-t"])
    theirs_text, status = run(["lspci", "-t", "-F", dump])
    if status != 0:
        print("lspci failed (%d)" % status)
        return 1
    ours, theirs = listing_parents(ours_text), lspci_parents(theirs_text)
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
