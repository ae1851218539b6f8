#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Boots the release floppy image (the boot edition) and checks it.

Every case boots build/release/busroll-<version>.img itself, or a copy of
it, under QEMU (SeaBIOS) or Bochs (its own BIOS), and drives the prompt on
COM1:

- MACHINE (the DOS suite's machine table): BUSDUMP > PC.TXT (the output to
  the file alone, as DOS's shell redirects it) and BUSDUMP, then BUSROLL
  with each read option set (-i with the disk's BUSROLL.IDS for busroll-sim
  too) and each write option set (each write followed
  by BUSDUMP); every output on COM1 must be busroll-sim's on PC.TXT (after a
  write: on the dump right after it, with -e) as the console shows it, with
  the same exit status; PC.TXT read back with mtools must be what BUSDUMP
  prints, lspci -F must read it, fsck.fat -n must pass, and no sector but
  PC.TXT's clusters, its directory entry and the FATs may have changed.
- hard-disk: the same image as the first hard disk (drive 80h, the INT 13h
  extensions), as a USB stick booted as a hard disk is.
- bochs.i440fx: the same on one Bochs machine, its COM1 on a socket.
- pager: a long listing typed at the keyboard (QMP send-key): "-- More --"
  on the screen (read from B8000h through QMP), never on COM1; a key goes
  on, Esc lets the rest through.
- save-*: saving over an existing file, a full disk, a write-protected
  disk, bad names; replacing files whose chains a damaged FAT leads into a
  free cluster or into other files' clusters; a name beginning with E5h and
  DOS's device names; a sector of each step of a save that takes no write
  and transfers that fail once (QEMU's blkdebug); saves of one session
  dated by the CMOS clock. Each leaves a disk that fsck.fat -n passes.
- answers: the loader's DOS answers, from a probe in place of BUSDUMP.COM:
  the version calls, allocations larger than memory, a command tail of 126
  characters (and one too long), the file calls, an unknown command.
- boot-sector.*: a loader whose clusters lie apart boots (the boot sector
  follows the FAT); without BUSBOOT.SYS the boot sector says so.
- nographic: the README's QEMU line (-nographic, the floppy as a raw
  image), where SeaBIOS mirrors the screen on the serial line itself; no
  warning from QEMU; and REBOOT. nographic.slow: the same with the guest
  slowed (-icount), so that a paste comes while the BIOS's timer tick runs,
  as on a loaded machine.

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
from boot_console import PROMPT as PROMPT_TEXT  # noqa: E402
from boot_console import Failure, SerialConsole, on_console, program_reply  # noqa: E402
from fat12_image import Fat12Image, changed_sectors, name83, with_fat_entries  # noqa: E402

QEMU = "qemu-system-i386"
BOCHS = "bochs"
SKIP = 77
BOOT_TIMEOUT = 120
MTOOLS_ENV = dict(os.environ, MTOOLSRC="/dev/null", MTOOLS_SKIP_CHECK="1")

# -i reads BIN\BUSROLL.IDS beside BUSROLL.COM through the loader's file calls.
READ_RUNS = [[], ["-v"], ["-b"], ["-r"], ["-i"], ["-e"], ["-x"]]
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
    listing = mtools("mdir", image, "-/", "-a", "-b", "::").decode("utf-8").split()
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

    def __init__(self, work, machine_args, image, drive="floppy", readonly=False, qmp=False,
                 blkdebug=None, extra_args=()):
        self.work = work
        self.qmp_directory = tempfile.mkdtemp(prefix="busroll-boot-") if qmp else None
        self.qmp_path = os.path.join(self.qmp_directory, "qmp.sock") if qmp else None
        attached = "file=%s,format=raw,if=%s%s" % (image, drive, ",readonly=on" if readonly else "")
        if blkdebug:
            # The image through QEMU's blkdebug driver, which fails the
            # transfers that its configuration file names.
            attached = ("if=%s,driver=raw,file.driver=blkdebug,file.config=%s,file.image.driver=file,"
                        "file.image.filename=%s" % (drive, blkdebug, image))
        self.command = [QEMU, *machine_args, "-nodefaults", "-display", "none", "-m", "32",
                        "-no-reboot", "-drive", attached, "-serial", "stdio", *extra_args]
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


def expect_run(console, words, machine_file, sim, sim_words=None, ids=None):
    """BUSROLL with words at the prompt against busroll-sim on machine_file
    (with ids as its BUSROLL.IDS)."""
    line = " ".join(["BUSROLL"] + words)
    shown, status, rest = program_reply(console.command(line))
    sim_output, sim_status = qemu_runner.run_sim(sim, machine_file, sim_words or words, ids)
    qemu_runner.expect_same("COM1 after %r" % line, shown,
                            "busroll-sim %s as the console shows it" % " ".join(sim_words or words),
                            on_console(sim_output))
    if status != sim_status or rest:
        raise Failure("%s: exit status %d (busroll-sim %d), then %r" % (line, status, sim_status, rest))


def save_output(console, image, line, name):
    """LINE > name: the file as the disk holds it. As DOS's shell does, the
    output goes to the file only: the console shows the exit status and the
    saved line, nothing before them."""
    shown, status, rest = program_reply(console.command("%s > %s" % (line, name)))
    saved = read_back(image, name)
    expected = b"Saved %s: %d bytes\r\n" % (name.upper().encode(), len(saved))
    if shown or status != 0 or rest != expected:
        raise Failure("%s > %s: %r before exit status %d, then %r (expected nothing, 0, %r)" %
                      (line, name, shown[:200], status, rest, expected))
    return saved


