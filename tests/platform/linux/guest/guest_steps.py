"""The steps of one guest boot: every option set of the DOS suite as root
and as a user who is not root, the machine files between them, lspci, and
the routing report without /dev/mem."""

import qemu_runner
from guest_plan import JAPANESE, Plan

BUSROLL = "/bin/busroll"
LSPCI = "/bin/lspci"


def option_sets():
    """[(name, words, environment)]: the runs of the DOS suite on its plain
    DOS, and its Shift-JIS DOS as a Japanese locale. Its other runs vary DOS
    answers that busroll on Linux never gives (the Windows NT DOS box, a DOS
    without memory), with option sets that are already here."""
    sets = []
    for name, (words, dos) in qemu_runner.RUNS.items():
        if dos is qemu_runner.DOS_622:
            sets.append((name, list(words), {}))
        elif dos is qemu_runner.DOS_622_SHIFT_JIS:
            sets.append((name, list(words), dict(JAPANESE)))
    covered = {tuple(words) for _, words, _ in sets}
    if covered != {tuple(words) for words, _ in qemu_runner.RUNS.values()}:
        raise ValueError("the words of a run of the DOS suite are in no option set here")
    return sets


def writes(words):
    return bool(words) and words[0] in qemu_runner.WRITE_OPTIONS


def machine_file_step(environment):
    """The name of the machine file that was printed with the same locale."""
    return "machine-file.japanese" if environment else "machine-file"


def guest_plan():
    plan = Plan()
    listing = lambda words: [BUSROLL, "--dos-bytes", *words]
    machine_file = [BUSROLL, "--machine-file"]
    plan.run("machine-file", machine_file)
    plan.run("machine-file.japanese", machine_file, env=JAPANESE)
    plan.run("lspci", [LSPCI, "-nxxx"])
    for name, words, environment in option_sets():
        if not writes(words):
            plan.run("root." + name, listing(words), env=environment)
    plan.run("user.machine-file", machine_file, user=True)
    plan.run("user.machine-file.japanese", machine_file, user=True, env=JAPANESE)
    for name, words, environment in option_sets():
        plan.run("user." + name, listing(words), user=True, env=environment)
    plan.run("machine-file.after-user", machine_file)
    for name, words, environment in option_sets():
        if writes(words):
            plan.run("root." + name, listing(words), env=environment)
            plan.run("machine-file.after-" + name, machine_file)
    plan.shell("rm -f /dev/mem")
    plan.run("no-dev-mem.machine-file", machine_file)
    plan.run("no-dev-mem.r", listing(["-r"]))
    return plan
