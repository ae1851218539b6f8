# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# What the benchmarks share: timing one run, the median of the runs, the
# ratio of two figures and the goal lines. Sourced; the caller sets $work
# (a temporary directory) before it calls measure.
# shellcheck shell=bash disable=SC2154

die() { echo "bench: $*" >&2; exit 2; }

# One run of a command: appends "seconds kilobytes" (wall time, peak
# resident set) to the file named by the first argument.
measure() {  # RECORD COMMAND...
  local record=$1 start end status=0
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>/dev/null || status=$?
  end=$EPOCHREALTIME
  (( status == 0 )) || die "'$*' exited $status during timing"
  echo "$start $end $(tail -n 1 "$work/rss")" |
    awk '{ printf "%.6f %d\n", $2 - $1, $3 }' >>"$record"
}

median() {  # FILE COLUMN
  sort -g -k "$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# The caller's sim_command and lspci_command, RUNS times each in one run,
# which goes first taking turns so that neither always finds the other's
# cache; then their medians: sim_s, sim_k, lspci_s, lspci_k (seconds, peak
# resident KiB).
time_sim_against_lspci() {  # RUNS
  local i
  for ((i = 0; i < $1; i++)); do
    if (( i % 2 == 0 )); then
      measure "$work/t-sim" "${sim_command[@]}"; measure "$work/t-lspci" "${lspci_command[@]}"
    else
      measure "$work/t-lspci" "${lspci_command[@]}"; measure "$work/t-sim" "${sim_command[@]}"
    fi
  done
  sim_s=$(median "$work/t-sim" 1) sim_k=$(median "$work/t-sim" 2)
  lspci_s=$(median "$work/t-lspci" 1) lspci_k=$(median "$work/t-lspci" 2)
}

# One goal line: met when VALUE is at most LIMIT.
verdict() {  # DESCRIPTION VALUE LIMIT
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
    printf '  met     %-46s %8s <= %s\n' "$1" "$2" "$3"
  else
    printf '  MISSED  %-46s %8s >  %s\n' "$1" "$2" "$3"
  fi
}
