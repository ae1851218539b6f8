#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# The identify listing against lspci's names, in one run: busroll-sim -i on
# a machine file of 65,536 functions (the one run.sh makes: buses 0-255,
# every slot multi-function and full) against `lspci -F FILE -nn` with the
# same pci.ids, each BENCH_RUNS times, alternating which goes first; the
# medians of wall time and peak resident memory, and the size of
# BUSROLL.IDS against the pci.ids it was made from.
#
# usage: bench/identify_run.sh [BUSROLL-SIM [BUSROLL.IDS [PCI.IDS]]]
#   defaults: build/bin/busroll-sim, build/bin/BUSROLL.IDS, /usr/share/misc/pci.ids
#   BENCH_RUNS=N  runs of each program (default 5)
#
# Needs python3, lspci (pciutils) and GNU time (time). Nothing in the
# repository is written.
set -euo pipefail
export LC_ALL=C

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
sim=${1:-$repo/build/bin/busroll-sim}
ids=${2:-$repo/build/bin/BUSROLL.IDS}
pci_ids=${3:-/usr/share/misc/pci.ids}
runs=${BENCH_RUNS:-5}

# shellcheck source=bench/timing.sh
source "$bench_dir/timing.sh"
[[ -x $sim ]] || die "no busroll-sim at $sim"
[[ -r $ids ]] || die "no BUSROLL.IDS at $ids"
[[ -r $pci_ids ]] || die "no pci.ids at $pci_ids (apt-get install pci.ids)"
command -v lspci >/dev/null || die "lspci missing: apt-get install pciutils"
[[ -x /usr/bin/time ]] || die "GNU time missing: apt-get install time"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number"

work=$(mktemp -d "${TMPDIR:-/tmp}/busroll-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/machine-65536.txt
functions=65536
python3 "$bench_dir/make_machine_file.py" "$file" 255 256

sim_command=("$sim" --ids "$ids" "$file" -i)
lspci_command=(lspci -F "$file" -nn -i "$pci_ids")

# Untimed checks, which also bring the files into the page cache: both list
# every function, and the listing has its names.
"${sim_command[@]}" >"$work/out" 2>"$work/err" || die "busroll-sim -i failed: $(head -c 300 "$work/err")"
grep -q ' (pci.ids ' "$work/out" || die "busroll-sim -i printed no names"
listed=$(grep -c '^\[' "$work/out" || true)
(( listed == functions )) || die "busroll-sim -i lists $listed functions, not $functions"
listed=$("${lspci_command[@]}" 2>/dev/null | wc -l)
(( listed == functions )) || die "lspci lists $listed functions, not $functions"

time_sim_against_lspci "$runs"
ids_bytes=$(stat -c %s "$ids") pci_bytes=$(stat -c %s "$pci_ids")

echo
echo "busroll-sim: $sim"
echo "lspci: $(lspci --version); names: $pci_ids ($(grep -m1 '^#.Version:' "$pci_ids" | cut -f2))"
printf 'medians of %d paired runs, %d functions; memory is peak resident set\n\n' "$runs" "$functions"
printf '%-28s %10s %10s\n' command seconds MiB
printf '%-28s %10.4f %10s\n' "busroll-sim FILE -i" "$sim_s" "$(mib "$sim_k")"
printf '%-28s %10.4f %10s\n' "lspci -F FILE -nn" "$lspci_s" "$(mib "$lspci_k")"
echo
printf 'BUSROLL.IDS %d bytes, pci.ids %d bytes: %s of it\n\n' "$ids_bytes" "$pci_bytes" \
  "$(ratio "$ids_bytes" "$pci_bytes")"

echo "goals:"
verdict "wall time busroll-sim -i / lspci -nn" "$(ratio "$sim_s" "$lspci_s")" 0.2
verdict "peak memory busroll-sim -i / lspci -nn" "$(ratio "$sim_k" "$lspci_k")" 0.5
verdict "BUSROLL.IDS / pci.ids" "$(ratio "$ids_bytes" "$pci_bytes")" 0.35
