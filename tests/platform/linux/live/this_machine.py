#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""busroll on the machine that runs the tests, against lspci and busroll-sim.

Each case is one CTest test (--list names them, one a line):
- vendor-listing: busroll -v lists exactly the functions, IDs and revisions
  of domain 0000 that lspci -n lists (on a machine without PCI: the run ends
  as without a PCI BIOS, status 128);
- replay-root, replay-not-root: busroll --dos-bytes WORDS prints what
  busroll-sim prints on busroll --machine-file for every read-only option
  set, with the same exit status;
- lspci-reads-file: lspci -F reads the machine file with the bytes and
  functions of lspci -xxx (root and not root);
- refusals-not-root: as a user who is not root, the write options print the
  refusal line once, write nothing and list the registers as they are;
- locale-output: LF line ends and Shift-JIS in the locale's encoding; the
  locale's language decides the DOS's lead-byte table;
- options: --help, --version and -- of busroll and busroll-sim;
- no-pci: the same kernel with its PCI devices hidden (an empty tmpfs over
  /sys/bus/pci/devices in a mount namespace of its own, root only): the run
  ends as on DOS without a PCI BIOS, and the machine file replays so;
- root-writes: in a mount namespace of its own, /sys/bus/pci/devices holds the
  functions of examples/pc-440fx.txt as plain config files (root only). As
  root the write options go through libpci into those files, each function's
  dword at 04h changed as the option says and nothing else; the listings and
  the routing report equal busroll-sim's on the machine file taken before;
- stand-in-dumps: the same with the real lspci dumps (BUSROLL_DUMPS_DIR) as the
  config files: busroll prints what busroll-sim prints on the dump itself;
