# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""The checks of one machine: what busroll printed in the guest against
busroll-sim, lspci, QEMU's trace of configuration writes and BUSDUMP.COM's
machine file of the same QEMU machine under SeaBIOS.

Each check returns a list of problems; an empty list is a pass."""

import re
import subprocess

import qemu_runner
from guest_steps import machine_file_step, option_sets, writes
from linux_rewrites import left_out
from machine_text import MachineText, show_bytes

NO_PCI_BIOS = b"PCI BIOS not found.    Aborted.\r\n"
TABLE_HEADER = (b"\r\nBus :Device   Class    IRQ   INT#A    INT#B    INT#C    INT#D    SLOT\r\n")
TABLE_NOT_USABLE = ("このマシンでは PCI BIOS 2.1による割り込みルーティングテーブルは取得できません.\r\n"
                    .encode("shift_jis"))
COMMAND_NEEDS_ROOT = re.compile(rb"command.*root|root.*command", re.IGNORECASE)
PIRQ_NEEDS_ROOT = re.compile(rb"pirq.*root|root.*pirq", re.IGNORECASE)
# The line that ends a run whose action changed not every function, and its
# exit status.
UNCHANGED = "busroll: the Command register%s of %d of %d functions %s not changed: %s\n"
UNCHANGED_STATUS = 1
USER_BYTES = set(range(0x40))  # what Linux gives a user who is not root
ROOT_BYTES = set(range(0x100))
# A PCI Express function's whole space, which root's machine file holds
# where the MCFG's window reaches the function and Linux gives the 4096 bytes.
ROOT_EXTENDED_BYTES = set(range(0x1000))


def first_256(machine):
    """The machine's functions with only their bytes below 100h, which lspci
    -xxx prints and the PCI BIOS reaches."""
    view = MachineText(b"")
    view.functions = {key: {offset: byte for offset, byte in data.items() if offset < 0x100}
                      for key, data in machine.functions.items()}
    view.statements = machine.statements
    return view


class Result:
    def __init__(self, path, out, err, status):
        self.path = path  # where out is kept, for busroll-sim and lspci -F
        self.out = out
        self.err = err
        self.status = status
        self.machine = MachineText(out)


class SeaBios:
    """The DOS boot on the same machine: BUSDUMP.COM's machine file and what
    BUSROLL.COM -r printed."""

    def __init__(self, busdump, routing_report):
        self.busdump = busdump
        self.routing_report = routing_report


class Machine:
    """Everything one machine's checks look at."""

    def __init__(self, results, plan, traced, seabios, sim):
        self.results = results
        self.plan = plan
        self.traced = traced      # {step number: [(function, offset, value)]}
        self.busdump = seabios.busdump
        self.seabios_report = seabios.routing_report
        self.sim = sim
        self.pci = bool(self.busdump.functions)


def unchanged_line(failed, tried, reason):
    return (UNCHANGED % ("" if failed == 1 else "s", failed, tried,
                         "was" if failed == 1 else "were", reason)).encode()


def parity(machine, step, file_step, words, status=None):
    """busroll-sim on the machine file of file_step, with words, prints what
    the step printed and ends with its exit status (or with `status`, that of
    busroll when its writes were refused)."""
    result = machine.results[step]
    sim_output, sim_status = qemu_runner.run_sim(machine.sim, machine.results[file_step].path, words)
    if status is not None:
        sim_status = status
    problems = []
    if sim_output != result.out:
        try:
            qemu_runner.expect_same("busroll (%s)" % step, result.out,
                                    "busroll-sim %s %s" % (file_step, " ".join(words)), sim_output)
        except qemu_runner.Failure as failure:
            problems.append(str(failure))
    if sim_status != result.status:
        problems.append("%s: exit status %d, busroll-sim on %s %d" %
                        (step, result.status, file_step, sim_status))
    return problems


def check_root_listings(machine):
    """The option sets that write nothing, as root: busroll-sim on the machine
    file of the same boot prints the same bytes; nothing on standard error."""
    problems = []
    for name, words, environment in option_sets():
        if writes(words):
            continue
        step = "root." + name
        problems += parity(machine, step, machine_file_step(environment), words)
        problems += quiet(machine, step)
    return problems