def dump_to_file(console, image, name):
    """BUSDUMP > name: the machine file, which must be what BUSDUMP prints
    on the console."""
    saved = save_output(console, image, "BUSDUMP", name)
    if dump_on_console(console) != saved:
        raise Failure("%s on the disk is not what BUSDUMP prints on COM1" % name)
    return saved


def dump_on_console(console):
    shown, status, rest = program_reply(console.command("BUSDUMP"))
    if status != 0 or rest:
        raise Failure("BUSDUMP: exit status %d, then %r" % (status, rest))
    return shown.replace(b"\r\n", b"\n")


def session_runs(args, console, image, runs=READ_RUNS, write_runs=WRITE_RUNS):
    """BUSDUMP > PC.TXT, the read runs on it, the write runs each replayed
    on the dump after it. PC.TXT is read from the image while it runs."""
    printed = dump_to_file(console, image, "PC.TXT")
    machine_file = os.path.join(args.work, "PC.TXT")
    with open(machine_file, "wb") as f:
        f.write(printed)
    check_lspci(machine_file)
    ids = os.path.join(args.work, "BUSROLL.IDS")
    with open(ids, "wb") as f:
        f.write(read_back(image, "BIN/BUSROLL.IDS"))
    for words in runs:
        expect_run(console, words, machine_file, args.sim, ids=ids)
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
    """A long listing typed at the keyboard stops at each full screen; one
    saved with "> NAME" goes to the file without a pause."""
    image = fresh_image(args)
    qemu = Qemu(args.work, MANY_FUNCTIONS, image, qmp=True)
    try:
        qemu.connect_qmp()
        console = qemu.console
        check_banner(console)
        printed = dump_to_file(console, image, "PC.TXT")
        machine_file = os.path.join(args.work, "PC.TXT")
        with open(machine_file, "wb") as f:
            f.write(printed)
        listing, _ = qemu_runner.run_sim(args.sim, machine_file, ["-v"])
        lines = on_console(listing).split(b"\r\n")[:-1]
        if len(lines) <= 24:
            raise Failure("the listing has %d lines: no full screen" % len(lines))

        start = console.size()
        # With "> NAME" the output goes to the file: nothing to page, the
        # run goes through to the saved line.
        start = console.size()
        qemu.type_keys("busdump > pc.txt\r")
        console.wait_for(b"Saved PC.TXT: %d bytes\r\nBusroll> " % len(printed), start, 60)
        if any("-- More --" in row for row in qemu.screen()):
            raise Failure("BUSDUMP > PC.TXT typed at the keyboard paged the screen")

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
        dump_to_file(qemu.console, image, "OUT.TXT")
        # QEMU wrote the image file; its bytes as they are after the first save.
        first = qemu_runner.read_file(image)
        first_free = Fat12Image(first).free_clusters()
        saved = save_output(qemu.console, image, "busroll -v", "out.txt")
        shown, _, _ = program_reply(qemu.console.command("busroll -v"))
        qemu.reboot()
    finally:
        qemu.stop()
    if on_console(saved) != shown:
        raise Failure("OUT.TXT after the second save is not what busroll -v prints")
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


# Prompt lines that ask for what the prompt does not do: each gets its line,
# and nothing runs (the image stays as it was).
NOTHING_RUN = [
    ("> PC.TXT", b"No command before '>': the program comes first, as in BUSDUMP > PC.TXT\r\n"),
    ("HELP > HELP.TXT", b"Only what BUSROLL and BUSDUMP print can be saved with '> NAME'; "
                        b"nothing done\r\n"),
    ("REBOOT > X", b"Only what BUSROLL and BUSDUMP print can be saved with '> NAME'; nothing done\r\n"),
    ("< IN.TXT", b"No input redirection ('<') here: the programs read no input; nothing run\r\n"),
    ("BUSROLL -v < IN.TXT", b"No input redirection ('<') here: the programs read no input; "
                            b"nothing run\r\n"),
    ("|", b"No pipes ('|') here: one program at a time; nothing run\r\n"),
    ("BUSROLL -v | MORE", b"No pipes ('|') here: one program at a time; nothing run\r\n"),
]
LONGEST_LINE = 255
LINE_TOO_LONG = b"Line too long: at most 255 characters; nothing run\r\n"


