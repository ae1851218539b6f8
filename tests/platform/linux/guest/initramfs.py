"""An initramfs for the Linux guest: a cpio archive in the "newc" format
that the kernel unpacks into its root file system, holding busybox-static,
the programs under test and the shared libraries that ldd names for them."""

import os
import re
import subprocess

DIRECTORY = 0o040755
EXECUTABLE = 0o100755
PLAIN = 0o100644
SYMLINK = 0o120777

LDD_LIBRARY = re.compile(r"^\s*(?:\S+ => )?(/\S+) \(0x[0-9a-f]+\)$")


class Archive:
    """The members of the archive, in the order the kernel creates them."""

    def __init__(self):
        self.members = []
        self.paths = set()

    def directory(self, path):
        parts = path.strip("/").split("/")
        for depth in range(1, len(parts) + 1):
            self.add("/".join(parts[:depth]), DIRECTORY, b"")

    def file(self, path, data, mode=PLAIN):
        self.directory(os.path.dirname(path.strip("/")))
        self.add(path.strip("/"), mode, data)

    def symlink(self, path, target):
        self.directory(os.path.dirname(path.strip("/")))
        self.add(path.strip("/"), SYMLINK, target.encode())

    def add(self, path, mode, data):
        if path in ("", ".") or path in self.paths:
            return
        self.paths.add(path)
        self.members.append((path, mode, data))

    def program(self, host_path, path):
        """A dynamically or statically linked program and, at their own
        paths, the libraries and the program interpreter that ldd lists."""
        with open(host_path, "rb") as f:
            self.file(path, f.read(), EXECUTABLE)
        for library in shared_libraries(host_path):
            with open(library, "rb") as f:
                self.file(library, f.read(), EXECUTABLE)

    def bytes(self):
        out = bytearray()
        for number, (path, mode, data) in enumerate(self.members + [("TRAILER!!!", 0, b"")], 1):
            out += newc_member(number, path, mode, data)
        return bytes(out)


def newc_member(inode, path, mode, data):
    name = path.encode() + b"\0"
    links = 2 if mode == DIRECTORY else 1
    fields = (inode, mode, 0, 0, links, 0, len(data), 0, 0, 0, 0, len(name), 0)
    header = b"070701" + b"".join(b"%08x" % field for field in fields)
    member = header + name
    member += b"\0" * (-len(member) % 4)
    return member + data + b"\0" * (-len(data) % 4)


def shared_libraries(program):
    """The paths of the libraries and of the interpreter that ldd names; none
    for a static program ("not a dynamic executable")."""
    result = subprocess.run(["ldd", program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
    libraries = []
    for line in result.stdout.splitlines():
        if "not found" in line:
            raise OSError("%s: a library is missing: %s" % (program, line.strip()))
        match = LDD_LIBRARY.match(line)
        if match:
            libraries.append(match.group(1))
    return libraries