def check_root_writes(machine):
    """The write options as root: the listing equals busroll-sim -e on the
    machine file read after it, and QEMU saw busroll write the dword at 04h
    of every present function, changed as the option says, and nothing else."""
    problems = []
    before = "machine-file.after-user"
    for name, words, _ in option_sets():
        if not writes(words):
            continue
        step, after = "root." + name, "machine-file.after-" + name
        problems += parity(machine, step, after, ["-e"])
        problems += quiet(machine, step)
        action = qemu_runner.ACTIONS[words[0]]
        expected = [(function, 0x04, action(command_status(data)) & 0xFFFFFFFF)
                    for function, data in sorted(machine.results[before].machine.functions.items())]
        got = machine.traced.get(machine.plan.number(step), [])
        if got != expected:
            problems.append("%s: QEMU traced these configuration writes:\n%s\nexpected:\n%s" %
                            (step, show_writes(got), show_writes(expected)))
        before = after
    return problems


def check_no_other_writes(machine):
    """No step but a write option as root writes configuration space."""
    problems = []
    for number, step in enumerate(machine.plan.steps, 1):
        if step.name.startswith("root.") and writes(step.argv[2:]):
            continue
        if machine.traced.get(number):
            problems.append("%s wrote configuration space:\n%s" %
                            (step.name, show_writes(machine.traced[number])))
    return problems


def check_machine_file_steps(machine):
    """Every machine file was printed with exit status 0, the root's with
    nothing on standard error (the user's may note the 64-byte functions),
    and lspci -xxx ran as well."""
    problems = []
    for step in machine.plan.steps:
        if "machine-file" in step.name or step.name == "lspci":
            result = machine.results[step.name]
            if result.status != 0:
                problems.append("%s ended with exit status %d: %r" %
                                (step.name, result.status, result.err))
            if not step.user:
                problems += quiet(machine, step.name)
    return problems


