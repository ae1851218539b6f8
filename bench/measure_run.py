#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Runs one command and prints its wall time in seconds, its peak resident
memory in KiB and its exit status (128 + N for signal N). The
memory is measured by GNU time, a small process: a child forked from
Python would count Python's own pages as its peak.

usage: measure_run.py [--pipe FILE] COMMAND...
  --pipe FILE  the command reads FILE from a pipe that cat fills; the
               figures are the command's own, not cat's.
Every command gets at most 4 GiB of address space, so that a reader that
keeps what it reads ends at that limit instead of taking the machine.
Output and messages of the command are thrown away."""
import os
import resource
import subprocess
import sys
import tempfile
import time


ADDRESS_SPACE_LIMIT = 4 << 30


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))


def main():
    args = sys.argv[1:]
    pipe_from = None
    if args[:1] == ["--pipe"]:
        pipe_from, args = args[1], args[2:]
    start = time.perf_counter()
    feeder = None
    stdin = subprocess.DEVNULL
    if pipe_from is not None:
        feeder = subprocess.Popen(["cat", pipe_from], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        stdin = feeder.stdout
    with tempfile.NamedTemporaryFile("r") as memory:
        child = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M", "-o", memory.name] + args,
                                 stdin=stdin, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, preexec_fn=limit_address_space)
        if feeder is not None:
            feeder.stdout.close()  # the command holds the read end alone
        child.wait()
        seconds = time.perf_counter() - start
        if feeder is not None:
            feeder.wait()
        kib = memory.read().split()[-1]
    # GNU time ends with the command's status, 128 + N for signal N
    print("%.4f %s %d" % (seconds, kib, child.returncode))


main()