def prompt_case(args):
    """The prompt's line editing from a terminal on COM1, and the lines it
    refuses: Esc (alone, or with a key at once behind it) clears the line, a
    terminal's arrow keys (ESC [ A, ESC O D) leave nothing in it, LF ends a
    line as CR does and CR LF counts once; a line longer than 255
    characters, "> NAME" without a command and after HELP, '<' and '|' each
    give one line, and nothing runs."""
    image = fresh_image(args)
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image)
    problems = []
    console = qemu.console
    try:
        check_banner(console)
        help_text = console.command("HELP")
        replies = {line: console.command(line) for line, _ in NOTHING_RUN}
        # Esc with the next key right behind it, then a lone Esc and a pause.
        edited = [console.keys(b"BUSROLL -x\x1bHELP\r")]
        console.write(b"BUSROLL -x\x1b")
        time.sleep(0.5)
        edited.append(console.keys(b"HELP\r"))
        # Arrow keys in the middle of the line, in both of a terminal's forms.
        edited.append(console.keys(b"HE\x1b[D\x1b[ALP\x1bOC\r"))
        edited.append(console.keys(b"HELP\n"))
        crlf_start = console.size()
        edited.append(console.keys(b"HELP\r\n"))
        time.sleep(0.5)
        after_crlf = console.text_since(crlf_start)
        edited.append(console.keys(b"HELP\r"))
        # The longest line that fits, and one more blank in it.
        longest_line = b"BUSDUMP" + b" " * (LONGEST_LINE - len(b"BUSDUMP> LONG.TXT")) + b"> LONG.TXT"
        long_line = b" " + longest_line
        too_long = console.keys(long_line + b"\r")
        saved_by_too_long = "LONG.TXT" in disk_files(image)
        longest = console.keys(longest_line + b"\r")
        qemu.reboot()
    finally:
        qemu.stop()
    for line, expected in NOTHING_RUN:
        if replies[line] != expected:
            problems.append("%r gave %r, expected %r" % (line, replies[line], expected))
    for reply in edited:
        # Whatever the echo showed of the editing, the line run was HELP.
        if not reply.endswith(b"\r\n" + help_text) or b"Exit status" in reply:
            problems.append("an edited line gave %r, not HELP's text" % reply[-300:])
    if after_crlf.count(PROMPT_TEXT) != 1:
        problems.append("HELP CR LF gave %d prompts: %r" % (after_crlf.count(PROMPT_TEXT), after_crlf[-200:]))
    if too_long != long_line[:LONGEST_LINE] + b"\r\n" + LINE_TOO_LONG or saved_by_too_long:
        problems.append("a line of %d characters gave %r%s" % (
            len(long_line), too_long[-200:], " and saved LONG.TXT" if saved_by_too_long else ""))
    _, status, rest = program_reply(longest[len(longest_line):])
    if status != 0 or rest != b"Saved LONG.TXT: %d bytes\r\n" % len(read_back(image, "LONG.TXT")):
        problems.append("a line of %d characters gave %r" % (LONGEST_LINE, longest[-200:]))
    try:
        check_other_files(args.image, image, "LONG.TXT")
    except Failure as failure:
        problems.append(str(failure))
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
        redirected = qemu.console.command("busdump > probe.txt")
        redirected_file = read_back(image, "PROBE.TXT")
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
        # 4Ah on a segment inside a block: AX = 9, no block there.
        "resize-no-block": b"1 0009",
        # The prefix's entry at 50h: INT 21h AH = 30h through a far call,
        # which returns far (SP as before the call).
        "far-call": b"0005 0000",
        # 40h to handles 1 and 2: all written, each to its stream; 9 is not open.
        "write-1": b"0 %04X" % len(b"handle-1=standard output\r\n"), "handle-1": b"standard output",
        "write-2": b"0 %04X" % len(b"handle-2=standard error\r\n"), "handle-2": b"standard error",
        "write-9": b"1 0006",
        # With page 1 shown, every character of the line reached INT 10h
        # AH = 0Eh with BH = 1.
        "page-1": b"shown on page 1",
        "page-bh": b"%04X 0000" % len(b"page-1=shown on page 1\r\n"),
    }
    problems = ["%s=%r, expected %r" % (key, answers.get(key), value)
                for key, value in expected.items() if answers.get(key) != value]
    if status != 42 or rest:
        problems.append("exit status %d (expected 42), then %r" % (status, rest))
    # With "> NAME" standard output goes to the file, standard error still
    # to the console.
    shown, status, rest = program_reply(redirected)
    saved, _, _ = probe_lines(redirected_file.replace(b"\n", b"\r\n").replace(b"\r\r", b"\r") +
                              b"Exit status 42\r\n")
    if (shown != b"handle-2=standard error\r\n" or status != 42
            or rest != b"Saved PROBE.TXT: %d bytes\r\n" % len(redirected_file)):
        problems.append("busdump > probe.txt showed %r, exit status %d, then %r" % (shown, status, rest))
    if saved.get("handle-1") != b"standard output" or "handle-2" in saved or saved.get("write-2") != expected["write-2"]:
        problems.append("PROBE.TXT holds %r" % redirected_file[:600])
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


# A disk whose BIOS parameter block or loader chain the boot sector must not
# trust: each, patched into a copy of the release image, must end at the boot
# sector's message within the time a good boot takes, never hang, reset or
# run what it loaded. (name, what to patch: BPB word or byte fields by
# offset, or a loader chain that runs back into itself.)
NO_LOADER_TEXT = "No BUSBOOT.SYS: not a Busroll boot disk. Press a key."
BAD_LAYOUT_TIMEOUT = 30
BAD_LAYOUTS = [
    ("loader chain in a cycle", {"cycle": True}),
    ("0 root entries", {"word": (0x11, 0)}),
    ("4096 root entries", {"word": (0x11, 4096)}),
    ("257 root entries", {"word": (0x11, 257)}),
    ("0 sectors per cluster", {"byte": (0x0D, 0)}),
    ("0 sectors per track", {"word": (0x18, 0)}),
    ("0 heads", {"word": (0x1A, 0)}),
    ("0 sectors per FAT", {"word": (0x16, 0)}),
    # 2 x 8009h + 1 wraps to the root's true sector, 19: the root is found,
    # and a FAT of 8009h sectors would be read over all memory.
    ("32777 sectors per FAT", {"word": (0x16, 0x8009)}),
    ("one FAT on a two-FAT disk", {"byte": (0x10, 1)}),
]