- write-failures: the same functions, as root, with config files that cannot
  be written: on a read-only mount (the open fails), sealed memory files that
  open but refuse every write (as a virtual machine that blocks the guest's
  configuration writes), and mixes of both with plain files. Each write
  option ends with the one line that says how many functions were not
  changed and why (the first failure's reason), exit status 1, and the
  listing of the registers as they are; the files that could be written are
  changed as the option says. Runs without an action keep status 0 and
  print nothing on standard error.
- closed-descriptors: on the same stand-in tree, every write option (and -r,
  --machine-file) with standard input, output or error closed: no output
  lands in a config file, and a closed standard output is reported.

- dev-mem-fifo: a FIFO at /dev/mem holds no run (it counts as no /dev/mem);
- ids-file: the --ids FILE is opened only by -i: a FIFO or /dev/zero holds
  or fills no other run; with -i a file that cannot be opened, is unreadable
  (as nobody), a directory or no regular file gives the IDs without names
  and one line on standard error naming the file and why;
- sysfs-read-only: a deliberate write to this machine's functions fails
  where the cases run (EROFS for every config file of sysfs and
  /proc/bus/pci opened for writing).

The write options are not run as root here: they would change the Command
registers of the machine that runs the tests (SERR# enable, parity
response). The QEMU guest suite runs them as root inside its guests. As
root every case runs, and refuses to run otherwise, where /sys and
/proc/bus/pci are read-only: read_only_sys.sh gives it a mount namespace of
its own with both mounted so, so that a regression in busroll cannot reach
this machine's hardware; the stand-in trees are mounted over them there.

Exit status 77 skips a case that cannot run here (no lspci, no way to drop
root).
"""
import argparse
import errno
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
READ_ONLY_SETS = [[], ["-v"], ["-b"], ["-r"], ["-e"], ["-v", "-b"], ["-x"], ["/?"]]
WRITE_SETS = [["-p"], ["-n"], ["-c"], ["-s"], ["-w"]]
# The line that ends a run whose action changed not every function, and its
# exit status.
UNCHANGED = "busroll: the Command register%s of %d of %d functions %s not changed: %s\n"
UNCHANGED_STATUS = 1
LICENCE_LINE = b"Copyright The Busroll authors; GPL-2.0-or-later (GNU GPL version 2 or later)\n"
NOT_ROOT_UID = 65534  # nobody


class Failure(Exception):
    pass


class Skip(Exception):
    pass


class Programs:
    """busroll and busroll-sim, run as this user or as one who is not root."""

    def __init__(self, busroll, sim, as_nobody):
        self.as_nobody = as_nobody
        self.busroll = os.path.abspath(busroll)
        self.sim = os.path.abspath(sim)
        self.dir = None
        if as_nobody:
            if shutil.which("setpriv") is None:
                raise Skip("setpriv (util-linux) is missing: cannot drop root")
            # A place that the other user can reach, whatever the build tree's modes.
            self.dir = tempfile.mkdtemp(prefix="busroll-live-")
            os.chmod(self.dir, 0o755)
            self.busroll = self._copy(busroll)
            self.sim = self._copy(sim)

    def _copy(self, path):
        target = os.path.join(self.dir, os.path.basename(path))
        shutil.copy(path, target)
        os.chmod(target, 0o755)
        return target

    def close(self):
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)

    def prefix(self):
        if not self.as_nobody:
            return []
        return ["setpriv", "--reuid=%d" % NOT_ROOT_UID, "--regid=%d" % NOT_ROOT_UID,
                "--clear-groups", "--"]

    def run(self, argv, stdin=None, env=None):
        result = subprocess.run(self.prefix() + argv, input=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, timeout=60)
        return result.returncode, result.stdout, result.stderr

    def busroll_run(self, words, env=None):
        return self.run([self.busroll] + words, env=env)

    def machine_file(self, env=None):
        status, out, err = self.busroll_run(["--machine-file"], env)
        if status != 0:
            raise Failure("busroll --machine-file: status %d\n%s" % (status, err.decode()))
        return out


def unchanged_line(failed, tried, reason):
    return (UNCHANGED % ("" if failed == 1 else "s", failed, tried,
                         "was" if failed == 1 else "were", reason)).encode()


def is_root():
    return os.geteuid() == 0


def not_root_programs(args):
    return Programs(args.busroll, args.sim, as_nobody=is_root())


def lspci(programs, words):
    if shutil.which("lspci") is None:
        raise Skip("lspci (pciutils) is missing")
    status, out, err = programs.run(["lspci"] + words)
    if status != 0 and "-F" not in words and b"Cannot find any working access method" in err:
        return ""  # no PCI here at all: lspci lists nothing
    if status != 0:
        raise Failure("lspci %s: status %d\n%s" % (" ".join(words), status, err.decode()))
    return out.decode()


def expect_equal(what, got, expected):
    if got != expected:
        raise Failure("%s differs\n--- got\n%r\n--- expected\n%r" % (what, got, expected))


# ------------------------------------------------------------------ cases

LSPCI_LINE = re.compile(r"^([0-9a-f]{4}):([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) [0-9a-f]{4}: "
                        r"([0-9a-f]{4}):([0-9a-f]{4})(?: \(rev ([0-9a-f]{2})\))?")
# A vendor line: the device prefix, then VenID, DevID and Rev in their columns.
VENDOR_LINE = re.compile(r"^\[(\d+)\]:\[ ?(\d+)\](?::\[(\d)\] | {5}).*?  ([0-9A-F]{4})   "
                         r"([0-9A-F]{4})   ([0-9A-F]{2})    ")


def case_vendor_listing(args):
    programs = Programs(args.busroll, args.sim, as_nobody=False)
    expected = []
    for line in lspci(programs, ["-D", "-n"]).splitlines():
        match = LSPCI_LINE.match(line)
        if not match:
            raise Failure("lspci -D -n printed a line of an unknown form: %r" % line)
        domain, bus, device, function, vendor, device_id, revision = match.groups()
        if domain == "0000":
            expected.append((int(bus, 16), int(device, 16), int(function),
                             int(vendor, 16), int(device_id, 16), int(revision or "0", 16)))
    status, out, _ = programs.busroll_run(["--dos-bytes", "-v"])
    if not expected:
        expect_equal("busroll -v on a machine without PCI", (status, out.endswith(
            b"PCI BIOS not found.    Aborted.\r\n")), (128, True))
        print("no PCI function here: the run ends as without a PCI BIOS")
        return
    listed = []
    for line in out.decode("ascii").split("\r\n"):
        match = VENDOR_LINE.match(line)
        if match:
            bus, device, function, vendor, device_id, revision = match.groups()
            listed.append((int(bus), int(device), int(function or "0"), int(vendor, 16),
                           int(device_id, 16), int(revision, 16)))
    expect_equal("functions, IDs and revisions of busroll -v (against lspci -n)",
                 sorted(listed), sorted(expected))
    expect_equal("busroll -v status", status, 0)
    print("%d functions listed as lspci -n lists them" % len(listed))


def replay(programs):
    machine_file = programs.machine_file()
    for words in READ_ONLY_SETS:
        live = programs.busroll_run(["--dos-bytes"] + words)
        sim = programs.run([programs.sim, "-"] + words, stdin=machine_file)
        expect_equal("busroll --dos-bytes %s against busroll-sim" % " ".join(words),
                     (live[0], live[1]), (sim[0], sim[1]))
    print("%d option sets replayed byte for byte" % len(READ_ONLY_SETS))


def case_replay_root(args):
    if not is_root():
        raise Skip("not root")
    replay(Programs(args.busroll, args.sim, as_nobody=False))


def case_replay_not_root(args):
    programs = not_root_programs(args)
    try:
        replay(programs)
        status, _, err = programs.busroll_run(["--machine-file"])
        functions = len(command_registers(programs))
        if functions:
            expect_equal("busroll --machine-file's note as a user who is not root", err,
                         b"busroll: %d function%s gave only the first 64 bytes (the rest needs "
                         b"root)\n" % (functions, b"" if functions == 1 else b"s"))
        status, out, _ = programs.busroll_run(["--dos-bytes", "-r"])
        if b"bus bridge device not found." not in out:
            # A south bridge: its route registers need root.
            if b"PIRQ#0 ==> IRQ -1 \r\n" not in out:
                raise Failure("PIRQ registers read without root:\n%r" % out)
    finally:
        programs.close()


def case_lspci_reads_file(args):
    for as_nobody in ([False, True] if is_root() else [False]):
        programs = Programs(args.busroll, args.sim, as_nobody)
        try:
            machine_file = programs.machine_file()
            path = os.path.join(tempfile.mkdtemp(prefix="busroll-file-"), "machine.txt")
            with open(path, "wb") as out:
                out.write(machine_file)
            os.chmod(os.path.dirname(path), 0o755)
            os.chmod(path, 0o644)
            try:
                expect_equal("lspci -F FILE -D -xxx (%s)" % ("not root" if as_nobody else "root"),
                             lspci(programs, ["-F", path, "-D", "-xxx", "-s", "0000::"]),
                             lspci(programs, ["-D", "-xxx", "-s", "0000::"]))
            finally:
                shutil.rmtree(os.path.dirname(path), ignore_errors=True)
        finally:
            programs.close()


def command_registers(programs):
    """The Command register of every domain-0000 function, from lspci -x."""
    registers = {}
    address = None
    for line in lspci(programs, ["-D", "-x", "-s", "0000::"]).splitlines():
        if re.match(r"^[0-9a-f]{4}:", line):
            address = line.split()[0]
        elif line.startswith("00: "):
            values = line.split()[1:]
            registers[address] = values[4] + values[5]
    return registers


def case_refusals_not_root(args):
    programs = not_root_programs(args)
    try:
        before = command_registers(programs)
        plain = programs.busroll_run(["--dos-bytes"])
        for words in WRITE_SETS:
            status, out, err = programs.busroll_run(["--dos-bytes"] + words)
            if not before:
                continue  # no PCI: nothing to write, the run ends before the scan
            expect_equal("busroll %s as a user who is not root" % words[0],
                         (status, out, err),
                         (UNCHANGED_STATUS, plain[1],
                          unchanged_line(len(before), len(before), "changing them needs root")))
        expect_equal("Command registers after the write options", command_registers(programs),
                     before)
    finally:
        programs.close()


def case_locale_output(args):
    programs = Programs(args.busroll, args.sim, as_nobody=False)
    env = dict(os.environ)
    for name in ("LC_ALL", "LC_CTYPE", "LANG"):
        env.pop(name, None)
    for words in ([], ["-r"], ["/?"]):
        raw = programs.busroll_run(["--dos-bytes"] + words, env=dict(env, LC_ALL="C.UTF-8"))
        shown = programs.busroll_run(words, env=dict(env, LC_ALL="C.UTF-8"))
        expected = raw[1].decode("shift_jis").replace("\r\n", "\n").encode("utf-8")
        expect_equal("busroll %s in C.UTF-8" % " ".join(words), shown[:2], (raw[0], expected))
    for variables, dbcs in (({"LANG": "ja_JP.UTF-8"}, b"dbcs=yes"),
                            ({"LC_ALL": "C", "LANG": "ja_JP.UTF-8"}, b"dbcs=no"),
                            ({"LC_ALL": "", "LC_CTYPE": "", "LANG": "ja_JP.UTF-8"}, b"dbcs=yes"),
                            ({"LC_ALL": "", "LC_CTYPE": "ja", "LANG": "C"}, b"dbcs=yes"),
                            ({"LC_ALL": "", "LANG": ""}, b"dbcs=no"),
                            ({"LC_CTYPE": "ja_JP.eucJP"}, b"dbcs=yes"),
                            ({}, b"dbcs=no")):
        dos = [line for line in programs.machine_file(dict(env, **variables)).splitlines()
               if line.startswith(b"dos ")]
        expect_equal("dos statement with %r" % variables, dos,
                     [b"dos version=7.10 " + dbcs + b" memory=ok"])


# The one rule of the long options: --help and --version answer, the first of
# them, whatever else is given; another long option given twice, with one
# that it does not combine with, or (taking no words) with words: exit status
# 2, one line naming both. (program, name, words, "usage", "version" or the
# first line on standard error.)
OPTION_RULE = [
    ("busroll", "busroll", ["--machine-file", "-v"],
     "--machine-file takes no words: -v (busroll --help)"),
    ("busroll", "busroll", ["--machine-file", "--", "-r"],
     "--machine-file takes no words: -r (busroll --help)"),
    ("busroll", "busroll", ["--machine-file", "--dos-bytes"],
     "--machine-file and --dos-bytes do not go together (busroll --help)"),
    ("busroll", "busroll", ["--dos-bytes", "--machine-file", "-v"],
     "--dos-bytes and --machine-file do not go together (busroll --help)"),
    ("busroll", "busroll", ["--dos-bytes", "--dos-bytes", "-v"],
     "--dos-bytes is given twice (busroll --help)"),
    ("busroll", "busroll", ["--machine-file", "--machine-file"],
     "--machine-file is given twice (busroll --help)"),
    ("busroll", "busroll", ["--help", "--version"], "usage"),
    ("busroll", "busroll", ["--version", "--help"], "version"),
    ("busroll", "busroll", ["--help", "-v"], "usage"),
    ("busroll", "busroll", ["--machine-file", "--dos-bytes", "--help"], "usage"),
    ("busroll", "busroll", ["--dos-bytes", "--dos-bytes", "--version", "-v"], "version"),
    ("sim", "busroll-sim", ["--help", "--version"], "usage"),
    ("sim", "busroll-sim", ["--version", "--help"], "version"),
    ("sim", "busroll-sim", ["--version", "--version"], "version"),
    ("sim", "busroll-sim", ["--help", "pc.txt", "-v"], "usage"),
    ("sim", "busroll-sim", ["--help", "--bogus"], "usage"),
    ("sim", "busroll-sim", ["--bogus", "--help"], "unknown option --bogus"),
    ("sim", "busroll-sim", ["--dos-bytes", "pc.txt"], "unknown option --dos-bytes"),
    ("sim", "busroll-sim", ["--machine-file"], "unknown option --machine-file"),
    # A word that begins with "--" is an option, or refused: unknown, its
    # value missing, or standing after the words (where the program would
    # take it as a word of its command tail).
    ("busroll", "busroll", ["--bogus"], "unknown option --bogus"),
    ("busroll", "busroll", ["--Help"], "unknown option --Help"),
    ("busroll", "busroll", ["--ids=F", "-i"], "unknown option --ids=F"),
    ("busroll", "busroll", ["-v", "--bogus"], "unknown option --bogus"),
    ("busroll", "busroll", ["--ids"], "--ids needs a FILE (busroll --help)"),
    ("busroll", "busroll", ["--dos-bytes", "--ids"], "--ids needs a FILE (busroll --help)"),
    ("busroll", "busroll", ["--ids", "-i"],
     "--ids needs a FILE, not the option -i (a file of that name: ./-i) (busroll --help)"),
    ("busroll", "busroll", ["-i", "--ids", "F"],
     "--ids stands after the word -i: long options go before the words (busroll --help)"),
    ("busroll", "busroll", ["-v", "--machine-file"],
     "--machine-file stands after the word -v: long options go before the words "
     "(busroll --help)"),
    ("busroll", "busroll", ["-v", "--help"],
     "--help stands after the word -v: long options go before the words (busroll --help)"),
    ("sim", "busroll-sim", ["--ids"], "--ids needs a FILE (busroll-sim --help)"),
    ("sim", "busroll-sim", ["pc.txt", "-i", "--ids", "F"],
     "--ids stands after the word pc.txt: long options go before the words "
     "(busroll-sim --help)"),
    ("sim", "busroll-sim", ["pc.txt", "--bogus"], "unknown option --bogus"),
]


def case_options(args):
    programs = Programs(args.busroll, args.sim, as_nobody=False)
    version = args.version.encode()
    for program, name in ((programs.busroll, b"busroll"), (programs.sim, b"busroll-sim")):
        expect_equal("%s --version" % name.decode(), programs.run([program, "--version"]),
                     (0, name + b" " + version + b"\n" + LICENCE_LINE, b""))
        status, out, err = programs.run([program, "--help"])
        expect_equal("%s --help" % name.decode(), (status, out.startswith(b"usage: " + name + b" "),
                                                   err), (0, True, b""))
    # After -- every word is the command tail: the program's own usage text.
    status, out, _ = programs.busroll_run(["--dos-bytes", "--", "--help"])
    expect_equal("busroll --dos-bytes -- --help", (status, out.startswith(b"PCI device list"),
                                                   b"usage" in out), (0, True, False))
    usage = programs.busroll_run(["--dos-bytes", "-?"])
    expect_equal("busroll --dos-bytes -- --help against -?", out, usage[1])
    status, out, err = programs.busroll_run(["--machine-file", "-v"])
    expect_equal("busroll --machine-file -v", (status, out), (2, b""))
    # An unknown option is refused as busroll-sim refuses one: its line, then
    # the usage text, on standard error.
    usage_text = programs.run([programs.busroll, "--help"])[1]
    expect_equal("busroll --bogus -v", programs.run([programs.busroll, "--bogus", "-v"]),
                 (2, b"", b"busroll: unknown option --bogus\n" + usage_text))
    for program, name, words, expected in OPTION_RULE:
        status, out, err = programs.run([getattr(programs, program)] + words)
        if expected == "usage":
            got = (status, out.startswith(b"usage: " + name.encode() + b" "), err)
            want = (0, True, b"")
        elif expected == "version":
            got, want = (status, out, err), (0, name.encode() + b" " + version + b"\n" +
                                             LICENCE_LINE, b"")
        else:
            got = (status, out, err.split(b"\n")[0])
            want = (2, b"", ("%s: %s" % (name, expected)).encode())
        expect_equal("%s %s" % (name, " ".join(words)), got, want)

    machine_file = programs.machine_file()
    work = tempfile.mkdtemp(prefix="busroll-options-")
    try:
        with open(os.path.join(work, "-pc.txt"), "wb") as out:
            out.write(machine_file)
        expected = programs.run([programs.sim, "-", "-v"], stdin=machine_file)
        for argv in (["./-pc.txt", "-v"], ["--", "-pc.txt", "-v"]):
            got = subprocess.run([programs.sim] + argv, cwd=work, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            expect_equal("busroll-sim %s" % " ".join(argv), (got.returncode, got.stdout),
                         expected[:2])
        got = subprocess.run([programs.sim, "-pc.txt"], cwd=work, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        expect_equal("busroll-sim -pc.txt", (got.returncode, got.stdout,
                                             got.stderr.startswith(b"busroll-sim: unknown option")),
                     (2, b"", True))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def need_mount_namespace():
    if not is_root():
        raise Skip("not root: no mount namespace of the test's own")
    if shutil.which("unshare") is None:
        raise Skip("unshare (util-linux) is missing")
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if probe.returncode != 0:
        raise Skip("no mount namespace here: %s" % probe.stderr.decode().strip())


NO_PCI_BIOS = (b"PCI device list [ Busroll ] Version 1.48 Kestrix \r\n"
               b"PCI BIOS not found.    Aborted.\r\n")


def case_no_pci(args):
    need_mount_namespace()
    script = ('mount -t tmpfs busroll-no-pci /sys/bus/pci/devices || exit 77\n'
              '"$1" --dos-bytes -v; echo "status $?"\n'
              '"$1" -v; echo "status $?"\n'
              '"$1" --machine-file > "$3"; "$2" "$3" -v; echo "status $?"\n')
    work = tempfile.mkdtemp(prefix="busroll-no-pci-")
    try:
        machine_file = os.path.join(work, "machine.txt")
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                 script, "sh", args.busroll, args.sim, machine_file],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if result.returncode == SKIP:
            raise Skip("cannot mount in the namespace: %s" % result.stderr.decode().strip())
        expected = (NO_PCI_BIOS + b"status 128\n" + NO_PCI_BIOS.replace(b"\r\n", b"\n") +
                    b"status 128\n" + NO_PCI_BIOS + b"status 128\n")
        expect_equal("busroll without PCI devices", result.stdout, expected)
        with open(machine_file, "rb") as written:
            statements = [line for line in written.read().splitlines() if line.startswith(b"bios")]
        expect_equal("bios statement without PCI devices", statements, [b"bios present=no"])
    finally:
        shutil.rmtree(work, ignore_errors=True)


EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                       "examples", "pc-440fx.txt")
# The Command bits that each write option sets and clears in the dword at 04h
# (Parity Error Response 40h, SERR# Enable 100h, Memory Write and Invalidate
# 10h); the Status half is written back as read.
ACTIONS = {"-p": (0x40, 0), "-n": (0, 0x40), "-c": (0, 0), "-s": (0x100, 0), "-w": (0x10, 0)}
STATUS_ERROR_BITS = 0xF900 << 16


def dump_functions(path):
    """The functions of a dump: "DDDD:BB:DD.F" -> the bytes its rows give from 00h."""
    functions = {}
    current = None
    with open(path, encoding="utf-8", errors="replace") as text:
        for line in text:
            header = re.match(r"^(?:([0-9a-f]{4}):)?([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) ", line)
            data = re.match(r"^([0-9a-f]{2,3}): ((?:[0-9a-f]{2} ?)+)$", line.rstrip("\n"))
            if header:
                domain, bus, device, function = header.groups()
                current = "%s:%s:%s.%s" % (domain or "0000", bus, device, function)
                functions[current] = bytearray()
            elif data and current:
                offset = int(data.group(1), 16)
                if offset != len(functions[current]):
                    raise Failure("%s: the rows of %s are not in order" % (path, current))
                functions[current] += bytes.fromhex(data.group(2))
            elif not line.startswith((" ", "\t", "#")):
                current = None
    return functions


def write_tree(tree, functions):
    for name, space in functions.items():
        os.makedirs(os.path.join(tree, name), exist_ok=True)
        with open(os.path.join(tree, name, "config"), "wb") as config:
            config.write(space)


def read_tree(tree):
    spaces = {}
    for name in sorted(os.listdir(tree)):
        with open(os.path.join(tree, name, "config"), "rb") as config:
            spaces[name] = config.read()
    return spaces


def dword(space, offset):
    return int.from_bytes(space[offset:offset + 4], "little")


def sealed_file(space):
    """A memory file holding `space` that opens for writing and refuses every
    write (EPERM), and the path by which another process opens it."""
    descriptor = os.memfd_create("busroll-config", os.MFD_ALLOW_SEALING)
    os.write(descriptor, space)
    fcntl.fcntl(descriptor, fcntl.F_ADD_SEALS, fcntl.F_SEAL_WRITE | fcntl.F_SEAL_SHRINK |
                fcntl.F_SEAL_GROW | fcntl.F_SEAL_SEAL)
    return descriptor, "/proc/%d/fd/%d" % (os.getpid(), descriptor)


def link_config(fresh, name, target):
    os.makedirs(os.path.join(fresh, name), exist_ok=True)
    os.symlink(target, os.path.join(fresh, name, "config"))


def run_on_stand_in(busroll, functions, runs, work, read_only=(), refusing=()):
    """busroll with each argument list of `runs`, as root, in a mount namespace
    whose /sys/bus/pci/devices holds `functions` as plain config files, fresh
    for every run. The config files of the functions named in `read_only` lie
    on a read-only mount; those of `refusing` are sealed memory files. A run
    given as (words, closed) starts with the standard descriptors named in
    `closed` ("0", "12", ...) closed. Gives (status, stdout, stderr, config
    files after) per run."""
    tree = os.path.join(work, "devices")
    fresh = os.path.join(work, "fresh")
    locked = os.path.join(work, "read-only")
    write_tree(fresh, {name: space for name, space in functions.items()
                       if name not in read_only and name not in refusing})
    write_tree(locked, {name: functions[name] for name in read_only})
    for name in read_only:
        link_config(fresh, name, os.path.join(locked, name, "config"))
    sealed = [sealed_file(functions[name]) for name in refusing]
    for name, (_, path) in zip(refusing, sealed):
        link_config(fresh, name, path)
    os.makedirs(tree)
    os.makedirs(locked, exist_ok=True)
    script = ['mount --bind "$1" /sys/bus/pci/devices || exit 77',
              'mount --bind "$5" "$5" && mount -o remount,bind,ro "$5" || exit 77']
    for index, run in enumerate(runs):
        words, closed = run if isinstance(run, tuple) else (run, "")
        streams = ['<&-' if "0" in closed else '< /dev/null',
                   '>&-' if "1" in closed else '> "$4/out%d"' % index,
                   '2>&-' if "2" in closed else '2> "$4/err%d"' % index]
        script.append('rm -rf "$1"/* && cp -r "$2"/. "$1"/')
        script.append(': > "$4/out%d"; : > "$4/err%d"' % (index, index))
        script.append('"$3" %s %s; echo $? > "$4/status%d"' %
                      (" ".join(words), " ".join(streams), index))
        script.append('mkdir "$4/after%d" && cp -r "$1"/. "$4/after%d"/' % (index, index))
    try:
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                 "\n".join(script), "sh", tree, fresh, busroll, work, locked],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                                env=dict(os.environ, LC_ALL="C"))
        outcomes = stand_in_outcomes(work, len(runs))
    finally:
        for descriptor, _ in sealed:
            os.close(descriptor)
    if result.returncode == SKIP:
        raise Skip("cannot mount in the namespace: %s" % result.stderr.decode().strip())
    if result.returncode != 0:
        raise Failure("the runs in the mount namespace failed: %s" % result.stderr.decode())
    return outcomes


def stand_in_outcomes(work, count):
    """What the runs left in `work`; None when they did not all finish."""
    outcomes = []
    for index in range(count):
        def read(name):
            with open(os.path.join(work, "%s%d" % (name, index)), "rb") as file:
                return file.read()
        try:
            outcomes.append((int(read("status")), read("out"), read("err"),
                             read_tree(os.path.join(work, "after%d" % index))))
        except (OSError, ValueError):
            return None
    return outcomes


def sim_run(args, machine_file, words):
    result = subprocess.run([args.sim, machine_file] + words, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    return result.returncode, result.stdout, result.stderr


def case_root_writes(args):
    need_mount_namespace()
    functions = dump_functions(EXAMPLE)
    for name, space in functions.items():
        if dword(space, 0x04) & STATUS_ERROR_BITS:
            raise Failure("%s: %s has Status error bits set; a plain file does not clear them "
                          "as the simulated PC does" % (EXAMPLE, name))
    work = tempfile.mkdtemp(prefix="busroll-root-writes-")
    try:
        runs = [["--machine-file"]] + [["--dos-bytes"] + words for words in READ_ONLY_SETS] + [
            ["--dos-bytes", option] for option in sorted(ACTIONS)]
        outcomes = run_on_stand_in(args.busroll, functions, runs, work)
        machine_file = os.path.join(work, "machine.txt")
        with open(machine_file, "wb") as out:
            out.write(outcomes[0][1])
        # As root, config files of 64 bytes are all that the system gave.
        short = sum(1 for space in functions.values() if len(space) <= 0x40)
        expect_equal("busroll --machine-file's note as root", outcomes[0][2],
                     b"busroll: %d function%s gave only the first 64 bytes (the system gave "
                     b"no more)\n" % (short, b"" if short == 1 else b"s") if short else b"")
        expect_equal("the machine file's functions", sorted(dump_functions(machine_file)),
                     sorted(functions))
        before = {name: bytes(space) for name, space in functions.items()}
        for words, (status, out, _, after) in zip(runs[1:], outcomes[1:]):
            sim = sim_run(args, machine_file, words[1:])
            expect_equal("busroll %s as root against busroll-sim" % " ".join(words),
                         (status, out), sim[:2])
            expect_equal("config files after busroll %s" % " ".join(words), after,
                         after_option(before, words[-1]))
        print("%d runs as root on %d stand-in functions" % (len(runs), len(functions)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def dump_text(functions):
    """`functions` ("DDDD:BB:DD.F" -> bytes) as an lspci -x style machine file."""
    lines = []
    for name, space in sorted(functions.items()):
        lines.append("%s Stand-in function" % name)
        for row in range(0, len(space), 16):
            lines.append("%02x: %s" % (row, " ".join("%02x" % byte for byte in space[row:row + 16])))
        lines.append("")
    return "\n".join(lines).encode()


def written(space, option):
    sets, clears = ACTIONS[option]
    changed = dword(space, 0x04) & ~clears | sets
    return space[:4] + changed.to_bytes(4, "little") + space[8:]


EROFS = "Read-only file system"
EPERM = "Operation not permitted"


def case_write_failures(args):
    need_mount_namespace()
    functions = dump_functions(EXAMPLE)
    names = sorted(functions)
    # (what, read-only functions, refusing functions, the reason named)
    stand_ins = [
        ("every file read-only", names, [], EROFS),
        ("every file refusing writes", [], names, EPERM),
        ("a mix, a refusing file first", names[4:5], names[1:3], EPERM),
        ("a mix, a read-only file first", names[2:3], names[5:], EROFS),
    ]
    read_only_runs = [["--dos-bytes"], ["--dos-bytes", "-e"], ["--dos-bytes", "-p", "-e"],
                      ["--dos-bytes", "-r"], ["--dos-bytes", "-v"]]
    runs = [["--dos-bytes", option] for option in sorted(ACTIONS)] + read_only_runs
    for what, read_only, refusing, reason in stand_ins:
        work = tempfile.mkdtemp(prefix="busroll-write-failures-")
        try:
            outcomes = run_on_stand_in(args.busroll, functions, runs, work, read_only, refusing)
            failing = set(read_only) | set(refusing)
            for words, (status, out, err, after) in zip(runs, outcomes):
                option = words[-1]
                if option not in ACTIONS:
                    # No action: the program's status, nothing on standard error.
                    sim = sim_run(args, EXAMPLE, words[1:])
                    expect_equal("%s: busroll %s" % (what, " ".join(words)), (status, err),
                                 (sim[0], b""))
                    expect_equal("%s: config files after busroll %s" % (what, " ".join(words)),
                                 after, functions)
                    continue
                expected = {name: space if name in failing else written(space, option)
                            for name, space in functions.items()}
                expect_equal("%s: config files after busroll %s" % (what, " ".join(words)),
                             after, expected)
                machine_file = os.path.join(work, "expected.txt")
                with open(machine_file, "wb") as out_file:
                    out_file.write(dump_text(expected))
                listing = sim_run(args, machine_file, ["-e"])
                expect_equal("%s: busroll %s" % (what, " ".join(words)), (status, out, err),
                             (UNCHANGED_STATUS, listing[1],
                              unchanged_line(len(failing), len(functions), reason)))
        finally:
            shutil.rmtree(work, ignore_errors=True)
        print("%s: %d of %d functions refuse, %d runs" % (what, len(failing), len(functions),
                                                          len(runs)))


def after_option(before, option):
    """The config files after `option` of ACTIONS (or none) wrote each of them."""
    if option not in ACTIONS:
        return dict(before)
    sets, clears = ACTIONS[option]
    return {name: space[:4] + (dword(space, 0x04) & ~clears | sets).to_bytes(4, "little") +
            space[8:] for name, space in before.items()}


CLOSED_SETS = ["0", "1", "2", "012"]
CLOSED_OUTPUT = b"busroll: standard output: Bad file descriptor\n"


def case_closed_descriptors(args):
    """As root on the stand-in tree, busroll started with standard input,
    output or error closed (one at a time and all together) writes no output
    into a config file that libpci opened: every file holds exactly what the
    option writes, a closed standard output is reported (status 2), and what
    is still open gets what a run with all three open gets."""
    need_mount_namespace()
    functions = dump_functions(EXAMPLE)
    before = {name: bytes(space) for name, space in functions.items()}
    options = sorted(ACTIONS) + ["-r", "--machine-file"]
    work = tempfile.mkdtemp(prefix="busroll-closed-")
    try:
        runs = [[option] for option in options] + [
            ([option], closed) for option in options for closed in CLOSED_SETS]
        outcomes = run_on_stand_in(args.busroll, functions, runs, work)
        open_runs = dict(zip(options, outcomes))
        for (words, closed), (status, out, err, after) in zip(runs[len(options):],
                                                              outcomes[len(options):]):
            what = "busroll %s with %s closed" % (words[0], " and ".join(closed))
            expect_equal("config files after %s" % what, after, after_option(before, words[0]))
            open_status, open_out, open_err, _ = open_runs[words[0]]
            expect_equal("%s: its open run" % what, open_status, 0)
            expected_err = b"" if "2" in closed else (
                open_err + (CLOSED_OUTPUT if "1" in closed else b""))
            expect_equal("%s: status, output and messages" % what, (status, out, err),
                         (2 if "1" in closed else 0, b"" if "1" in closed else open_out,
                          expected_err))
        print("%d options, each with %s closed" % (len(options), ", ".join(CLOSED_SETS)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_stand_in_dumps(args):
    """The real dumps as stand-in config files: busroll on them prints what
    busroll-sim prints on the dumps themselves, and notes the same functions of
    other domains."""
    need_mount_namespace()
    if not args.dumps or not os.path.isdir(args.dumps):
        raise Skip("the dumps folder %s is absent (BUSROLL_DUMPS_DIR)" % args.dumps)
    dumps = sorted(name for name in os.listdir(args.dumps) if name.endswith(".txt"))
    for name in dumps:
        path = os.path.join(args.dumps, name)
        work = tempfile.mkdtemp(prefix="busroll-dump-")
        try:
            runs = [["--dos-bytes"] + words for words in READ_ONLY_SETS]
            outcomes = run_on_stand_in(args.busroll, dump_functions(path), runs, work)
            for words, (status, out, err, _) in zip(runs, outcomes):
                sim = sim_run(args, path, words[1:])
                expect_equal("%s: busroll %s against busroll-sim" % (name, " ".join(words)),
                             (status, out), sim[:2])
                note = re.search(rb": (\d+ functions? of other PCI domains left out.*)\n",
                                 sim[2])
                expect_equal("%s: busroll's note" % name, err,
                             b"busroll: " + note.group(1) + b"\n" if note else b"")
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("%d dumps, %d option sets each" % (len(dumps), len(READ_ONLY_SETS)))


def case_dev_mem_fifo(args):
    """A FIFO at /dev/mem (in a mount namespace of the case's own, on a
    tmpfs over /dev) holds no run: busroll -r and --machine-file finish and
    answer as with a memory device that gives nothing (the null device at
    /dev/mem: no routing table)."""
    need_mount_namespace()
    work = tempfile.mkdtemp(prefix="busroll-dev-mem-")
    try:
        script = ('mount -t tmpfs busroll-dev /dev || exit 77\n'
                  'mknod /dev/null c 1 3 && chmod 666 /dev/null || exit 77\n'
                  'if [ "$2" = fifo ]; then mkfifo /dev/mem; else mknod /dev/mem c 1 3; fi\n'
                  'timeout 30 "$1" --dos-bytes -r; echo "status $?"\n'
                  'timeout 30 "$1" --machine-file | grep -c "^routing"; echo "status $?"\n')
        runs = []
        for device in ("fifo", "null"):
            result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                     script, "sh", args.busroll, device],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=90)
            if result.returncode == SKIP:
                raise Skip("cannot mount in the namespace: %s" % result.stderr.decode().strip())
            runs.append(result.stdout)
        expect_equal("busroll with a FIFO at /dev/mem (against /dev/null there)", runs[0], runs[1])
        if b"status 124" in runs[0]:
            raise Failure("busroll was held by the FIFO until the timeout")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_ids_file(args):
    """busroll --ids FILE: the file is the program's to open, as on DOS. A run
    without -i does not open it (a FIFO would hold it, /dev/zero fill its
    memory); with -i a file that cannot be read gives the listing without
    names (its line "BUSROLL.IDS not found") and one line on standard error
    with the path and the reason, exit status 0."""
    # As root, through setpriv as nobody, so that a file can be unreadable.
    programs = Programs(args.busroll, args.sim,
                        as_nobody=is_root() and shutil.which("setpriv") is not None)
    unreadable_applies = programs.as_nobody or not is_root()
    work = programs.dir or tempfile.mkdtemp(prefix="busroll-ids-")
    try:
        fifo = os.path.join(work, "fifo")
        os.mkfifo(fifo)
        directory = os.path.join(work, "dir.ids")
        os.mkdir(directory)
        missing = os.path.join(work, "missing.ids")
        unreadable = os.path.join(work, "unreadable.ids")
        with open(unreadable, "wb") as out:
            out.write(b"BUSIDS\x1a\x01")
        os.chmod(unreadable, 0)
        vendor = programs.busroll_run(["-v"])
        expect_equal("busroll -v", vendor[0], 0)
        for ids in (fifo, "/dev/zero", missing):
            got = programs.run(["timeout", "30", programs.busroll, "--ids", ids, "-v"])
            expect_equal("busroll --ids %s -v" % ids, got, vendor)
        cases = [(missing, "cannot open: No such file or directory"),
                 (directory, "cannot read: Is a directory"),
                 (fifo, "cannot read: not a regular file"),
                 ("/dev/zero", "cannot read: not a regular file")]
        if unreadable_applies:
            cases.append((unreadable, "cannot open: Permission denied"))
        for ids, reason in cases:
            status, out, err = programs.run(["timeout", "30", programs.busroll, "--ids", ids, "-i"])
            what = "busroll --ids %s -i" % ids
            expect_equal(what + ": status and standard error", (status, err),
                         (0, ("busroll: %s: %s\n" % (ids, reason)).encode()))
            if b"Vendor | Device\nBUSROLL.IDS not found\n" not in out:
                raise Failure("%s: no line that BUSROLL.IDS is not found\n%r" % (what, out))
            listed = [line for line in out.split(b"\n") if line.startswith(b"[")]
            if len(listed) != len([line for line in vendor[1].split(b"\n")
                                   if line.startswith(b"[")]):
                raise Failure("%s lists other functions than -v\n%r" % (what, out))
        print("%d files that cannot be read, as %s" % (
            len(cases), "nobody" if programs.as_nobody else "this user"))
    finally:
        if not programs.dir:
            shutil.rmtree(work, ignore_errors=True)
        programs.close()


PCI_PLACES = ("/sys", "/proc/bus/pci")


def check_read_only_sys():
    """As root, the cases run only where this machine's PCI functions cannot
    be written: /sys and /proc/bus/pci read-only (read_only_sys.sh)."""
    if not is_root():
        return
    for place in PCI_PLACES:
        if os.path.exists(place) and not os.statvfs(place).f_flag & os.ST_RDONLY:
            raise Failure("%s is writable: run the live cases through read_only_sys.sh, "
                          "which mounts it read-only in a namespace of their own" % place)


def case_sysfs_read_only(args):
    """A deliberate write to this machine's functions fails where the cases
    run: opening any function's config file in sysfs, or its file in
    /proc/bus/pci, for writing gives EROFS (nothing is written: the open
    itself fails)."""
    if not is_root():
        raise Skip("not root: the files are not writable anyway")
    tried = 0
    places = [os.path.join("/sys/bus/pci/devices", name, "config")
              for name in sorted(os.listdir("/sys/bus/pci/devices"))]
    if os.path.isdir("/proc/bus/pci"):
        places += [os.path.join("/proc/bus/pci", bus, function)
                   for bus in sorted(os.listdir("/proc/bus/pci")) if bus != "devices"
                   for function in sorted(os.listdir(os.path.join("/proc/bus/pci", bus)))]
    for place in places:
        try:
            fd = os.open(place, os.O_WRONLY)
        except OSError as error:
            expect_equal("opening %s for writing" % place, error.errno, errno.EROFS)
            tried += 1
            continue
        os.close(fd)
        raise Failure("%s opened for writing (closed again, nothing written)" % place)
    if tried == 0:
        raise Skip("this machine has no PCI function to try")
    print("%d files of PCI functions refused a write: read-only file system" % tried)


CASES = {
    "vendor-listing": case_vendor_listing,
    "replay-root": case_replay_root,
    "replay-not-root": case_replay_not_root,
    "lspci-reads-file": case_lspci_reads_file,
    "refusals-not-root": case_refusals_not_root,
    "locale-output": case_locale_output,
    "options": case_options,
    "no-pci": case_no_pci,
    "root-writes": case_root_writes,
    "stand-in-dumps": case_stand_in_dumps,
    "write-failures": case_write_failures,
    "closed-descriptors": case_closed_descriptors,
    "sysfs-read-only": case_sysfs_read_only,
    "dev-mem-fifo": case_dev_mem_fifo,
    "ids-file": case_ids_file,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true", help="print the cases, one a line")
    parser.add_argument("--case", choices=sorted(CASES))
    parser.add_argument("--busroll")
    parser.add_argument("--sim")
    parser.add_argument("--version", help="the version that --version must name")
    parser.add_argument("--dumps", help="the folder of real lspci dumps")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if not args.case:
        parser.error("--case or --list is needed")
    try:
        check_read_only_sys()
        CASES[args.case](args)
    except Skip as reason:
        print("skipped: %s" % reason)
        return SKIP
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
