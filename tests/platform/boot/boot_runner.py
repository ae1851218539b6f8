#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Boots the release floppy image (the boot edition) and checks it.

Every case boots build/release/busroll-<version>.img itself, or a copy of
it, under QEMU (SeaBIOS) or Bochs (its own BIOS), and drives the prompt on
COM1:

- MACHINE (the DOS suite's machine table): BUSDUMP > PC.TXT, then BUSROLL
  with each read option set and each write option set (each write followed
  by BUSDUMP); every output on COM1 must be busroll-sim's on PC.TXT (after a
  write: on the dump right after it, with -e) as the console shows it, with
  the same exit status; PC.TXT read back with mtools must be what BUSDUMP
  printed, lspci -F must read it, fsck.fat -n must pass, and no sector but
  PC.TXT's clusters, its directory entry and the FATs may have changed.
- hard-disk: the same image as the first hard disk (drive 80h, the INT 13h
  extensions), as a USB stick booted as a hard disk is.
- bochs.i440fx: the same on one Bochs machine, its COM1 on a socket.
- pager: a long listing typed at the keyboard (QMP send-key): "-- More --"
  on the screen (read from B8000h through QMP), never on COM1; a key goes
  on, Esc lets the rest through.
- save-*: saving over an existing file, a full disk, a write-protected
  disk, bad names.
- answers: the loader's DOS answers, from a probe in place of BUSDUMP.COM:
  the version calls, allocations larger than memory, a command tail of 126
  characters (and one too long), the file calls, an unknown command.
- boot-sector.*: a loader whose clusters lie apart boots (the boot sector
  follows the FAT); without BUSBOOT.SYS the boot sector says so.
- nographic: the README's line, qemu-system-i386 -nographic -fda IMAGE,
  where SeaBIOS mirrors the screen on the serial line itself; and REBOOT.

Usage: boot_runner.py --list
       boot_runner.py --case CASE --image IMG --sim BUSROLL-SIM --probe COM --work DIR
Exit status 77 (a skip for CTest) when the emulator or mtools is missing.
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))

import qemu_runner  # noqa: E402  (the DOS suite's machine table and helpers)
import bochs_runner  # noqa: E402
from boot_console import Failure, SerialConsole, on_console, program_reply  # noqa: E402
from fat12_image import Fat12Image, changed_sectors, name83  # noqa: E402

QEMU = "qemu-system-i386"
BOCHS = "bochs"
SKIP = 77
BOOT_TIMEOUT = 120
MTOOLS_ENV = dict(os.environ, MTOOLSRC="/dev/null", MTOOLS_SKIP_CHECK="1")

READ_RUNS = [[], ["-v"], ["-b"], ["-r"], ["-e"], ["-x"], ["-d"]]
WRITE_RUNS = [["-c"], ["-p"], ["-n"], ["-s"], ["-w"]]
BANNER = b"Busroll 1.48 boot edition: BUSROLL and BUSDUMP on this PC, without DOS.\r\n"

# A PC with many functions: 5 lines of header and 30 functions, more than
# a screen of 25 rows.
MANY_FUNCTIONS = ["-M", "pc", "-device", "VGA"] + sum(
    (["-device", "rtl8139,romfile=,addr=%x" % slot] for slot in range(4, 31)), [])


# ---------------------------------------------------------------- tools

def run(command, **keywords):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                          **keywords)


def mtools(command, image, *words):
    done = run([command, "-i", image, *words], env=MTOOLS_ENV)
    if done.returncode != 0:
        raise Failure("%s %s: %s" % (command, " ".join(words), done.stderr.decode(errors="replace")))
    return done.stdout


def read_back(image, name):
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "file")
        mtools("mcopy", image, "::/" + name, out)
        with open(out, "rb") as f:
            return f.read()


def disk_files(image):
    """{path: bytes} of every file, hidden ones included."""
    listing = mtools("mdir", image, "-/", "-a", "-b", "::").decode("ascii").split()
    return {entry[3:]: read_back(image, entry[3:]) for entry in listing if not entry.endswith("/")}


def check_fsck(image):
    done = run(["fsck.fat", "-n", image])
    if done.returncode != 0:
        raise Failure("fsck.fat -n %s:\n%s%s" % (image, done.stdout.decode(errors="replace"),
                                                 done.stderr.decode(errors="replace")))