def patch_layout(image, patch):
    data = bytearray(qemu_runner.read_file(image))
    if "word" in patch:
        offset, value = patch["word"]
        data[offset:offset + 2] = value.to_bytes(2, "little")
    if "byte" in patch:
        offset, value = patch["byte"]
        data[offset] = value
    if patch.get("cycle"):
        disk = Fat12Image(bytes(data))
        _, entry = disk.root_entry(name83("BUSBOOT.SYS"))
        chain = disk.chain(int.from_bytes(entry[26:28], "little"))
        for copy in range(disk.fats):
            set_fat_entry(data, disk, copy, chain[-1], chain[0])
    with open(image, "wb") as f:
        f.write(data)


def set_fat_entry(data, disk, copy, cluster, value):
    at = (disk.reserved + copy * disk.sectors_per_fat) * 512 + cluster + cluster // 2
    pair = int.from_bytes(data[at:at + 2], "little")
    if cluster & 1:
        pair = (pair & 0x000F) | (value << 4)
    else:
        pair = (pair & 0xF000) | value
    data[at:at + 2] = pair.to_bytes(2, "little")


def boot_sector_message(args, image):
    """The boot sector's message on the screen, or why it did not come."""
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image, qmp=True)
    try:
        qemu.connect_qmp()
        deadline = time.time() + BAD_LAYOUT_TIMEOUT
        while True:
            try:
                rows = qemu.screen()
            except (OSError, ValueError):
                rows = None
            if rows is None or qemu.process.poll() is not None:
                qemu.process.wait()
                return "QEMU ended (a reset under -no-reboot)"
            if any(NO_LOADER_TEXT in row for row in rows):
                return None
            if qemu.console.size():
                return "the loader ran: %r" % qemu.console.text_since(0)[:200]
            if time.time() > deadline:
                return "no message within %d s (the screen ends %r)" % (
                    BAD_LAYOUT_TIMEOUT, [row for row in rows if row][-3:])
            time.sleep(0.2)
    finally:
        qemu.stop()


def bad_layouts_case(args):
    problems = []
    for name, patch in BAD_LAYOUTS:
        image = fresh_image(args, "bad.img")
        patch_layout(image, patch)
        problem = boot_sector_message(args, image)
        if problem:
            problems.append("%s: %s" % (name, problem))
    if problems:
        raise Failure("\n".join(problems))


def write_dump(args, console):
    path = os.path.join(args.work, "machine.txt")
    with open(path, "wb") as f:
        f.write(dump_on_console(console))
    return path


README = os.path.join(HERE, "..", "..", "..", "README.md")
BOOT_EDITION_DOC = os.path.join(HERE, "..", "..", "..", "docs", "boot-edition.md")


def documented_qemu_line(args, image):
    """The QEMU line of the README, which docs/boot-edition.md repeats, as
    words, with the copy of the image in place of the release image."""
    found = {}
    for path in (README, BOOT_EDITION_DOC):
        with open(path, encoding="utf-8") as f:
            found[path] = {line.strip() for line in f if line.strip().startswith(QEMU + " ")}
    lines = set().union(*found.values())
    if len(lines) != 1 or not all(found.values()):
        raise Failure("README.md and docs/boot-edition.md do not give one QEMU line: %r" % found)
    release = "build/release/" + os.path.basename(args.image)
    line = lines.pop()
    if release not in line:
        raise Failure("the documented QEMU line %r does not boot %s" % (line, release))
    return [word.replace(release, image) for word in line.split()]


# A PC with no video card: the network card's option ROM takes C000h and
# INT 10h stays the BIOS's, which mirrors nothing.
NO_VIDEO = ["-M", "pc", "-device", "e1000"]
MIRROR_LINE = b"COM1: the screen comes through the BIOS's console redirection.\r\n"


def no_video_case(args):
    """QEMU -nodefaults without VGA, an option ROM at C000h: COM1 is the
    loader's own console, which prints and reads it; BUSROLL -v lists the
    PC as busroll-sim does."""
    image = fresh_image(args)
    qemu = Qemu(args.work, NO_VIDEO, image, qmp=True)
    try:
        qemu.connect_qmp()
        check_banner(qemu.console)
        rom = os.path.join(args.work, "rom.bin")
        qemu.execute("pmemsave", val=0xC0000, size=2, filename=rom)
        if qemu_runner.read_file(rom) != b"\x55\xaa":
            raise Failure("no option ROM at C000h: the case does not test what it should")
        banner = qemu.console.text_since(0)
        if MIRROR_LINE in banner:
            raise Failure("the loader takes the BIOS for a mirror of the screen:\n%r" % banner)
        expect_run(qemu.console, ["-v"], write_dump(args, qemu.console), args.sim)
        qemu.reboot()
    finally:
        qemu.stop()


def terminal_text(data):
    """What a terminal shows of the BIOS's mirror as one string: its
    control sequences and line ends taken out."""
    return qemu_runner.re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1bc|[\r\n\x08]", b"", data)


