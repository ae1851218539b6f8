#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# The details listing on the live machine against lspci -vv, in one run:
# busroll -d and lspci -vv on the machine at hand, BENCH_RUNS times each,
# alternating which goes first; the medians of wall time and peak resident
# memory. As root, with a DUMP whose functions give 4096 bytes, the same
# once more in a mount namespace where /sys/bus/pci/devices holds the dump's
# functions as config files and the ACPI tables folder an MCFG whose window
# reaches them all, so that busroll reads the extended spaces through its
# firmware route (lspci -b -vv reads the same files: -b, no sysfs
# attributes, which the stand-in lacks).
#
# usage: bench/live_details.sh [BUSROLL [DUMP]]
#   BUSROLL       defaults to build/bin/busroll
#   DUMP          an lspci -xxxx dump (root only; none: this machine alone)
#   BENCH_RUNS=N  runs of each program (default 51)
#
# Needs python3, lspci (pciutils) and GNU time (time); the stand-in needs
# unshare (util-linux). Reads configuration space only: -d writes nothing.
# Nothing in the repository is written.
set -euo pipefail
export LC_ALL=C

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
busroll=${1:-$repo/build/bin/busroll}
dump=${2:-}
runs=${BENCH_RUNS:-51}

# shellcheck source=bench/timing.sh
source "$bench_dir/timing.sh"
[[ -x $busroll ]] || die "no busroll at $busroll (build it, or give its path)"
command -v lspci >/dev/null || die "lspci missing: apt-get install pciutils"
command -v python3 >/dev/null || die "python3 missing: apt-get install python3"
[[ -x /usr/bin/time ]] || die "GNU time missing: apt-get install time"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number"
if [[ -n $dump ]]; then
  [[ -r $dump ]] || die "no dump at $dump"
  (( $(id -u) == 0 )) || die "the stand-in of $dump needs root (a mount namespace)"
  command -v unshare >/dev/null || die "unshare missing: apt-get install util-linux"
fi

# Rounds of busroll -d, busroll -v and lspci with WORDS, the order turning
# by one place from round to round; records in $work/t-NAME-{d,v,lspci}.
rounds() {  # NAME LSPCI-WORDS...
  local name=$1 i k
  shift
  local -a labels=(d v lspci)
  local -a commands=("$busroll -d" "$busroll -v" "lspci $*")
  for k in 0 1 2; do
    ${commands[k]} >/dev/null 2>&1 || die "${commands[k]} failed ($name)"
  done
  for ((i = 0; i < runs; i++)); do
    for k in 0 1 2; do
      k=$(( (k + i) % 3 ))
      # shellcheck disable=SC2086  # each command is words without blanks in them
      measure "$work/t-$name-${labels[k]}" ${commands[k]}
    done
  done
}

# Inside the stand-in's namespace (this script again, run by unshare): the
# records go to the outer run's folder.
if [[ ${BENCH_STAND_IN:-} == inside ]]; then
  work=$BENCH_TREE
  mount --bind "$work/devices" /sys/bus/pci/devices
  mount --bind "$work/tables" /sys/firmware/acpi/tables
  rounds stand-in -b -vv
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/busroll-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

functions=$(lspci -n -s 0000:: | wc -l)
extended=$(lspci -vv -s 0000:: 2>/dev/null | grep -c $'^\tCapabilities: \[[0-9a-f]\{3\} ' || true)
rounds here -vv

if [[ -n $dump ]]; then
  [[ -d /sys/firmware/acpi/tables ]] || die "no ACPI tables folder to put the stand-in's MCFG in"
  python3 - "$dump" "$work" <<'PYTHON'
import os
import re
import sys

dump, work = sys.argv[1:]
functions, current = {}, None
for line in open(dump, encoding="utf-8", errors="replace"):
    header = re.match(r"^(?:([0-9a-f]{4}):)?([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) ", line)
    data = re.match(r"^([0-9a-f]{2,3}): ((?:[0-9a-f]{2} ?)+)$", line.rstrip("\n"))
    if header:
        current = "%s:%s:%s.%s" % (header[1] or "0000", header[2], header[3], header[4])
        functions[current] = bytearray()
    elif data and current:
        functions[current] += bytes.fromhex(data[2])
    elif not line.startswith((" ", "\t", "#")):
        current = None
for name, space in functions.items():
    os.makedirs(os.path.join(work, "devices", name))
    with open(os.path.join(work, "devices", name, "config"), "wb") as config:
        config.write(space)
# An MCFG (PCI Firmware Specification) whose window of segment group 0
# holds buses 0-255 at E0000000h, its checksum set.
table = bytearray(60)
table[0:4], table[4], table[8] = b"MCFG", 60, 1
table[44:48] = (0xE0000000).to_bytes(4, "little")
table[55] = 255
table[9] = -sum(table) & 0xFF
os.makedirs(os.path.join(work, "tables"))
with open(os.path.join(work, "tables", "MCFG"), "wb") as out:
    out.write(table)
os.chmod(os.path.join(work, "tables", "MCFG"), 0o400)
PYTHON
  stand_in_functions=$(find "$work/devices" -mindepth 1 -maxdepth 1 -name '0000:*' | wc -l)
  stand_in_extended=$(lspci -F "$dump" -vv -s 0000:: 2>/dev/null |
                        grep -c $'^\tCapabilities: \[[0-9a-f]\{3\} ' || true)
  BENCH_STAND_IN=inside BENCH_TREE=$work \
    unshare --mount --propagation private bash "$0" "$busroll"
fi

mib() { awk -v k="$1" 'BEGIN { printf "%.2f", k / 1024 }'; }
row() {  # LABEL FILE
  printf '%-34s %10.2f %10s\n' "$1" "$(awk -v s="$(median "$2" 1)" 'BEGIN { print s * 1000 }')" \
    "$(mib "$(median "$2" 2)")"
}

echo
echo "busroll: $busroll"
echo "lspci: $(lspci --version)"
printf 'medians of %d rounds of the three commands; memory is peak resident set\n\n' "$runs"
printf '%-34s %10s %10s\n' command "wall ms" "peak MiB"
row "busroll -d (this machine)" "$work/t-here-d"
row "lspci -vv (this machine)" "$work/t-here-lspci"
row "busroll -v (this machine)" "$work/t-here-v"
if [[ -n $dump ]]; then
  row "busroll -d (stand-in)" "$work/t-stand-in-d"
  row "lspci -b -vv (stand-in)" "$work/t-stand-in-lspci"
  row "busroll -v (stand-in)" "$work/t-stand-in-v"
fi
echo
printf 'this machine: %d PCI functions in domain 0000, %d extended capabilities\n' \
  "$functions" "$extended"
if [[ -n $dump ]]; then
  printf 'stand-in: %s, %d functions in domain 0000, %d extended capabilities\n' \
    "$(basename "$dump")" "$stand_in_functions" "$stand_in_extended"
  printf 'busroll -d / lspci -b -vv on the stand-in: %s (busroll -v / lspci -b -vv: %s)\n' \
    "$(ratio "$(median "$work/t-stand-in-d" 1)" "$(median "$work/t-stand-in-lspci" 1)")" \
    "$(ratio "$(median "$work/t-stand-in-v" 1)" "$(median "$work/t-stand-in-lspci" 1)")"
fi

echo
echo "goals:"
verdict "wall time busroll -d / lspci -vv, this machine" \
  "$(ratio "$(median "$work/t-here-d" 1)" "$(median "$work/t-here-lspci" 1)")" 1.0