def check_only_file_changed(before, after_path, name):
    """A save of root file name changed nothing but its clusters, its
    directory entry and the FATs, and every other file reads as before."""
    after = qemu_runner.read_file(after_path)
    old, new = Fat12Image(before), Fat12Image(after)
    allowed = new.fat_sectors() | new.file_sectors(name83(name)) | old.file_sectors(name83(name))
    stray = changed_sectors(before, after) - allowed
    if stray:
        raise Failure("the save of %s wrote sectors %s as well" % (name, sorted(stray)))
    if new.fat[:] != after[(new.reserved + new.sectors_per_fat) * 512:
                           (new.reserved + 2 * new.sectors_per_fat) * 512]:
        raise Failure("the two FATs differ after the save")


def check_other_files(before_path, after_path, name):
    before, after = disk_files(before_path), disk_files(after_path)
    before.pop(name, None)
    after.pop(name, None)
    if before != after:
        changed = sorted(set(before) ^ set(after) | {n for n in before if before.get(n) != after.get(n)})
        raise Failure("files other than %s changed: %s" % (name, changed))


def check_lspci(machine_file):
    done = run(["lspci", "-F", machine_file])
    functions = sum(1 for line in open(machine_file, "rb").read().split(b"\n")
                    if qemu_runner.re.match(rb"^[0-9a-f]{2}:[0-9a-f]{2}\.[0-7] ", line))
    listed = done.stdout.decode(errors="replace").splitlines()
    if done.returncode != 0 or done.stderr or len(listed) != functions:
        raise Failure("lspci -F %s: status %d, %d functions of %d, %r" %
                      (machine_file, done.returncode, len(listed), functions, done.stderr))


# ---------------------------------------------------------------- emulators

class Qemu:
    """One QEMU boot of an image, COM1 on a pipe; QMP when asked for."""

    def __init__(self, work, machine_args, image, drive="floppy", readonly=False, qmp=False):
        self.work = work
        self.qmp_directory = tempfile.mkdtemp(prefix="busroll-boot-") if qmp else None
        self.qmp_path = os.path.join(self.qmp_directory, "qmp.sock") if qmp else None
        attached = "file=%s,format=raw,if=%s%s" % (image, drive, ",readonly=on" if readonly else "")
        self.command = [QEMU, *machine_args, "-nodefaults", "-display", "none", "-m", "32",
                        "-no-reboot", "-drive", attached, "-serial", "stdio"]
        if qmp:
            self.command += ["-qmp", "unix:%s,server=on,wait=off" % self.qmp_path]
        log_path = os.path.join(work, "com1.out")
        if os.path.exists(log_path):
            os.unlink(log_path)
        self.process = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=open(os.path.join(work, "qemu.log"), "wb"))

        def write(data):
            self.process.stdin.write(data)
            self.process.stdin.flush()

        self.console = SerialConsole(lambda: os.read(self.process.stdout.fileno(), 4096), write,
                                     log_path)
        self.qmp = None

    def connect_qmp(self):
        deadline = time.time() + 30
        while True:
            try:
                connection = socket.socket(socket.AF_UNIX)
                connection.connect(self.qmp_path)
                break
            except OSError:
                if time.time() > deadline:
                    raise Failure("no QMP socket")
                time.sleep(0.1)
        self.qmp = connection.makefile("rw")
        self.qmp.readline()
        self.execute("qmp_capabilities")

    def execute(self, command, **arguments):
        self.qmp.write(qemu_runner.json.dumps({"execute": command, "arguments": arguments}) + "\n")
        self.qmp.flush()
        while True:
            answer = qemu_runner.json.loads(self.qmp.readline())
            if "return" in answer:
                return answer["return"]
            if "error" in answer:
                raise Failure("QMP %s: %r" % (command, answer["error"]))

    def type_keys(self, text):
        """Keys typed at the PC's keyboard."""
        names = {" ": "spc", "-": "minus", "\r": "ret", "\x1b": "esc", ".": "dot", ">": "shift-dot"}
        for character in text:
            key = names.get(character, character.lower())
            self.execute("human-monitor-command", **{"command-line": "sendkey " + key})
            time.sleep(0.02)

    def screen(self):
        """The 25 rows of the text screen at B8000h."""
        path = os.path.join(self.work, "screen.bin")
        self.execute("pmemsave", val=0xB8000, size=4000, filename=path)
        data = qemu_runner.read_file(path)
        text = data[0::2].decode("cp437")
        return [text[row * 80:(row + 1) * 80].rstrip() for row in range(25)]

    def reboot(self):
        """REBOOT at the prompt: with -no-reboot QEMU ends at the restart."""
        self.console.write(b"REBOOT\r")
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.stop()
            raise Failure("QEMU did not end after REBOOT")
        self.cleanup()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.cleanup()

    def cleanup(self):
        if self.qmp_directory:
            shutil.rmtree(self.qmp_directory, ignore_errors=True)
            self.qmp_directory = None