# The guest at about a million instructions a second (-icount shift=9,
# real time): QEMU puts a pasted line into the UART's FIFO as fast as the
# guest reads it, also while the BIOS's timer tick reads COM1.
SLOWED = ["-icount", "shift=9"]


def nographic_case(args, slowed=()):
    """The README's QEMU line (-nographic, the floppy as a raw image): QEMU
    warns of nothing; SeaBIOS mirrors the screen on the serial line and
    types what comes from it; BUSROLL -v lists the PC, and REBOOT ends QEMU
    (-no-reboot)."""
    image = fresh_image(args)
    command = documented_qemu_line(args, image) + ["-no-reboot", *slowed]
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)

    def slowly(data):
        # The BIOS takes what comes on the line into its 15-key buffer.
        for byte in data:
            process.stdin.write(bytes([byte]))
            process.stdin.flush()
            time.sleep(0.05)

    def at_once(data):
        # A paste: every byte in one write, more than the BIOS's keyboard
        # buffer holds.
        process.stdin.write(data)
        process.stdin.flush()

    console = SerialConsole(lambda: os.read(process.stdout.fileno(), 4096), slowly,
                            os.path.join(args.work, "stdio.out"))
    # 126 characters, none of which ends a command's name.
    pasted_name = bytes(b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36] for n in range(126))
    try:
        console.wait_for(b"Busroll> ", 0, BOOT_TIMEOUT)
        start = console.size()
        slowly(b"BUSROLL -v\r")
        console.wait_for(b"Exit status 0", start, 60)
        console.wait_for(b"Busroll> ", start, 60)
        text = console.text_since(0)
        start = console.size()
        at_once(pasted_name + b"\r")
        # The reply wraps at the screen's 80 columns: the next prompt ends it.
        console.wait_for(b"Busroll> ", start, 60)
        unknown = console.text_since(start)
        start = console.size()
        at_once(b"BUSDUMP > PC.TXT\r")
        console.wait_for(b"Busroll> ", console.wait_for(b"Saved", start, 60), 60)
        saved = console.text_since(start)
        slowly(b"REBOOT\r")
        process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    shown = terminal_text(unknown)
    if b"Bad command or file name: " + pasted_name + b" (type HELP" not in shown:
        raise Failure("a line of 126 characters pasted at once did not come whole:\n%r" % shown)
    machine_file = read_back(image, "PC.TXT")
    if (b"Saved PC.TXT: %d bytes" % len(machine_file) not in terminal_text(saved)
            or not machine_file.startswith(b"# Machine file")):
        raise Failure("BUSDUMP > PC.TXT pasted at once: %r, and PC.TXT begins %r" %
                      (terminal_text(saved), machine_file[:40]))
    for wanted in (MIRROR_LINE.rstrip(),
                   b"VenID  DevID  Rev",
                   b"HOST BUS   Intel      8086   1237",
                   b"VGA-VIDEO"):
        if wanted not in text:
            raise Failure("%r is not on the terminal:\n%s" % (wanted, text[-2000:].decode("latin-1")))
    if b"BBUUSS" in text:
        raise Failure("characters come twice on the terminal")
    if b"warning" in text.lower():
        raise Failure("QEMU warns on the documented line %s:\n%s" % (
            " ".join(command), text[:text.lower().find(b"warning") + 200].decode("latin-1")))


# ---------------------------------------------------------------- saves on damaged and failing disks

def saved_lines(console, line):
    """The exit status and the lines after it of a run that saves its
    output (whatever the console showed of the output itself)."""
    _, status, rest = program_reply(console.command(line))
    return status, rest


def saved_line(name, data):
    return b"Saved %s: %d bytes\r\n" % (name, len(data))


def cross_link_line(name):
    return b"%s: the old file's clusters ran into another file's, which keeps them\r\n" % name


def add_files(image, files):
    """mcopy each (name, bytes) to the root, in order."""
    with tempfile.TemporaryDirectory() as work:
        for name, data in files:
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(data)
            mtools("mcopy", image, path, "::/" + name)


def rewrite(image, data):
    with open(image, "wb") as f:
        f.write(data)


def check_only_free_clusters_changed(before, after, allowed=()):
    """No sector changed but clusters that were free in before (and the
    sectors of allowed)."""
    old = Fat12Image(before)
    free = old.cluster_sectors([c for c in range(2, old.cluster_count() + 2) if old.entry(c) == 0])
    stray = changed_sectors(before, after) - free - set(allowed)
    if stray:
        raise Failure("sectors %s changed" % sorted(stray))


def check_saved_disk(image, before, names, replaced=()):
    """After saves of names: fsck.fat -n passes, the FATs are equal, no
    sector changed but the FATs, the root directory's, clusters that were
    free and those of replaced (clusters that a save gave back and a later
    one took), and every other file of before reads as it did."""
    after = qemu_runner.read_file(image)
    check_fsck(image)
    disk = Fat12Image(after)
    if not disk.fats_equal():
        raise Failure("the two FATs differ")
    root = set(range(disk.root_start, disk.data_start))
    check_only_free_clusters_changed(before, after, disk.fat_sectors() | root | disk.cluster_sectors(replaced))
    with tempfile.TemporaryDirectory() as work:
        earlier = os.path.join(work, "before.img")
        rewrite(earlier, before)
        old_files, new_files = disk_files(earlier), disk_files(image)
    changed = sorted(name for name in old_files if name not in names and new_files.get(name) != old_files[name])
    if changed:
        raise Failure("other files changed: %s" % changed)


