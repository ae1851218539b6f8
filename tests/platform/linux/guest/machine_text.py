# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Reads back what the tests compare in a machine file or an lspci dump:
the configuration bytes of each domain-0000 function and the statements."""

import re

HEADER = re.compile(r"(?:([0-9a-fA-F]{4}):)?([0-9a-fA-F]{2}):([0-9a-fA-F]{2})\.([0-7]) ")
DATA = re.compile(r"([0-9a-fA-F]{2,3}):((?: [0-9a-fA-F]{2})+)\s*$")
STATEMENT = re.compile(r"(bios|dos|machine|routing|fail|mcfg)(?: |$)")


class MachineText:
    def __init__(self, text):
        self.functions = {}      # (bus, device, function): {offset: byte}
        self.statements = []     # (keyword, line)
        current = None
        for line in text.decode("latin-1").splitlines():
            header = HEADER.match(line)
            statement = STATEMENT.match(line)
            data = DATA.match(line)
            if header:
                domain = int(header.group(1) or "0", 16)
                key = tuple(int(group, 16) for group in header.groups()[1:])
                current = self.functions.setdefault(key, {}) if domain == 0 else {}
            elif statement:
                self.statements.append((statement.group(1), line.strip()))
                current = None
            elif data and current is not None:
                offset = int(data.group(1), 16)
                for index, byte in enumerate(data.group(2).split()):
                    current[offset + index] = int(byte, 16)
            elif line.strip() == "":
                current = None

    def lines(self, keyword):
        return [line for word, line in self.statements if word == keyword]

    def routing_entries(self):
        return [line for line in self.lines("routing") if line.startswith("routing entry=")]

    def values(self, line_keyword):
        """The key=value words of the one statement with that keyword."""
        found = self.lines(line_keyword)
        if len(found) != 1:
            return None
        return dict(word.split("=", 1) for word in found[0].split()[1:] if "=" in word)

    def register(self, key, offset, size):
        data = self.functions.get(key, {})
        if any(offset + i not in data for i in range(size)):
            return None
        return sum(data[offset + i] << (8 * i) for i in range(size))


def show_bytes(data):
    """Offsets and bytes, sixteen to a line, as lspci prints them."""
    rows = []
    for row in range(0, 0x100, 16):
        given = [data.get(offset) for offset in range(row, row + 16)]
        if any(byte is not None for byte in given):
            rows.append("%02x:%s" % (row, "".join(" %02x" % b if b is not None else " --"
                                                   for b in given)))
    return "\n".join(rows)