class Bochs:
    """One Bochs boot of the floppy image, COM1 on a TCP socket."""

    def __init__(self, work, machine, image):
        self.work = work
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        lines = bochs_runner.bochsrc(machine, "unused", 1).splitlines()
        lines = [line for line in lines if not line.startswith(("ata0-master", "boot:", "port_e9"))]
        lines += ["floppya: 1_44=%s, status=inserted" % os.path.abspath(image), "boot: floppy",
                  "com1: enabled=1, mode=socket-server, dev=127.0.0.1:%d" % port]
        with open(os.path.join(work, "bochsrc"), "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(work, "debugger.rc"), "w") as f:
            f.write("continue\n")
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy")
        self.process = subprocess.Popen([BOCHS, "-q", "-unlock", "-f", "bochsrc", "-rc", "debugger.rc"],
                                        cwd=work, env=environment, stdin=subprocess.DEVNULL,
                                        stdout=open(os.path.join(work, "bochs.out"), "wb"),
                                        stderr=subprocess.STDOUT)
        deadline = time.time() + 60
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", port))
                break
            except OSError:
                if time.time() > deadline or self.process.poll() is not None:
                    raise Failure("Bochs did not open its COM1 socket")
                time.sleep(0.2)
        log_path = os.path.join(work, "com1.out")
        if os.path.exists(log_path):
            os.unlink(log_path)
        self.console = SerialConsole(lambda: self.socket.recv(4096), self.socket.sendall, log_path)

    def stop(self):
        self.socket.close()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# ---------------------------------------------------------------- cases

def fresh_image(args, name="disk.img"):
    path = os.path.join(args.work, name)
    shutil.copyfile(args.image, path)
    return path


def check_banner(console):
    text = console.boot(BOOT_TIMEOUT)
    if BANNER not in text:
        raise Failure("no banner of the boot edition before the prompt:\n%r" % text[-400:])


def expect_run(console, words, machine_file, sim, sim_words=None):
    """BUSROLL with words at the prompt against busroll-sim on machine_file."""
    line = " ".join(["BUSROLL"] + words)
    shown, status, rest = program_reply(console.command(line))
    sim_output, sim_status = qemu_runner.run_sim(sim, machine_file, sim_words or words)
    qemu_runner.expect_same("COM1 after %r" % line, shown,
                            "busroll-sim %s as the console shows it" % " ".join(sim_words or words),
                            on_console(sim_output))
    if status != sim_status or rest:
        raise Failure("%s: exit status %d (busroll-sim %d), then %r" % (line, status, sim_status, rest))


def dump_to_file(console, name):
    """BUSDUMP > name: the machine file as COM1 showed it, LF line ends."""
    shown, status, rest = program_reply(console.command("BUSDUMP > " + name))
    machine_file = shown.replace(b"\r\n", b"\n")
    saved = b"Saved %s: %d bytes\r\n" % (name.encode(), len(machine_file))
    if status != 0 or rest != saved:
        raise Failure("BUSDUMP > %s: exit status %d, then %r (expected %r)" % (name, status, rest, saved))
    return machine_file


def dump_on_console(console):
    shown, status, rest = program_reply(console.command("BUSDUMP"))
    if status != 0 or rest:
        raise Failure("BUSDUMP: exit status %d, then %r" % (status, rest))
    return shown.replace(b"\r\n", b"\n")


def session_runs(args, console, image, runs=READ_RUNS, write_runs=WRITE_RUNS):
    """BUSDUMP > PC.TXT, the read runs on it, the write runs each replayed
    on the dump after it. PC.TXT is read from the image while it runs."""
    printed = dump_to_file(console, "PC.TXT")
    machine_file = os.path.join(args.work, "PC.TXT")
    with open(machine_file, "wb") as f:
        f.write(read_back(image, "PC.TXT"))
    if qemu_runner.read_file(machine_file) != printed:
        raise Failure("PC.TXT on the disk is not what BUSDUMP printed on COM1")
    check_lspci(machine_file)
    for words in runs:
        expect_run(console, words, machine_file, args.sim)
    for words in write_runs:
        line = " ".join(["BUSROLL"] + words)
        shown, status, rest = program_reply(console.command(line))
        after = os.path.join(args.work, "after%s.txt" % words[0])
        with open(after, "wb") as f:
            f.write(dump_on_console(console))
        sim_output, sim_status = qemu_runner.run_sim(args.sim, after, ["-e"])
        qemu_runner.expect_same("COM1 after %r" % line, shown, "busroll-sim %s -e" % after,
                                on_console(sim_output))
        if status != sim_status or rest:
            raise Failure("%s: exit status %d (busroll-sim %d), then %r" % (line, status, sim_status, rest))


def check_disk_after_save(args, image, name):
    release = qemu_runner.read_file(args.image)
    check_fsck(image)
    check_only_file_changed(release, image, name)
    check_other_files(args.image, image, name)


def machine_case(args, machine, drive="floppy"):
    image = fresh_image(args)
    qemu = Qemu(args.work, qemu_runner.MACHINES[machine], image, drive=drive)
    try:
        check_banner(qemu.console)
        session_runs(args, qemu.console, image)
        qemu.reboot()
    finally:
        qemu.stop()
    check_disk_after_save(args, image, "PC.TXT")


def bochs_case(args, machine):
    image = fresh_image(args)
    bochs = Bochs(args.work, machine, image)
    try:
        check_banner(bochs.console)
        session_runs(args, bochs.console, image)
    finally:
        bochs.stop()
    check_disk_after_save(args, image, "PC.TXT")


def pager_case(args):
    """A long listing typed at the keyboard stops at each full screen."""
    image = fresh_image(args)
    qemu = Qemu(args.work, MANY_FUNCTIONS, image, qmp=True)
    try:
        qemu.connect_qmp()
        console = qemu.console
        check_banner(console)
        printed = dump_to_file(console, "PC.TXT")
        machine_file = os.path.join(args.work, "PC.TXT")
        with open(machine_file, "wb") as f:
            f.write(printed)
        listing, _ = qemu_runner.run_sim(args.sim, machine_file, ["-v"])
        lines = on_console(listing).split(b"\r\n")[:-1]
        if len(lines) <= 24:
            raise Failure("the listing has %d lines: no full screen" % len(lines))

        start = console.size()
        qemu.type_keys("busroll -v\r")
        screen = wait_for_screen(qemu, "-- More --")
        # The first page: the 24 lines before the pause, the last of them
        # on the row above "-- More --".
        if screen[23] != lines[23].decode("latin-1").rstrip():
            raise Failure("row 24 shows %r, the listing's line 24 is %r" % (screen[23], lines[23]))
        so_far = console.text_since(start)
        if b"-- More --" in so_far or b"Exit status" in so_far:
            raise Failure("COM1 during the pause:\n%r" % so_far[-300:])
        qemu.type_keys(" ")
        console.wait_for(b"Exit status 0\r\nBusroll> ", start, 60)
        reply = console.text_since(start)

        start = console.size()
        qemu.type_keys("busdump\r")
        wait_for_screen(qemu, "-- More --")
        qemu.type_keys("\x1b")
        console.wait_for(b"Exit status 0\r\nBusroll> ", start, 60)
        dump_reply = console.text_since(start)
        time.sleep(0.5)
        last_rows = qemu.screen()
        if not any(row.startswith("Busroll>") for row in last_rows[-3:]):
            raise Failure("after Esc the screen does not end at the prompt:\n" + "\n".join(last_rows))
        qemu.reboot()
    finally:
        qemu.stop()
    for name, text in (("busroll -v", reply), ("busdump", dump_reply)):
        if b"-- More --" in text:
            raise Failure("-- More -- on COM1 in the run of %s" % name)
    shown, status, _ = program_reply(after_echo(reply, b"busroll -v\r\n"))
    qemu_runner.expect_same("COM1 of the paged run", shown, "busroll-sim -v", on_console(listing))
    shown, _, _ = program_reply(after_echo(dump_reply, b"busdump\r\n"))
    if shown.replace(b"\r\n", b"\n") != printed:
        raise Failure("the paged BUSDUMP run printed other bytes on COM1 than BUSDUMP > PC.TXT")


def after_echo(reply, echo):
    found = reply.find(echo)
    if found < 0:
        raise Failure("no echo %r on COM1" % echo)
    return reply[found + len(echo):]


def wait_for_screen(qemu, text, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        rows = qemu.screen()
        if rows[24].startswith(text):
            return rows
        time.sleep(0.2)
    raise Failure("no %r on the last screen row; the screen:\n%s" % (text, "\n".join(qemu.screen())))


def save_replace_case(args):
    """A second save of the same name replaces the file: its old clusters
    are free again, the disk checks clean, other files stay."""
    image = fresh_image(args)
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image)
    try:
        check_banner(qemu.console)
        dump_to_file(qemu.console, "OUT.TXT")
        # QEMU wrote the image file; its bytes as they are after the first save.
        first = qemu_runner.read_file(image)
        first_free = Fat12Image(first).free_clusters()
        shown, status, rest = program_reply(qemu.console.command("busroll -v > out.txt"))
        qemu.reboot()
    finally:
        qemu.stop()
    saved = read_back(image, "OUT.TXT")
    if on_console(saved) != shown or rest != b"Saved OUT.TXT: %d bytes\r\n" % len(saved):
        raise Failure("OUT.TXT after the second save is not the second run's output: %r" % rest)
    disk = Fat12Image(qemu_runner.read_file(image))
    release_free = Fat12Image(qemu_runner.read_file(args.image)).free_clusters()
    clusters = -(-len(saved) // 512)
    if disk.free_clusters() != release_free - clusters or first_free >= release_free:
        raise Failure("free clusters: %d in the release, %d after the first save, %d after the "
                      "second (the file takes %d)" % (release_free, first_free,
                                                      disk.free_clusters(), clusters))
    check_fsck(image)
    check_only_file_changed(first, image, "OUT.TXT")
    check_other_files(args.image, image, "OUT.TXT")


def busdump_save(args, image, readonly=False):
    """BUSDUMP > PC.TXT on a PC booted from the image: the exit status and
    the lines after the program's output."""
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image, readonly=readonly)
    try:
        check_banner(qemu.console)
        _, status, rest = program_reply(qemu.console.command("BUSDUMP > PC.TXT"))
        qemu.reboot()
    finally:
        qemu.stop()
    return status, rest


def full_disk_case(args):
    """A disk without room for the output: one line, the FATs, the
    directory and every file as they were (PC.TXT of an earlier save too)."""
    image = fresh_image(args)
    with tempfile.TemporaryDirectory() as work:
        small = os.path.join(work, "PC.TXT")
        with open(small, "wb") as f:
            f.write(b"an earlier PC.TXT\r\n")
        mtools("mcopy", image, small, "::/PC.TXT")
        free = Fat12Image(qemu_runner.read_file(image)).free_clusters()
        filler = os.path.join(work, "FILL.BIN")
        with open(filler, "wb") as f:
            f.write(b"\xa5" * ((free - 2) * 512))
        mtools("mcopy", image, filler, "::/FILL.BIN")
    before = qemu_runner.read_file(image)
    before_files = disk_files(image)
    status, rest = busdump_save(args, image)
    if rest != b"PC.TXT not saved: the disk is full\r\n" or status != 0:
        raise Failure("a full disk gave exit status %d and %r" % (status, rest))
    after = qemu_runner.read_file(image)
    disk = Fat12Image(after)
    stray = changed_sectors(before, after) - disk.cluster_sectors(
        [c for c in range(2, 2 + 2847) if Fat12Image(before).entry(c) == 0])
    if stray:
        raise Failure("a save to a full disk wrote sectors %s, which were in use" % sorted(stray))
    if disk_files(image) != before_files:
        raise Failure("a save to a full disk changed the disk's files")
    check_fsck(image)


def write_protected_case(args):
    """A write-protected disk: one line, the image unchanged."""
    image = fresh_image(args)
    before = qemu_runner.read_file(image)
    status, rest = busdump_save(args, image, readonly=True)
    if rest != b"PC.TXT not saved: the disk is write-protected\r\n":
        raise Failure("a write-protected disk gave %r" % rest)
    if qemu_runner.read_file(image) != before:
        raise Failure("the write-protected image changed")


# Names that are no file name for a save: the reply, and the program does not run.
BAD_NAMES = [
    ("BUSDUMP > BAD*NAME", b'Bad file name: "BAD*NAME" (a DOS name of 8.3 characters was expected); '
                           b'nothing saved\r\n'),
    ("BUSDUMP > TOOLONGNAME.TXT", b'Bad file name: "TOOLONGNAME.TXT" (a DOS name of 8.3 characters '
                                  b'was expected); nothing saved\r\n'),
    ("BUSDUMP > A.TEXT", b'Bad file name: "A.TEXT" (a DOS name of 8.3 characters was expected); '
                         b'nothing saved\r\n'),
    ("BUSDUMP >", b"Bad file name after '>': one DOS name of 8.3 characters was expected; nothing run\r\n"),
    ("BUSDUMP >> PC.TXT", b"Bad file name after '>': one DOS name of 8.3 characters was expected; "
                          b"nothing run\r\n"),
    ("BUSDUMP > TWO WORDS", b"Bad file name after '>': one DOS name of 8.3 characters was expected; "
                            b"nothing run\r\n"),
    ("BUSDUMP > BIN", b"BIN not saved: a folder or a read-only, hidden or system file has that name\r\n"),
    ("BUSDUMP > busboot.sys", b"BUSBOOT.SYS not saved: a folder or a read-only, hidden or system file "
                              b"has that name\r\n"),
]


def bad_names_case(args):
    image = fresh_image(args)
    before = qemu_runner.read_file(image)
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image)
    problems = []
    try:
        check_banner(qemu.console)
        for line, expected in BAD_NAMES:
            reply = qemu.console.command(line)
            if reply != expected:
                problems.append("%r gave %r, expected %r" % (line, reply, expected))
        qemu.reboot()
    finally:
        qemu.stop()
    if qemu_runner.read_file(image) != before:
        problems.append("the image changed")
    if problems:
        raise Failure("\n".join(problems))