def damaged_chains_case(args):
    """Replacing files whose chains a damaged FAT leads astray: A.TXT's
    into a free cluster (as an interrupted DOS write leaves it; the new
    file takes that cluster first), B.TXT's into C.TXT's first cluster,
    D.TXT's into the middle of E.TXT's. Each save holds the new file, gives
    back the old file's own clusters and leaves C.TXT and E.TXT whole; the
    disk then checks clean."""
    image = fresh_image(args)
    files = [("A.TXT", b"\xa1" * 1536), ("B.TXT", b"\xb2" * 1024), ("C.TXT", b"\xc3" * 1536),
             ("D.TXT", b"\xd4" * 1024), ("E.TXT", b"\xe5" * 1536)]
    add_files(image, files)
    data = qemu_runner.read_file(image)
    disk = Fat12Image(data)
    chains = {name: disk.chain(disk.first_cluster(name83(name))) for name, _ in files}
    rewrite(image, with_fat_entries(data, {chains["A.TXT"][-1]: disk.first_free_cluster(),
                                           chains["B.TXT"][-1]: chains["C.TXT"][0],
                                           chains["D.TXT"][-1]: chains["E.TXT"][1]}))
    before = qemu_runner.read_file(image)
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image)
    try:
        check_banner(qemu.console)
        dump = dump_on_console(qemu.console)
        replies = {name: saved_lines(qemu.console, "BUSDUMP > " + name) for name in ("A.TXT", "B.TXT", "D.TXT")}
        qemu.reboot()
    finally:
        qemu.stop()
    expected = {"A.TXT": saved_line(b"A.TXT", dump),
                "B.TXT": saved_line(b"B.TXT", dump) + cross_link_line(b"B.TXT"),
                "D.TXT": saved_line(b"D.TXT", dump) + cross_link_line(b"D.TXT")}
    problems = ["%s: %r, expected %r" % (name, replies[name], (0, expected[name]))
                for name in expected if replies[name] != (0, expected[name])]
    problems += ["%s does not read back as BUSDUMP's output" % name
                 for name in expected if read_back(image, name) != dump]
    if problems:
        raise Failure("\n".join(problems))
    # A.TXT's, B.TXT's and D.TXT's own clusters, given back and taken again.
    own = set(chains["A.TXT"] + chains["B.TXT"] + chains["D.TXT"])
    check_saved_disk(image, before, expected, own)
    for name, data in files[2::2]:
        if read_back(image, name) != data:
            raise Failure("%s changed" % name)


DEVICE_NAMES = ["CON", "nul.txt", "CLOCK$", "LPT1.LOG", "com4", "Aux.Dat"]


