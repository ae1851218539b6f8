#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# Times busroll-sim against lspci on the same machine files, in one run.
#
# Two machine files are generated into a temporary directory: 65,536
# functions (buses 0-255, 32 devices of 8 functions each, every slot
# multi-function and full) and 4,096 functions (buses 0-15). On each file,
# the status listing `busroll-sim FILE` is paired with `lspci -F FILE -n` and
# the vendor listing `busroll-sim FILE -v` with `lspci -F FILE -nv`. Each
# pair runs BENCH_RUNS times, the two programs alternating which goes first;
# the table shows the median wall time and the median peak resident memory.
#
# usage: bench/run.sh [BUSROLL-SIM]
#   BUSROLL-SIM         defaults to build/bin/busroll-sim
#   BENCH_RUNS=N        runs of each program per measurement (default 5)
#   BENCH_CONFIG_BYTES  256 (default; lspci -xxx dumps, 58 MB for the large
#                       file) or 4096 (lspci -xxxx dumps, about 890 MB)
#
# Needs python3, lspci (pciutils) and GNU time (time). Nothing in the
# repository is written.
set -euo pipefail
export LC_ALL=C

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
sim=${1:-$repo/build/bin/busroll-sim}
runs=${BENCH_RUNS:-5}
config_bytes=${BENCH_CONFIG_BYTES:-256}

# shellcheck source=bench/timing.sh
source "$bench_dir/timing.sh"

[[ -x $sim ]] || die "no busroll-sim at $sim (build it, or give its path)"
command -v lspci >/dev/null || die "lspci missing: apt-get install pciutils"
[[ -x /usr/bin/time ]] || die "GNU time missing: apt-get install time"
command -v python3 >/dev/null || die "python3 missing: apt-get install python3"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number"
[[ $config_bytes == 256 || $config_bytes == 4096 ]] ||
  die "BENCH_CONFIG_BYTES must be 256 or 4096"

