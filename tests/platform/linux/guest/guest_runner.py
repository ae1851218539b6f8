#!/usr/bin/env python3
"""Runs busroll on Linux inside QEMU and checks it, one machine per test.

For each machine of the DOS suite's table (tests/platform/dos/qemu_runner.py)
and for isapc, a PC without PCI:

1. the DOS stand-in boots on SeaBIOS with BUSDUMP.COM, which prints the
   machine file of that PC through the PCI BIOS, and BUSROLL.COM -r;
2. Debian's cloud kernel boots on the same machine with an initramfs of
   busybox-static, busroll and lspci, and runs in one boot every option set
   of the DOS suite as root and as a user who is not root, busroll
   --machine-file between them, lspci -xxx, and the routing report without
   /dev/mem (guest_steps.py);
3. guest_checks.py compares what the guest printed with busroll-sim,
   lspci, QEMU's trace of configuration writes and BUSDUMP.COM's file.

Usage: guest_runner.py --list
       guest_runner.py --case MACHINE --busroll BIN --sim BIN --tool COM
                       --busroll-com COM --stand-in BIN --work DIR --cache DIR
Exit status 77 (a skip for CTest) only when QEMU or the kernel package
cannot be had; a missing busroll is a failure.
"""

import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "dos"))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import guest_boot  # noqa: E402
import guest_kernel  # noqa: E402
import initramfs  # noqa: E402
import qemu_runner  # noqa: E402
from guest_checks import Machine, Result, SeaBios, run_checks  # noqa: E402
from guest_plan import USER, USER_ID, Plan  # noqa: E402
from guest_steps import BUSROLL, LSPCI, guest_plan  # noqa: E402
from machine_text import MachineText  # noqa: E402
from qemu_runner import Failure  # noqa: E402

SKIP = 77
BUSYBOX = "/bin/busybox"
GUEST_TIMEOUT = 240
PROBE_TIMEOUT = 10
ETC_PASSWD = "root:x:0:0:root:/:/bin/sh\n%s:x:%d:%d:%s:/tmp:/bin/sh\n" % (USER, USER_ID, USER_ID, USER)
ETC_GROUP = "root:x:0:\n%s:x:%d:\n" % (USER, USER_ID)


def build_initramfs(path, plan, programs):
    archive = initramfs.Archive()
    with open(BUSYBOX, "rb") as f:
        archive.file("bin/busybox", f.read(), initramfs.EXECUTABLE)
    archive.symlink("bin/sh", "busybox")
    for host_path, guest_path in programs:
        archive.program(host_path, guest_path)
    archive.file("etc/passwd", ETC_PASSWD.encode())
    archive.file("etc/group", ETC_GROUP.encode())
    archive.file("init", plan.init_script().encode(), initramfs.EXECUTABLE)
    with open(path, "wb") as f:
        f.write(archive.bytes())


def kvm_probe(work, kernel, image):
    """Boots the kernel under KVM with an init that only resets the guest."""
    def probe(accelerator):
        directory = os.path.join(work, "kvm-probe")
        os.makedirs(directory, exist_ok=True)
        initrd = os.path.join(directory, "initrd")
        build_initramfs(initrd, Plan(), [])
        boot = guest_boot.GuestBoot(directory, "pc", image, kernel, initrd, accelerator)
        try:
            boot.run(PROBE_TIMEOUT).outputs()
            return True
        except Failure:
            return False
    return probe


def seabios_view(args, machine, image):
    """SeaBIOS's view of the machine: BUSDUMP.COM's machine file and
    BUSROLL.COM's routing report (-r)."""
    boot = guest_boot.dos_boot(os.path.join(args.work, "dos"), machine, image).run()
    endings = boot.endings()
    # BUSROLL.COM's exit status is its own business (128 without a south bridge).
    if len(endings) != 2 or endings[0] != (0, "4c") or endings[1][1] != "4c":
        raise Failure("the DOS programs did not end through AH = 4Ch:\n" + boot.status_text())
    for program, name in ((0, "busdump.txt"), (1, "busroll-com-r.out")):
        with open(os.path.join(args.work, name), "wb") as f:
            f.write(boot.output(program))
    return SeaBios(MachineText(boot.output(0)), boot.output(1))