def probe_image(args):
    """The release image with the probe in place of BIN\\BUSDUMP.COM."""
    image = fresh_image(args)
    mtools("mcopy", image, "-o", args.probe, "::/BIN/BUSDUMP.COM")
    return image


def probe_lines(reply):
    shown, status, rest = program_reply(reply)
    lines = {}
    for line in shown.split(b"\r\n"):
        key, _, value = line.partition(b"=")
        if value:
            lines[key.decode()] = value
    return lines, status, rest


def answers_case(args):
    image = probe_image(args)
    readme = read_back(image, "DOC/BUSROLL/README.TXT")
    tail = " " + "".join(chr(ord("a") + n % 26) for n in range(125))
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image)
    try:
        check_banner(qemu.console)
        answers, status, rest = probe_lines(qemu.console.command("busdump" + tail))
        too_long = qemu.console.command("busdump" + tail + "z")
        typed = qemu.console.command("BUSDUMP/x,y")
        unknown = qemu.console.command("FOOBAR -v")
        help_text = qemu.console.command("help")
        empty = qemu.console.command("   ")
        qemu.reboot()
    finally:
        qemu.stop()
    memory_top = int(answers["memory"], 16) * 64
    psp = int(answers["psp"], 16)
    expected = {
        "version": b"0005",                  # AL = 5, AH = 0: DOS 5.00
        "true-version": b"0005 0000",        # BX: BL 5, BH 0; DX 0
        "lead-bytes": b"0000",               # the empty table of a PC/AT DOS
        # 4Ah to 1000h paragraphs, then 48h of FFFFh: AX = 8, BX = all that is free behind us.
        "allocate-ffff": b"1 0008 %04X" % (memory_top - psp - 0x1000),
        "allocate-largest": b"0 %04X" % (psp + 0x1000),
        "free": b"0", "free-again": b"1 0009",
        # 4Ah of FFFFh for our block, with the freed block behind it: all up to the top.
        "resize-ffff": b"1 0008 %04X" % (memory_top - psp),
        "tail": b"%02X %s" % (len(tail), tail.encode()),
        "tail-end": b"0D",
        "path": b"A:\\BIN\\BUSDUMP.COM",
        "open-missing": b"1 0002", "open-no-folder": b"1 0003", "open-write": b"1 0005",
        "size": b"%08X" % len(readme),
        "first": readme[:16].hex().upper().encode(),
        "at-100": readme[0x100:0x110].hex().upper().encode(),
        "past-end": b"0000", "close": b"0", "close-again": b"1 0006",
    }
    problems = ["%s=%r, expected %r" % (key, answers.get(key), value)
                for key, value in expected.items() if answers.get(key) != value]
    if status != 42 or rest:
        problems.append("exit status %d (expected 42), then %r" % (status, rest))
    checks = [
        (too_long, b"Command line too long: at most 126 characters may follow the program name\r\n"),
        (unknown, b"Bad command or file name: FOOBAR (type HELP for the commands)\r\n"),
        (empty, b""),
    ]
    for reply, wanted in checks:
        if reply != wanted:
            problems.append("reply %r, expected %r" % (reply, wanted))
    # HELP names every command of the prompt and the way to save.
    help_lines = help_text.decode("ascii").split("\r\n")
    for command in ("BUSROLL [options]", "BUSDUMP", "... > NAME", "HELP", "REBOOT"):
        if not any(line.startswith(command) for line in help_lines):
            problems.append("HELP does not name %r:\n%s" % (command, help_text.decode("ascii")))
    slash, _, _ = probe_lines(typed)
    if slash.get("tail") != b"04 /x,y":
        problems.append("BUSDUMP/x,y gave the tail %r, expected 04 /x,y" % slash.get("tail"))
    if problems:
        raise Failure("\n".join(problems))