work=$(mktemp -d "${TMPDIR:-/tmp}/busroll-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

large=$work/machine-65536.txt
small=$work/machine-4096.txt
large_functions=65536
small_functions=4096

python3 "$bench_dir/make_machine_file.py" "$large" 255 "$config_bytes"
python3 "$bench_dir/make_machine_file.py" "$small" 15 "$config_bytes"

file_bytes() { stat -c %s "$1"; }

# The large file is about 58 MB with 256-byte dumps; far off means the
# generator no longer writes what lspci -xxx prints.
if [[ $config_bytes == 256 ]]; then
  size=$(file_bytes "$large")
  (( size > 55000000 && size < 61000000 )) ||
    die "the 65,536-function file is $size bytes, not about 58 MB"
fi

# --- checks (untimed; they also bring both files into the page cache) -----

# Both programs must accept the file and list every function, or the times
# below mean nothing.
check_lspci() {  # FILE FUNCTIONS
  local listed
  listed=$(lspci -F "$1" -n 2>"$work/err" | wc -l)
  [[ ! -s $work/err ]] || die "lspci -F $1 complained: $(head -c 300 "$work/err")"
  (( listed == $2 )) || die "lspci -F $1 lists $listed functions, not $2"
}

check_sim() {  # FILE FUNCTIONS [OPTION]
  local status=0 listed
  "$sim" "$1" ${3:+"$3"} >"$work/out" 2>"$work/err" || status=$?
  (( status == 0 )) ||
    die "busroll-sim $1 ${3:-} exited $status: $(head -c 300 "$work/err")"
  # Every listing line begins with the device prefix "[bus]:[dev]...".
  listed=$(grep -c '^\[' "$work/out" || true)
  (( listed == $2 )) || die "busroll-sim $1 ${3:-} lists $listed functions, not $2"
}

for entry in "$large $large_functions" "$small $small_functions"; do
  read -r file functions <<<"$entry"
  check_lspci "$file" "$functions"
  check_sim "$file" "$functions"
  check_sim "$file" "$functions" -v
done

# --- timing ------------------------------------------------------------------

# The time that GNU time and the shell add to every run, for reference.
for ((i = 0; i < runs; i++)); do measure "$work/t-launch" true; done

# Names: t-<program>-<listing>-<functions>.
for ((i = 0; i < runs; i++)); do
  for entry in "$large $large_functions" "$small $small_functions"; do
    read -r file functions <<<"$entry"
    for listing in default vendor; do
      if [[ $listing == default ]]; then sim_option=(); lspci_option=-n
      else sim_option=(-v); lspci_option=-nv; fi
      sim_record=$work/t-sim-$listing-$functions
      lspci_record=$work/t-lspci-$listing-$functions
      if (( i % 2 == 0 )); then
        measure "$sim_record" "$sim" "$file" "${sim_option[@]}"
        measure "$lspci_record" lspci -F "$file" "$lspci_option"
      else
        measure "$lspci_record" lspci -F "$file" "$lspci_option"
        measure "$sim_record" "$sim" "$file" "${sim_option[@]}"
      fi
    done
  done
done

# --- report ------------------------------------------------------------------

seconds() { median "$work/t-$1" 1; }
mebibytes() { median "$work/t-$1" 2 | awk '{ printf "%.1f", $1 / 1024 }'; }

echo
echo "busroll-sim: $sim"
echo "lspci: $(lspci --version)"
printf 'machine files: %d functions, %.1f MB; %d functions, %.1f MB (%d bytes each)\n' \
  "$large_functions" "$(awk -v s="$(file_bytes "$large")" 'BEGIN { print s / 1e6 }')" \
  "$small_functions" "$(awk -v s="$(file_bytes "$small")" 'BEGIN { print s / 1e6 }')" \
  "$config_bytes"
printf 'medians of %d paired runs; memory is peak resident set in MiB\n\n' "$runs"

printf '%-8s %9s | %11s %8s | %11s %8s | %10s %10s\n' \
  listing functions "busroll s" "MiB" "lspci s" "MiB" "time x" "memory x"
for listing in default vendor; do
  for functions in "$large_functions" "$small_functions"; do
    s=sim-$listing-$functions l=lspci-$listing-$functions
    printf '%-8s %9d | %11.4f %8s | %11.4f %8s | %10s %10s\n' \
      "$listing" "$functions" "$(seconds "$s")" "$(mebibytes "$s")" \
      "$(seconds "$l")" "$(mebibytes "$l")" \
      "$(ratio "$(seconds "$s")" "$(seconds "$l")")" \
      "$(ratio "$(median "$work/t-$s" 2)" "$(median "$work/t-$l" 2)")"
  done
done
printf '(the launcher itself adds about %.4f s to each run)\n\n' "$(seconds launch)"

# The growth is shown as measured and, for busroll-sim, also net of the
# launcher's time, which otherwise flatters the small file's run.
net() { awk -v a="$1" -v b="$(seconds launch)" 'BEGIN { print a - b }'; }
growth() {  # PROGRAM LISTING [net]
  local large_s small_s
  large_s=$(seconds "$1-$2-$large_functions")
  small_s=$(seconds "$1-$2-$small_functions")
  if [[ ${3:-} == net ]]; then large_s=$(net "$large_s"); small_s=$(net "$small_s"); fi
  ratio "$large_s" "$small_s"
}
echo "growth, time(65,536) / time(4,096):"
for listing in default vendor; do
  printf '  %-8s busroll-sim %7.2f (net of launcher %7.2f)   lspci %7.2f\n' \
    "$listing" "$(growth sim "$listing")" "$(growth sim "$listing" net)" \
    "$(growth lspci "$listing")"
done
echo

# Goals, on the 65,536-function file: at most 0.1 times lspci's wall time,
# at most half its peak memory, and at most 18 times the 4,096-function time.
echo "goals (65,536 functions):"
for listing in default vendor; do
  s=sim-$listing-$large_functions l=lspci-$listing-$large_functions
  verdict "$listing: wall time busroll-sim / lspci" \
    "$(ratio "$(seconds "$s")" "$(seconds "$l")")" 0.1
  verdict "$listing: peak memory busroll-sim / lspci" \
    "$(ratio "$(median "$work/t-$s" 2)" "$(median "$work/t-$l" 2)")" 0.5
  verdict "$listing: busroll-sim growth, net of launcher" \
    "$(growth sim "$listing" net)" 18
done