def guest_results(outputs, plan, directory):
    """{step name: Result}, each output also kept as a file under directory."""
    os.makedirs(directory, exist_ok=True)
    results = {}
    for number, step in enumerate(plan.steps, 1):
        try:
            out, err = outputs["%d.out" % number], outputs["%d.err" % number]
            status = int(outputs["%d.rc" % number])
        except (KeyError, ValueError):
            raise Failure("the guest gave no complete result of step %d (%s)" % (number, step.name))
        path = os.path.join(directory, step.name + ".out")
        with open(path, "wb") as f:
            f.write(out)
        with open(os.path.join(directory, step.name + ".err"), "wb") as f:
            f.write(err)
        results[step.name] = Result(path, out, err, status)
    return results


def run_machine(args, machine):
    kernel, package = guest_kernel.cloud_kernel(args.cache)
    stand_in, tool = qemu_runner.read_file(args.stand_in), qemu_runner.read_file(args.tool)
    programs = [(tool, []), (qemu_runner.read_file(args.busroll_com), ["-r"])]
    image = qemu_runner.disk_image(stand_in, programs, qemu_runner.DOS_622, hold=False)
    seabios = seabios_view(args, machine, image)
    accelerator = guest_kernel.accelerator(args.cache, kvm_probe(args.cache, kernel, image))
    plan = guest_plan()
    initrd = os.path.join(args.work, "initrd")
    build_initramfs(initrd, plan, [(args.busroll, BUSROLL), (shutil.which("lspci"), LSPCI)])
    boot = guest_boot.GuestBoot(os.path.join(args.work, "linux"), machine, image, kernel, initrd,
                                accelerator).run(GUEST_TIMEOUT)
    results = guest_results(boot.outputs(), plan, os.path.join(args.work, "outputs"))
    traced = qemu_runner.traced_writes(boot.trace_file)
    report = run_checks(Machine(results, plan, traced, seabios, args.sim))
    failed = False
    for name, problems in report:
        print("%s %s" % ("FAILED" if problems else "passed", name))
        for problem in problems:
            print("  " + problem.replace("\n", "\n  "))
        failed = failed or bool(problems)
    print("(%s under %s; outputs in %s)" % (package, accelerator.upper(), args.work))
    return not failed


def missing_pieces(args):
    pieces = [("busroll", args.busroll, "target busroll"),
              ("busroll-sim", args.sim, "target busroll-sim"),
              ("BUSDUMP.COM", args.tool, "target busdump"),
              ("BUSROLL.COM", args.busroll_com, "target busroll_com"),
              ("the DOS stand-in", args.stand_in, "nasm"),
              ("busybox-static", BUSYBOX, "scripts/install-packages.sh test"),
              ("lspci", shutil.which("lspci") or "", "scripts/install-packages.sh test")]
    return ["%s is missing (%s): %s" % (name, hint, path or "not built")
            for name, path, hint in pieces if not path or not os.path.exists(path)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case")
    for option in ("--busroll", "--sim", "--tool", "--busroll-com", "--stand-in", "--work",
                   "--cache"):
        parser.add_argument(option, default="")
    args = parser.parse_args()
    if args.list:
        print("\n".join(guest_boot.MACHINES))
        return 0
    if args.case not in guest_boot.MACHINES:
        print("unknown machine %r" % args.case, file=sys.stderr)
        return 2
    if shutil.which(guest_boot.QEMU) is None:
        print("SKIPPED: %s is not installed" % guest_boot.QEMU)
        return SKIP
    missing = missing_pieces(args)
    if missing:
        print("FAILED %s:\n%s" % (args.case, "\n".join(missing)))
        return 1
    args.work = os.path.join(args.work, args.case)
    shutil.rmtree(args.work, ignore_errors=True)
    try:
        passed = run_machine(args, args.case)
    except guest_kernel.Unavailable as reason:
        print("SKIPPED: the kernel package cannot be had: %s" % reason)
        return SKIP
    except (Failure, OSError) as failure:
        print("FAILED %s: %s" % (args.case, failure))
        return 1
    print("%s %s" % ("passed" if passed else "FAILED", args.case))
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