def without_loader(image):
    """The image with BUSBOOT.SYS taken off (a DOS floppy of the same files)."""
    mtools("mattrib", image, "-r", "-s", "-h", "::/BUSBOOT.SYS")
    mtools("mdel", image, "::/BUSBOOT.SYS")


def no_loader_case(args):
    """Without BUSBOOT.SYS the boot sector says so on the screen and waits."""
    image = fresh_image(args)
    without_loader(image)
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image, qmp=True)
    try:
        qemu.connect_qmp()
        deadline = time.time() + BOOT_TIMEOUT
        while not any("No BUSBOOT.SYS: not a Busroll boot disk. Press a key." in row
                      for row in qemu.screen()):
            if time.time() > deadline:
                raise Failure("no message of the boot sector:\n" + "\n".join(qemu.screen()))
            time.sleep(0.2)
    finally:
        qemu.stop()


def fragmented_loader_case(args):
    """The boot sector follows BUSBOOT.SYS's chain through the FAT: a loader
    whose clusters lie apart (as after DOS copied files around it) boots."""
    image = fresh_image(args)
    loader = read_back(image, "BUSBOOT.SYS")
    without_loader(image)
    with tempfile.TemporaryDirectory() as work:
        # One-cluster files in the freed clusters, every other one deleted
        # again: the holes are one cluster each.
        small = os.path.join(work, "ONE.BIN")
        with open(small, "wb") as f:
            f.write(b"\x5a" * 512)
        clusters = -(-len(loader) // 512)
        for n in range(2 * clusters + 2):
            mtools("mcopy", image, small, "::/F%d.BIN" % n)
        for n in range(0, 2 * clusters + 2, 2):
            mtools("mdel", image, "::/F%d.BIN" % n)
        copy = os.path.join(work, "BUSBOOT.SYS")
        with open(copy, "wb") as f:
            f.write(loader)
        mtools("mcopy", image, copy, "::/BUSBOOT.SYS")
    disk = Fat12Image(qemu_runner.read_file(image))
    _, entry = disk.root_entry(name83("BUSBOOT.SYS"))
    chain = disk.chain(int.from_bytes(entry[26:28], "little"))
    if len(chain) != clusters or all(b == a + 1 for a, b in zip(chain, chain[1:])):
        raise Failure("the loader's clusters %s are not apart" % chain)
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image)
    try:
        check_banner(qemu.console)
        expect_run(qemu.console, ["-v"], write_dump(args, qemu.console), args.sim)
        qemu.reboot()
    finally:
        qemu.stop()


