#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# The details listing against lspci -vv, in one run: busroll-sim -d on a
# machine file of 65,536 functions whose 256 bytes are the real capability
# lists of the lspci dumps in DUMPS-DIR (make_capability_machine.py) against
# `lspci -F FILE -vv` on the same file, each BENCH_RUNS times, alternating
# which goes first; the medians of wall time and peak resident memory.
#
# usage: bench/details_run.sh DUMPS-DIR [BUSROLL-SIM [BUSROLL.IDS]]
#   defaults: build/bin/busroll-sim, build/bin/BUSROLL.IDS
#   BENCH_RUNS=N  runs of each program (default 5)
#
# Needs python3, lspci (pciutils) and GNU time (time). Nothing in the
# repository is written.
set -euo pipefail
export LC_ALL=C

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
dumps=${1:-}
sim=${2:-$repo/build/bin/busroll-sim}
ids=${3:-$repo/build/bin/BUSROLL.IDS}
runs=${BENCH_RUNS:-5}

# shellcheck source=bench/timing.sh
source "$bench_dir/timing.sh"
[[ -d $dumps ]] || die "usage: details_run.sh DUMPS-DIR [BUSROLL-SIM [BUSROLL.IDS]]"
[[ -x $sim ]] || die "no busroll-sim at $sim"
[[ -r $ids ]] || die "no BUSROLL.IDS at $ids"
command -v lspci >/dev/null || die "lspci missing: apt-get install pciutils"
[[ -x /usr/bin/time ]] || die "GNU time missing: apt-get install time"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number"

work=$(mktemp -d "${TMPDIR:-/tmp}/busroll-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/machine-65536.txt
functions=65536
python3 "$bench_dir/make_capability_machine.py" "$file" "$dumps"/*.txt

sim_command=("$sim" --ids "$ids" "$file" -d)
lspci_command=(lspci -F "$file" -vv)

# Untimed checks, which also bring the files into the page cache: both list
# every function, and both decode capabilities.
"${sim_command[@]}" >"$work/out" 2>"$work/err" || die "busroll-sim -d failed: $(head -c 300 "$work/err")"
listed=$(grep -c '^\[' "$work/out" || true)
(( listed == functions )) || die "busroll-sim -d lists $listed functions, not $functions"
capabilities=$(grep -c '^    \[[0-9A-F][0-9A-F]\] [0-9A-F][0-9A-F] ' "$work/out" || true)
"${lspci_command[@]}" >"$work/lspci" 2>/dev/null
listed=$(grep -c '^[0-9a-f][0-9a-f]:' "$work/lspci" || true)
(( listed == functions )) || die "lspci lists $listed functions, not $functions"
lspci_capabilities=$(grep -c '^	Capabilities: \[[0-9a-f][0-9a-f]\]' "$work/lspci" || true)
(( capabilities == lspci_capabilities )) ||
  die "busroll-sim -d shows $capabilities capabilities, lspci $lspci_capabilities"

time_sim_against_lspci "$runs"

echo
echo "busroll-sim: $sim"
echo "lspci: $(lspci --version)"
printf 'medians of %d paired runs, %d functions, %d capabilities; memory is peak resident set\n\n' \
  "$runs" "$functions" "$capabilities"
printf '%-28s %10s %10s\n' command seconds MiB
printf '%-28s %10.4f %10s\n' "busroll-sim FILE -d" "$sim_s" "$(mib "$sim_k")"
printf '%-28s %10.4f %10s\n' "lspci -F FILE -vv" "$lspci_s" "$(mib "$lspci_k")"
echo
echo "goals:"
verdict "wall time busroll-sim -d / lspci -vv" "$(ratio "$sim_s" "$lspci_s")" 0.2
verdict "peak memory busroll-sim -d / lspci -vv" "$(ratio "$sim_k" "$lspci_k")" 0.5
