"""QEMU boots of one machine of the DOS suite's table: the DOS stand-in with
BUSDUMP.COM on SeaBIOS, and the Linux guest with its initramfs.

Both take the DOS suite's QEMU command (qemu_runner.Boot: the machine's
arguments, serial ports, debug console, isa-debug-exit, IDE disk) with two
changes, the same for both boots so that they see the same machine: the
64-bit QEMU, whose SeaBIOS and devices are those of qemu-system-i386 (the
kernel is amd64), and 128 MB of memory, since the cloud kernel does not
start in the DOS suite's 32 MB (SeaBIOS places the PCI memory windows by
the memory size, so the two boots must agree on it).
"""

import base64
import io
import os
import subprocess
import tarfile

import qemu_runner
from guest_plan import END_OF_OUTPUTS
from qemu_runner import Failure

QEMU = "qemu-system-x86_64"
MEMORY = "128"
# no_timer_check: under TCG on a busy host the kernel's check of the IO-APIC
# timer can miss its ticks and panic ("IO-APIC + timer doesn't work").
KERNEL_COMMAND_LINE = "console=ttyS0 quiet panic=-1 no_timer_check"

# The DOS suite's machines, and isapc: a PC without PCI. Its default
# processor, a 486, cannot run a 64-bit kernel.
MACHINES = dict(qemu_runner.MACHINES, isapc=["-M", "isapc", "-cpu", "qemu64"])
DOS_TABLE_MACHINE = "pc"  # whose command qemu_runner.Boot builds for isapc


def dos_table_name(machine):
    return machine if machine in qemu_runner.MACHINES else DOS_TABLE_MACHINE


def adapt(boot, machine):
    command = boot.command
    command[0] = QEMU
    command[command.index("-m") + 1] = MEMORY
    arguments = qemu_runner.MACHINES[dos_table_name(machine)]
    if command[1:1 + len(arguments)] != arguments:
        raise Failure("qemu_runner.Boot's command no longer starts with the machine's arguments")
    command[1:1 + len(arguments)] = MACHINES[machine]


def dos_boot(work, machine, image):
    boot = qemu_runner.Boot(work, dos_table_name(machine), image)
    adapt(boot, machine)
    return boot


class GuestBoot(qemu_runner.Boot):
    """The Linux guest: its outputs come as a base64 tar archive over COM2,
    its console on COM1; QEMU's trace of configuration writes is kept."""

    def __init__(self, work, machine, image, kernel, initrd, accelerator):
        super().__init__(work, dos_table_name(machine), image, trace=True)
        adapt(self, machine)
        self.command += ["-accel", accelerator, "-kernel", kernel, "-initrd", initrd,
                         "-append", KERNEL_COMMAND_LINE]

    def run(self, timeout):
        with open(os.path.join(self.work, "qemu.log"), "wb") as log:
            process = subprocess.Popen(self.command, stdout=log, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL)
            try:
                process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                raise Failure("the guest did not end within %d s; its console ends:\n%s\n%s" %
                              (timeout, self.console_tail(), " ".join(self.command)))
        if process.returncode != 0:
            raise Failure("QEMU ended with %d:\n%s\n%s" % (
                process.returncode, open(os.path.join(self.work, "qemu.log"), errors="replace").read(),
                self.console_tail()))
        return self

    def console_tail(self, lines=30):
        try:
            text = self.output(0).decode("utf-8", "replace")
        except FileNotFoundError:
            return "(no console output)"
        return "\n".join(text.splitlines()[-lines:])

    def outputs(self):
        """{file name in /out: bytes}."""
        data = self.output(1)
        if END_OF_OUTPUTS not in data:
            raise Failure("the guest sent no complete archive of its outputs; its console ends:\n"
                          + self.console_tail())
        files = {}
        try:
            archive = base64.b64decode(data.split(END_OF_OUTPUTS)[0])
            with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
                for member in tar.getmembers():
                    if member.isfile():
                        files[os.path.basename(member.name)] = tar.extractfile(member).read()
        except (ValueError, tarfile.TarError) as error:
            raise Failure("the archive of the guest's outputs is damaged (%s)" % error)
        return files
