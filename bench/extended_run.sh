#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# The details listing on functions of 4096 bytes against lspci, in one run:
# busroll-sim -d on a machine file of 4,096 functions (buses 0-15, every
# slot multi-function and full, made by make_machine_file.py: each function
# with its standard list and an extended list of AER, a serial number, ACS
# or ARI, LTR, L1 PM substates and a vendor-specific capability, read
# through the ECAM window) against `lspci -F FILE -vv`, each BENCH_RUNS
# times, alternating which goes first; the medians of wall time and peak
# resident memory.
#
# usage: bench/extended_run.sh [BUSROLL-SIM [BUSROLL.IDS]]
#   defaults: build/bin/busroll-sim, build/bin/BUSROLL.IDS
#   BENCH_RUNS=N  runs of each program (default 5)
#   BENCH_LAST_BUS=N  the file's last bus (default 15: 4,096 functions)
#
# Needs python3, lspci (pciutils) and GNU time (time). Nothing in the
# repository is written.
set -euo pipefail
export LC_ALL=C

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
sim=${1:-$repo/build/bin/busroll-sim}
ids=${2:-$repo/build/bin/BUSROLL.IDS}
runs=${BENCH_RUNS:-5}
last_bus=${BENCH_LAST_BUS:-15}

# shellcheck source=bench/timing.sh
source "$bench_dir/timing.sh"
[[ -x $sim ]] || die "no busroll-sim at $sim"
[[ -r $ids ]] || die "no BUSROLL.IDS at $ids"
command -v lspci >/dev/null || die "lspci missing: apt-get install pciutils"
[[ -x /usr/bin/time ]] || die "GNU time missing: apt-get install time"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number"
[[ $last_bus =~ ^[0-9]+$ ]] && (( last_bus <= 255 )) || die "BENCH_LAST_BUS must be 0-255"

work=$(mktemp -d "${TMPDIR:-/tmp}/busroll-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/machine-4096-bytes.txt
functions=$(( (last_bus + 1) * 256 ))
python3 "$bench_dir/make_machine_file.py" "$file" "$last_bus" 4096

sim_command=("$sim" --ids "$ids" "$file" -d)
lspci_command=(lspci -F "$file" -vv)

# Untimed checks, which also bring the file into the page cache: both list
# every function with its extended list.
"${sim_command[@]}" >"$work/out" 2>"$work/err" || die "busroll-sim -d failed: $(head -c 300 "$work/err")"
listed=$(grep -c '^\[' "$work/out" || true)
(( listed == functions )) || die "busroll-sim -d lists $listed functions, not $functions"
extended=$(grep -c '^    \[180\] 000B ' "$work/out" || true)
(( extended == functions )) || die "busroll-sim -d shows $extended extended lists, not $functions"
listed=$("${lspci_command[@]}" 2>/dev/null | grep -c 'Capabilities: \[180 v1\]' || true)
(( listed == functions )) || die "lspci -vv shows $listed extended lists, not $functions"

time_sim_against_lspci "$runs"

echo
echo "busroll-sim: $sim"
echo "lspci: $(lspci --version)"
printf 'medians of %d paired runs, %d functions of 4096 bytes; memory is peak resident set\n\n' \
  "$runs" "$functions"
printf '%-28s %10s %10s\n' command seconds MiB
printf '%-28s %10.4f %10s\n' "busroll-sim FILE -d" "$sim_s" "$(mib "$sim_k")"
printf '%-28s %10.4f %10s\n' "lspci -F FILE -vv" "$lspci_s" "$(mib "$lspci_k")"
echo
echo "goals:"
verdict "wall time busroll-sim -d / lspci -vv" "$(ratio "$sim_s" "$lspci_s")" 0.2
verdict "peak memory busroll-sim -d / lspci -vv" "$(ratio "$sim_k" "$lspci_k")" 0.5