def write_dump(args, console):
    path = os.path.join(args.work, "machine.txt")
    with open(path, "wb") as f:
        f.write(dump_on_console(console))
    return path


def nographic_case(args):
    """qemu-system-i386 -nographic -fda IMAGE, as the README has it: SeaBIOS
    mirrors the screen on the serial line and types what comes from it;
    BUSROLL -v lists the PC, and REBOOT ends QEMU (-no-reboot)."""
    image = fresh_image(args)
    command = [QEMU, "-nographic", "-fda", image, "-no-reboot"]
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)

    def slowly(data):
        # The BIOS takes what comes on the line into its 15-key buffer.
        for byte in data:
            process.stdin.write(bytes([byte]))
            process.stdin.flush()
            time.sleep(0.05)

    console = SerialConsole(lambda: os.read(process.stdout.fileno(), 4096), slowly,
                            os.path.join(args.work, "stdio.out"))
    try:
        console.wait_for(b"Busroll> ", 0, BOOT_TIMEOUT)
        start = console.size()
        slowly(b"BUSROLL -v\r")
        console.wait_for(b"Exit status 0", start, 60)
        console.wait_for(b"Busroll> ", start, 60)
        text = console.text_since(0)
        slowly(b"REBOOT\r")
        process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    for wanted in (b"COM1: left to the BIOS's console redirection.",
                   b"VenID  DevID  Rev",
                   b"HOST BUS   Intel      8086   1237",
                   b"VGA-VIDEO"):
        if wanted not in text:
            raise Failure("%r is not on the terminal:\n%s" % (wanted, text[-2000:].decode("latin-1")))
    if b"BBUUSS" in text:
        raise Failure("characters come twice on the terminal")