def check_machine_file_against_lspci(machine):
    """busroll's machine file holds the functions and the bytes that the
    guest's lspci -xxx printed, and lspci -F reads the file back to them."""
    ours = machine.results["machine-file"]
    lspci = machine.results["lspci"]
    problems = same_functions("busroll --machine-file", first_256(ours.machine),
                              "lspci -xxx", lspci.machine, ignore=lambda key, offset: None)
    replay = subprocess.run(["lspci", "-F", ours.path, "-nxxx"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    if replay.returncode != 0 or replay.stderr.strip() and not libkmod_note(replay.stderr):
        problems.append("lspci -F %s: exit status %d, %r" % (ours.path, replay.returncode,
                                                            replay.stderr))
    problems += same_functions("busroll --machine-file", first_256(ours.machine),
                               "lspci -F on it", MachineText(replay.stdout),
                               ignore=lambda key, offset: None)
    for key, data in sorted(ours.machine.functions.items()):
        if set(data) != ROOT_BYTES and set(data) != ROOT_EXTENDED_BYTES:
            problems.append("%02x:%02x.%x: the root's machine file gives %d bytes, not 256 or 4096" %
                            (*key, len(data)))
    return problems


def libkmod_note(stderr):
    """lspci's note on a host without kernel modules' files (containers)."""
    return all(b"libkmod" in line for line in stderr.strip().splitlines())


def check_user(machine):
    """A user who is not root: 64 bytes of each function, the same listings
    as busroll-sim on that user's machine file (write options refused, so
    replayed with -e), the refusal line, and nothing written."""
    problems = []
    root = machine.results["machine-file"].machine
    user = machine.results["user.machine-file"].machine
    if sorted(user.functions) != sorted(root.functions):
        problems.append("the user's machine file has functions %s, the root's %s" %
                        (sorted(user.functions), sorted(root.functions)))
    for key, data in sorted(user.functions.items()):
        if set(data) != USER_BYTES:
            problems.append("%02x:%02x.%x: the user's machine file gives offsets %s, not 00h-3Fh" %
                            (*key, sorted(data)))
        elif any(root.functions.get(key, {}).get(offset) != byte for offset, byte in data.items()):
            problems.append("%02x:%02x.%x: the user's bytes differ from the root's:\n%s\n%s" %
                            (*key, show_bytes(data), show_bytes(root.functions.get(key, {}))))
    for name, words, environment in option_sets():
        step = "user." + name
        file_step = "user." + machine_file_step(environment)
        refused = writes(words) and machine.pci
        problems += parity(machine, step, file_step, ["-e"] if writes(words) else words,
                           UNCHANGED_STATUS if refused else None)
        if machine.pci:
            problems += refusal_lines(machine.results[step], step, words)
        functions = len(machine.results[file_step].machine.functions)
        line = unchanged_line(functions, functions, "changing them needs root")
        if refused and not machine.results[step].err.endswith(line):
            problems.append("%s: standard error does not end with %r: %r" %
                            (step, line, machine.results[step].err))
    problems += same_functions("the machine file before the user's runs",
                               machine.results["machine-file"].machine,
                               "the one after them", machine.results["machine-file.after-user"].machine,
                               ignore=lambda key, offset: None)
    return problems


def refusal_lines(result, step, words):
    lines = result.err.splitlines()
    problems = []
    refusals = [line for line in lines if COMMAND_NEEDS_ROOT.search(line)]
    if writes(words) and len(refusals) != 1:
        problems.append("%s: standard error should hold one line saying that changing Command "
                        "registers needs root, it holds %r" % (step, result.err))
    if not writes(words) and refusals:
        problems.append("%s writes nothing, yet standard error says %r" % (step, result.err))
    if words == ["-r"] and len([line for line in lines if PIRQ_NEEDS_ROOT.search(line)]) != 1:
        problems.append("%s: standard error should hold one line saying that the PIRQ route "
                        "registers need root, it holds %r" % (step, result.err))
    return problems


def check_lockdown(machine):
    """Locked down, the kernel refuses root's configuration writes (EPERM):
    each write option lists the registers as they are (busroll-sim -e on the
    machine file read after them), ends with the line that no function was
    changed and why, and exit status 1; the machine file is the one before
    them. An action taken back with -e keeps status 0 and says nothing."""
    if b"[integrity]" not in machine.results["lockdown"].out:
        return ["the guest kernel did not lock down: %r %r" %
                (machine.results["lockdown"].out, machine.results["lockdown"].err)]
    problems = []
    after = "machine-file.lockdown"
    functions = len(machine.results[after].machine.functions)
    line = unchanged_line(functions, functions, "Operation not permitted")
    for name, words, _ in option_sets():
        if not writes(words):
            continue
        step = "lockdown." + name
        problems += parity(machine, step, after, ["-e"], UNCHANGED_STATUS)
        if machine.results[step].err != line:
            problems.append("%s: standard error %r, not %r" %
                            (step, machine.results[step].err, line))
    problems += parity(machine, "lockdown.taken-back", after, ["-e"])
    problems += quiet(machine, "lockdown.taken-back")
    last = [name for name, words, _ in option_sets() if writes(words)][-1]
    problems += same_functions("the machine file before the lockdown's runs",
                               machine.results["machine-file.after-" + last].machine,
                               "the one after them", machine.results[after].machine,
                               ignore=lambda key, offset: None)
    return problems


def check_without_dev_mem(machine):
    """Without /dev/mem there is no routing table: the report says that the
    table cannot be had; with /dev/mem, on a machine whose BIOS has a table,
    it does not."""
    problems = parity(machine, "no-dev-mem.r", "no-dev-mem.machine-file", ["-r"])
    report = machine.results["no-dev-mem.r"]
    if not report.out.endswith(TABLE_HEADER + TABLE_NOT_USABLE) or report.status != 0:
        problems.append("without /dev/mem the routing report does not end with the table "
                        "header and the table-not-usable text (exit status %d):\n%r" %
                        (report.status, report.out[-300:]))
    with_table = machine.results["root.r"]
    if machine.busdump.routing_entries() and TABLE_NOT_USABLE in with_table.out:
        problems.append("with /dev/mem and a BIOS table, the report says it cannot be had")
    return problems


def check_no_table_without_dev_mem(machine):
    """The machine file printed without /dev/mem has no routing statement."""
    file = machine.results["no-dev-mem.machine-file"].machine
    if file.lines("routing"):
        return ["without /dev/mem the machine file still has %r" % file.lines("routing")]
    return []


def check_routing_table(machine):
    """The $PIR entries that busroll serves are the table that SeaBIOS's
    GET_IRQ_ROUTING_OPTIONS gave BUSDUMP.COM, entry for entry, with the same
    answers of the two calls."""
    ours = machine.results["machine-file"].machine
    problems = []
    if ours.routing_entries() != machine.busdump.routing_entries():
        problems.append("routing entries: busroll\n  %s\nBUSDUMP.COM under SeaBIOS\n  %s" % (
            "\n  ".join(ours.routing_entries()) or "none",
            "\n  ".join(machine.busdump.routing_entries()) or "none"))
    if routing_answers(ours) != routing_answers(machine.busdump):
        problems.append("GET_IRQ_ROUTING_OPTIONS answers: busroll %r, SeaBIOS %r" %
                        (routing_answers(ours), routing_answers(machine.busdump)))
    return problems


def check_routing_report_against_seabios(machine):
    """busroll -r lists the routing table as BUSROLL.COM -r listed it under
    SeaBIOS, line for line from the table header on (the PIRQ lines before
    it differ: Linux sets bit 7 of the route registers)."""
    ours, theirs = machine.results["root.r"].out, machine.seabios_report
    if TABLE_HEADER not in ours or TABLE_HEADER not in theirs:
        return ["no table header in busroll -r or in BUSROLL.COM -r:\n%r\n%r" % (ours, theirs)]
    tail = lambda output: output[output.index(TABLE_HEADER):]
    try:
        qemu_runner.expect_same("BUSROLL.COM -r under SeaBIOS", tail(theirs),
                                "busroll -r under Linux", tail(ours))
    except qemu_runner.Failure as failure:
        return [str(failure)]
    return []


def routing_answers(file):
    """first, needed, second, filled of the routing statement, defaults filled in."""
    entries = file.routing_entries()
    if not entries:
        return None
    given = {}
    for line in file.lines("routing"):
        if not line.startswith("routing entry="):
            given = dict(word.split("=", 1) for word in line.split()[1:])
    needed = int(given.get("needed", 16 * len(entries)))
    return (int(given.get("first", "0x89"), 0), needed, given.get("second", "ok"),
            int(given.get("filled", needed)))


def bios_answers(file):
    """What PCI_BIOS_PRESENT answers, as the machine file says, defaults filled in."""
    given = file.values("bios") or {}
    if given.get("present") == "no":
        return {"present": "no"}
    buses = [bus for bus, _, _ in file.functions]
    answers = {"present": "yes", "version": "2.10", "mechanism": "0x01",
               "lastbus": str(max(buses, default=0)), "signature": "0x20494350",
               "status": "0x00"}
    answers.update(given)
    answers["mechanism"] = int(answers["mechanism"], 0)
    answers["signature"] = int(answers["signature"], 0)
    answers["status"] = int(answers["status"], 0)
    answers["lastbus"] = int(answers["lastbus"], 0)
    return answers


def check_against_seabios(machine):
    """busroll's machine file from the Linux boot and BUSDUMP.COM's from the
    SeaBIOS boot describe the same machine: the same PCI BIOS answers, the
    same functions, the same 256 bytes of each but for the registers that
    Linux rewrites while it boots (linux_rewrites)."""
    ours = machine.results["machine-file"].machine
    problems = []
    if bios_answers(ours) != bios_answers(machine.busdump):
        problems.append("PCI_BIOS_PRESENT: busroll %r, SeaBIOS %r" %
                        (bios_answers(ours), bios_answers(machine.busdump)))
    rewritten = {key: left_out(data) for key, data in machine.busdump.functions.items()}

    def ignore(key, offset):
        return rewritten.get(key, ({}, []))[0].get(offset, 0)

    differences = same_functions("BUSDUMP.COM under SeaBIOS", first_256(machine.busdump),
                                 "busroll --machine-file under Linux", first_256(ours), ignore)
    for index, problem in enumerate(differences):
        key = next((key for key in rewritten if problem.startswith("%02x:%02x.%x " % key)), None)
        if key and rewritten[key][1]:
            differences[index] += "\n(left out: %s)" % "; ".join(rewritten[key][1])
    return problems + differences + same_window(machine.busdump, ours)


def same_window(busdump, ours):
    """Both found the firmware's MCFG alike: BUSDUMP.COM through the RSDP and
    INT 15h AH=87h, busroll in /sys/firmware/acpi/tables; and where both give
    a function's bytes at 100h and above, the first extended capability's
    header is the same (Linux rewrites control registers there, not the list)."""
    if not busdump.lines("mcfg"):
        return []  # no PCI BIOS: BUSDUMP.COM read no tables
    problems = []
    if busdump.lines("mcfg") != ours.lines("mcfg"):
        problems.append("mcfg: BUSDUMP.COM %r, busroll %r" % (busdump.lines("mcfg"), ours.lines("mcfg")))
    for key, data in sorted(busdump.functions.items()):
        theirs = ours.functions.get(key, {})
        if 0x100 in theirs and busdump.register(key, 0x100, 4) != ours.register(key, 0x100, 4):
            problems.append("%02x:%02x.%x: the dword at 100h differs" % key)
    return problems


def check_no_pci(machine):
    """A PC without PCI: every run but the bad option (which prints the
    usage text first) ends with the no-PCI-BIOS message and exit status 128,
    and the machine file says that there is no PCI BIOS. (SeaBIOS answers
    PCI_BIOS_PRESENT there all the same, without a function behind it:
    BUSDUMP.COM found none, which is what makes this machine one without
    PCI here.)"""
    problems = []
    for name, words, _ in option_sets():
        if words == ["-x"]:
            continue
        for step in ("root." + name, "user." + name):
            result = machine.results[step]
            lines = result.out.split(b"\r\n")
            if (len(lines) != 3 or not lines[0].startswith(qemu_runner.BANNER_TITLE)
                    or lines[1] + b"\r\n" != NO_PCI_BIOS or lines[2] != b""
                    or result.status != 128):
                problems.append("%s: exit status %d and %r, not the banner line, %r and 128" %
                                (step, result.status, result.out, NO_PCI_BIOS))
    for step in ("machine-file", "user.machine-file", "no-dev-mem.machine-file"):
        if bios_answers(machine.results[step].machine) != {"present": "no"}:
            problems.append("%s: %r, not bios present=no" %
                            (step, machine.results[step].machine.lines("bios")))
    if machine.results["machine-file"].machine.functions or machine.results["lspci"].out:
        problems.append("busroll or lspci found PCI functions on a machine without PCI")
    return problems


def quiet(machine, step):
    result = machine.results[step]
    if result.err:
        return ["%s printed on standard error: %r" % (step, result.err)]
    return []


def same_functions(name_a, a, name_b, b, ignore):
    """The two files give the same functions and, per function, the same
    bytes at the same offsets, but for the bits that ignore(key, offset) masks."""
    problems = []
    if sorted(a.functions) != sorted(b.functions):
        return ["%s has functions %s, %s %s" % (name_a, show_keys(a.functions),
                                                name_b, show_keys(b.functions))]
    for key in sorted(a.functions):
        da, db = a.functions[key], b.functions[key]
        if set(da) != set(db):
            problems.append("%02x:%02x.%x: %s gives %d bytes, %s %d" %
                            (*key, name_a, len(da), name_b, len(db)))
            continue
        differ = [offset for offset in sorted(da)
                  if (da[offset] ^ db[offset]) & ~(ignore(key, offset) or 0) & 0xFF]
        if differ:
            problems.append("%02x:%02x.%x differs at %s:\n%s:\n%s\n%s:\n%s" % (
                *key, ", ".join("%02xh" % offset for offset in differ),
                name_a, show_bytes(da), name_b, show_bytes(db)))
    return problems


def command_status(data):
    return sum(data.get(0x04 + i, 0) << (8 * i) for i in range(4))


def show_keys(functions):
    return " ".join("%02x:%02x.%x" % key for key in sorted(functions)) or "none"


def show_writes(writes):
    return "\n".join("  %02x:%02x.%x @%02x <- %08x" % (*f, o, v) for f, o, v in writes) or "  none"


def run_checks(machine):
    checks = [check_root_listings, check_root_writes, check_no_other_writes,
              check_machine_file_steps, check_machine_file_against_lspci, check_user, check_routing_table,
              check_no_table_without_dev_mem]
    if machine.pci:
        checks += [check_without_dev_mem, check_routing_report_against_seabios,
                   check_against_seabios, check_lockdown]
    else:
        checks += [check_no_pci]
    report = []
    for check in checks:
        problems = check(machine)
        report.append((check.__name__, problems))
    return report
