#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# Times busroll on the machine it runs on against lspci, in one run.
#
# The commands busroll, busroll -v and busroll -b and the commands lspci,
# lspci -n and lspci -nv each run BENCH_RUNS times, in rounds: every round
# runs all of them, in an order that turns by one place from round to round, so
# that no command always follows the same one. Each run's wall time is taken
# around posix_spawn and wait4; each command runs once more in the round
# under GNU time for its peak resident set (a child spawned by Python itself
# would count Python's pages). The table shows the medians. `true` is timed
# the same way, for the cost of starting any process here, and so is the
# floor: bench/libpci_floor.c, built here, which only finds the functions
# and reads the first 64 bytes of each through libpci, as both programs do
# (the 16-dword floor); the goal is busroll at most 1.10 times its time.
#
# usage: bench/live_run.sh [BUSROLL]
#   BUSROLL       defaults to build/bin/busroll
#   BENCH_RUNS=N  runs of each command (default 101)
#
# Needs python3, lspci (pciutils), GNU time (time), and cc with libpci-dev for
# the floor (left out without them). Reads configuration space only: no
# option that writes is run. Nothing in the repository is written.
set -euo pipefail
export LC_ALL=C

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
busroll=${1:-$repo/build/bin/busroll}
runs=${BENCH_RUNS:-101}

die() { echo "bench: $*" >&2; exit 2; }

[[ -x $busroll ]] || die "no busroll at $busroll (build it, or give its path)"
command -v lspci >/dev/null || die "lspci missing: apt-get install pciutils"
command -v python3 >/dev/null || die "python3 missing: apt-get install python3"
[[ -x /usr/bin/time ]] || die "GNU time missing: apt-get install time"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number"

# Both must list the same functions of this machine, or the times mean
# nothing: every listing line of busroll begins with "[bus]:[dev]".
functions=$(lspci -n -s 0000:: | wc -l)
listed=$("$busroll" -v | grep -c '^\[' || true)
(( functions == listed )) ||
  die "busroll -v lists $listed functions, lspci -n $functions"

floor_dir=$(mktemp -d)
trap 'rm -rf "$floor_dir"' EXIT
floor=$floor_dir/libpci_floor
cc -O2 -o "$floor" "$bench_dir/libpci_floor.c" -lpci ||
  { echo "bench: no cc or libpci-dev: the floor is left out" >&2; floor=; }

python3 - "$busroll" "$runs" "$functions" "$floor" <<'PYTHON'
import os
import statistics
import subprocess
import sys
import tempfile
import time

import shutil

busroll, runs, functions, floor = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
busroll_commands = [[busroll], [busroll, "-v"], [busroll, "-b"]]
lspci_commands = [["lspci"], ["lspci", "-n"], ["lspci", "-nv"]]
commands = busroll_commands + lspci_commands + [["true"]] + ([[floor]] if floor else [])
TRUE, FLOOR = 6, 7
null = os.open(os.devnull, os.O_WRONLY)
rss_file = tempfile.NamedTemporaryFile(prefix="busroll-bench-")


def run_status(argv, status):
    if status != 0:
        sys.exit("bench: %s exited %d" % (" ".join(argv), status))


def measure(argv):
    """Wall seconds of one run, and peak resident KiB of another."""
    program = shutil.which(argv[0])
    start = time.perf_counter()
    pid = os.posix_spawn(program, argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1),
                                       (os.POSIX_SPAWN_DUP2, null, 2)])
    _, status, _ = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    run_status(argv, os.waitstatus_to_exitcode(status))
    run_status(argv, subprocess.call(["/usr/bin/time", "-f", "%M", "-o", rss_file.name] + argv,
                                     stdout=null, stderr=null))
    with open(rss_file.name) as rss:
        return seconds, int(rss.read().split()[-1])


samples = {i: [] for i in range(len(commands))}
for round_number in range(runs):
    order = list(range(len(commands)))
    shift = round_number % len(order)
    for i in order[shift:] + order[:shift]:
        samples[i].append(measure(commands[i]))


def name(argv):
    if argv[0] == floor:
        return "floor"
    return " ".join(["busroll"] + argv[1:]) if argv[0] == busroll else " ".join(argv)


def seconds(i):
    return statistics.median(s for s, _ in samples[i])


def kib(i):
    return statistics.median(m for _, m in samples[i])


print()
print("busroll: %s" % busroll)
print("lspci: %s" % subprocess.run(["lspci", "--version"], capture_output=True,
                                   text=True).stdout.strip())
print("this machine: %d PCI functions in domain 0000" % functions)
print("medians of %d runs of each command, in rounds of all %d\n" % (runs, len(commands)))
print("%-12s %10s %10s" % ("command", "wall ms", "peak MiB"))
for i, argv in enumerate(commands):
    print("%-12s %10.3f %10.2f" % (name(argv), seconds(i) * 1000, kib(i) / 1024))
launch = seconds(TRUE)

print("\nagainst lspci -n (time) and lspci (memory):")
print("%-12s %10s %14s %10s" % ("", "time x", "net of true x", "memory x"))
for i, argv in enumerate(busroll_commands):
    print("%-12s %10.3f %14.3f %10.3f" % (
        name(argv), seconds(i) / seconds(4), (seconds(i) - launch) / (seconds(4) - launch),
        kib(i) / kib(3)))


def verdict(description, value, limit):
    print("  %-7s %-40s %7.3f %s %s" % ("met" if value <= limit else "MISSED", description,
                                         value, "<=" if value <= limit else "> ", limit))


print("\ngoals:")
verdict("wall time busroll / lspci -n", seconds(0) / seconds(4), 0.5)
verdict("the same, net of starting a process (true)",
        (seconds(0) - launch) / (seconds(4) - launch), 0.5)
verdict("peak memory busroll / lspci", kib(0) / kib(3), 1.0)
if floor:
    verdict("wall time busroll / the floor", seconds(0) / seconds(FLOOR), 1.10)
    print("\nthe floor (finding the functions and reading 64 bytes of each) against lspci -n:")
    print("  %.3f, net of true %.3f; busroll above the floor: %.3f ms" % (
        seconds(FLOOR) / seconds(4), (seconds(FLOOR) - launch) / (seconds(4) - launch),
        (seconds(0) - seconds(FLOOR)) * 1000))
    print("against the floor (time):")
    for i, argv in enumerate(busroll_commands):
        print("  %-12s %7.3f" % (name(argv), seconds(i) / seconds(FLOOR)))
PYTHON