# ---------------------------------------------------------------- main

def case_names():
    names = ["qemu.%s" % machine for machine in qemu_runner.MACHINES]
    names += ["qemu.hard-disk", "bochs.i440fx", "pager", "save.replace", "save.full-disk",
              "save.write-protected", "save.bad-names", "answers", "nographic",
              "boot-sector.no-loader", "boot-sector.fragmented-loader"]
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case")
    parser.add_argument("--image")
    parser.add_argument("--sim", default="")
    parser.add_argument("--probe", default="")
    parser.add_argument("--work")
    args = parser.parse_args()
    if args.list:
        print("\n".join(case_names()))
        return 0
    if args.case not in case_names():
        print("unknown case %r" % args.case, file=sys.stderr)
        return 2
    emulator = BOCHS if args.case.startswith("bochs.") else QEMU
    for tool in (emulator, "mcopy", "fsck.fat"):
        if shutil.which(tool) is None:
            print("SKIPPED: %s is not installed" % tool)
            return SKIP
    args.work = os.path.join(args.work, args.case)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    kind, _, name = args.case.partition(".")
    checks = {
        "qemu": lambda: machine_case(args, "pc", drive="ide") if name == "hard-disk"
        else machine_case(args, name),
        "bochs": lambda: bochs_case(args, name),
        "pager": lambda: pager_case(args),
        "answers": lambda: answers_case(args),
        "nographic": lambda: nographic_case(args),
        "boot-sector": lambda: {"no-loader": no_loader_case,
                                "fragmented-loader": fragmented_loader_case}[name](args),
        "save": lambda: {"replace": save_replace_case, "full-disk": full_disk_case,
                         "write-protected": write_protected_case,
                         "bad-names": bad_names_case}[name](args),
    }
    try:
        checks[kind]()
    except (Failure, qemu_runner.Failure) as failure:
        print("FAILED %s: %s" % (args.case, failure))
        return 1
    print("passed %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