def names_case(args):
    """A name that begins with E5h (a Shift-JIS lead byte, for one) is
    stored with 05h there, as DOS does, and found again by the next save;
    the names of DOS's devices are refused before the run."""
    image = fresh_image(args)
    before = qemu_runner.read_file(image)
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image)
    try:
        check_banner(qemu.console)
        dump = dump_on_console(qemu.console)
        first = saved_lines(qemu.console, "BUSDUMP > \xe5x.txt")
        second = saved_lines(qemu.console, "BUSDUMP > \xe5X.TXT")
        devices = [(name, qemu.console.command("BUSDUMP > " + name)) for name in DEVICE_NAMES]
        qemu.reboot()
    finally:
        qemu.stop()
    problems = ["save %d of \\xe5X.TXT: %r" % (n, reply) for n, reply in ((1, first), (2, second))
                if reply != (0, saved_line(b"\xe5X.TXT", dump))]
    for name, reply in devices:
        shown = name.upper().encode()
        wanted = b'Bad file name: "%s" (%s is the name of a DOS device); nothing saved\r\n' % (
            shown, shown.split(b".")[0])
        if reply != wanted:
            problems.append("%s: %r, expected %r" % (name, reply, wanted))
    after = qemu_runner.read_file(image)
    disk = Fat12Image(after)
    stored = b"\x05" + name83("X.TXT")[:7] + b"TXT"
    if disk.file_bytes(stored) != dump:
        problems.append("no entry %r that holds the output" % stored)
    # mtools takes the name in its code page (850: E5h is U+00D5) and finds 05h.
    if read_back(image, "\u00d5X.TXT") != dump:
        problems.append("mtools does not read \u00d5X.TXT as the output")
    if disk.used_root_entries() != Fat12Image(before).used_root_entries() + 1:
        problems.append("the root has %d entries, the release %d: one more was expected" %
                        (disk.used_root_entries(), Fat12Image(before).used_root_entries()))
    clusters = -(-len(dump) // 512)
    if disk.free_clusters() != Fat12Image(before).free_clusters() - clusters:
        problems.append("%d free clusters, %d expected" % (disk.free_clusters(),
                                                           Fat12Image(before).free_clusters() - clusters))
    if problems:
        raise Failure("\n".join(problems))
    check_saved_disk(image, before, [])


def blkdebug_config(args, rules):
    """A blkdebug file of (event, sector, once) rules, each failing its
    transfer with EIO."""
    path = os.path.join(args.work, "blkdebug.conf")
    with open(path, "w") as f:
        for event, sector, once in rules:
            f.write('[inject-error]\nevent = "%s"\nerrno = "5"\nsector = "%d"\nonce = "%s"\n\n' %
                    (event, sector, "on" if once else "off"))
    return path


def old_file_apart(image):
    """PC.TXT of one cluster whose FAT entry lies in another FAT sector
    than those of the clusters that a save of PC.TXT then takes: a filler
    copied first and deleted again leaves the free clusters before it."""
    free = Fat12Image(qemu_runner.read_file(image)).first_free_cluster()
    apart = (free + free // 2) // 512 * 512 + 2 * 512  # an entry two FAT sectors further on
    add_files(image, [("FILL.BIN", b"\x00" * ((apart * 2 // 3 - free + 1) * 512)),
                      ("PC.TXT", b"an earlier PC.TXT\r\n")])
    mtools("mdel", image, "::/FILL.BIN")


FAILED_WRITES = ["fat1", "fat2", "directory", "freeing"]


def failed_write_case(args, which):
    """A sector of the save that takes no write (blkdebug fails every write
    to it): the first FAT's sector of the new chain (nothing written yet),
    the second FAT's (the first FAT's write undone), the root directory's
    (both FATs undone), or, replacing a file, the second FAT's sector of the
    clusters given back (all the rest undone). The line says so, and the
    disk is as it was but for clusters that were free."""
    image = fresh_image(args)
    if which == "freeing":
        old_file_apart(image)
    before = qemu_runner.read_file(image)
    disk = Fat12Image(before)
    if which == "fat1":
        sector = disk.fat_sector(0, disk.first_free_cluster())
    elif which == "fat2":
        sector = disk.fat_sector(1, disk.first_free_cluster())
    elif which == "directory":
        sector = disk.free_root_slot_sector()
    else:
        sector = disk.fat_sector(1, disk.first_cluster(name83("PC.TXT")))
        if sector - disk.fat_sector(1, disk.first_free_cluster()) < 2:
            raise Failure("the old PC.TXT's FAT entry is not apart from the new chain's")
    config = blkdebug_config(args, [("write_aio", sector, False)])
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image, blkdebug=config)
    try:
        check_banner(qemu.console)
        status, rest = saved_lines(qemu.console, "BUSDUMP > PC.TXT")
        qemu.reboot()
    finally:
        qemu.stop()
    if status != 0 or not qemu_runner.re.fullmatch(rb"PC\.TXT not saved: disk error, BIOS status [0-9A-F]{2}h\r\n",
                                                   rest):
        raise Failure("a save with sector %d failing gave exit status %d and %r" % (sector, status, rest))
    after = qemu_runner.read_file(image)
    check_only_free_clusters_changed(before, after)
    check_fsck(image)


def transient_errors_case(args):
    """Transfers that fail once and then succeed (the loader tries three
    times, with a reset between): the first write of the FAT sector of a
    save, on a floppy; the first read of BUSDUMP.COM's first sector, with
    the image as a hard disk (QEMU's floppy controller reads zeros for a
    failed read and reports none). The run and the save go through. Then,
    as the control of the planted read error, the same read failing every
    time: BUSDUMP does not run."""
    problems = []
    for drive in ("floppy", "ide"):
        image = fresh_image(args, "%s.img" % drive)
        before = qemu_runner.read_file(image)
        disk = Fat12Image(before)
        if drive == "floppy":
            rule = ("write_aio", disk.fat_sector(0, disk.first_free_cluster()), True)
        else:
            rule = ("read_aio", min(disk.cluster_sectors([disk_entry_cluster(image, "BIN", "BUSDUMP.COM")])), True)
        qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image, drive=drive,
                    blkdebug=blkdebug_config(args, [rule]))
        try:
            check_banner(qemu.console)
            status, rest = saved_lines(qemu.console, "BUSDUMP > PC.TXT")
            dump = dump_on_console(qemu.console)
            qemu.reboot()
        finally:
            qemu.stop()
        if (status, rest) != (0, saved_line(b"PC.TXT", dump)) or read_back(image, "PC.TXT") != dump:
            problems.append("%s %d failing once: exit status %d, %r" % (rule[0], rule[1], status, rest))
        else:
            check_saved_disk(image, before, ["PC.TXT"])
    control = fresh_image(args, "control.img")
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], control, drive="ide",
                blkdebug=blkdebug_config(args, [(rule[0], rule[1], False)]))
    try:
        check_banner(qemu.console)
        reply = qemu.console.command("BUSDUMP")
        qemu.reboot()
    finally:
        qemu.stop()
    if b"Exit status" in reply or b"BUSDUMP.COM" not in reply:
        problems.append("BUSDUMP.COM's first sector failing every time gave %r" % reply)
    if problems:
        raise Failure("\n".join(problems))


def disk_entry_cluster(image, folder, name):
    """The first cluster of FOLDER\\NAME, from the folder's own entries."""
    disk = Fat12Image(qemu_runner.read_file(image))
    folder_cluster = disk.first_cluster(name83(folder))
    for sector in sorted(disk.cluster_sectors(disk.chain(folder_cluster))):
        for index in range(SECTOR_ENTRIES):
            raw = disk.data[sector * 512 + index * 32:sector * 512 + index * 32 + 32]
            if raw[:11] == name83(name):
                return int.from_bytes(raw[26:28], "little")
    raise Failure("no %s\\%s on the image" % (folder, name))


SECTOR_ENTRIES = 16
RTC_BASE = (2024, 3, 5, 14, 37, 0)


def session_case(args):
    """Saves in one session after a replace, with the CMOS clock set (QEMU
    -rtc base): OUT.TXT, OUT.TXT again (a replace), LOG.TXT, OUT.TXT once
    more. Each file holds its last output, the replaced clusters are free,
    the disk checks clean, and mdir shows each file dated by the clock."""
    image = fresh_image(args)
    before = qemu_runner.read_file(image)
    base = "%04d-%02d-%02dT%02d:%02d:%02d" % RTC_BASE
    started = time.time()
    qemu = Qemu(args.work, qemu_runner.MACHINES["pc"], image, extra_args=["-rtc", "base=" + base])
    try:
        check_banner(qemu.console)
        dump = dump_on_console(qemu.console)
        # BUSROLL.COM writes CR LF itself: its file holds what the console shows.
        listing, _, _ = program_reply(qemu.console.command("BUSROLL -v"))
        lines = [("OUT.TXT", "BUSDUMP > OUT.TXT", dump), ("OUT.TXT", "BUSROLL -v > OUT.TXT", listing),
                 ("LOG.TXT", "BUSDUMP > log.txt", dump), ("OUT.TXT", "BUSDUMP > OUT.TXT", dump)]
        replies = [(name, saved_lines(qemu.console, line), data) for name, line, data in lines]
        qemu.reboot()
    finally:
        qemu.stop()
    elapsed = time.time() - started
    problems = []
    for name, reply, data in replies:
        if reply != (0, saved_line(name.encode(), data)):
            problems.append("%s: %r, expected %r" % (name, reply, (0, saved_line(name.encode(), data))))
    out, log = read_back(image, "OUT.TXT"), read_back(image, "LOG.TXT")
    if out != dump or log != dump:
        problems.append("OUT.TXT or LOG.TXT is not BUSDUMP's output")
    disk = Fat12Image(qemu_runner.read_file(image))
    clusters = 2 * -(-len(dump) // 512)
    if disk.free_clusters() != Fat12Image(before).free_clusters() - clusters:
        problems.append("%d free clusters, %d expected" % (disk.free_clusters(),
                                                           Fat12Image(before).free_clusters() - clusters))
    for name in ("OUT.TXT", "LOG.TXT"):
        problems += check_dated(image, disk, name, elapsed)
    if problems:
        raise Failure("\n".join(problems))
    check_saved_disk(image, before, ["OUT.TXT", "LOG.TXT"])


def check_dated(image, disk, name, elapsed):
    """The entry's date and time: at the clock's base or up to elapsed
    seconds after it (two-second steps), and mdir shows the same."""
    _, raw = disk.root_entry(name83(name))
    time_field, date_field = int.from_bytes(raw[22:24], "little"), int.from_bytes(raw[24:26], "little")
    year, month, day = 1980 + (date_field >> 9), date_field >> 5 & 15, date_field & 31
    hours, minutes, seconds = time_field >> 11, time_field >> 5 & 63, (time_field & 31) * 2
    base_seconds = RTC_BASE[3] * 3600 + RTC_BASE[4] * 60 + RTC_BASE[5]
    offset = hours * 3600 + minutes * 60 + seconds - base_seconds
    problems = []
    if (year, month, day) != RTC_BASE[:3] or not -2 <= offset <= elapsed + 2:
        problems.append("%s dated %04d-%02d-%02d %02d:%02d:%02d, the clock started at %r" %
                        (name, year, month, day, hours, minutes, seconds, RTC_BASE))
    shown = mtools("mdir", image, "::/" + name).decode("ascii", "replace")
    stamp = "%04d-%02d-%02d  %02d:%02d" % (year, month, day, hours, minutes)
    if stamp not in shown:
        problems.append("mdir does not show %s for %s:\n%s" % (stamp, name, shown))
    return problems


# ---------------------------------------------------------------- main

def case_names():
    names = ["qemu.%s" % machine for machine in qemu_runner.MACHINES]
    names += ["qemu.hard-disk", "bochs.i440fx", "pager", "save.replace", "save.full-disk",
              "save.write-protected", "save.bad-names", "answers", "nographic", "nographic.slow", "prompt", "no-video",
              "boot-sector.no-loader", "boot-sector.fragmented-loader", "boot-sector.bad-layouts"]
    names += ["save.damaged-chains", "save.names", "save.transient-errors", "save.session"]
    names += ["save.failed-write.%s" % which for which in FAILED_WRITES]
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
        "prompt": lambda: prompt_case(args),
        "no-video": lambda: no_video_case(args),
        "nographic": lambda: nographic_case(args),
        "nographic.slow": lambda: nographic_case(args, SLOWED),
        "boot-sector": lambda: {"no-loader": no_loader_case,
                                "fragmented-loader": fragmented_loader_case,
                                "bad-layouts": bad_layouts_case}[name](args),
        "save": lambda: {"replace": save_replace_case, "full-disk": full_disk_case,
                         "write-protected": write_protected_case,
                         "bad-names": bad_names_case, "damaged-chains": damaged_chains_case,
                         "names": names_case, "transient-errors": transient_errors_case,
                         "session": session_case}[name](args)
        if not name.startswith("failed-write.") else failed_write_case(args, name.split(".")[1]),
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
