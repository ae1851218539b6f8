#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# A longer fuzzing run of each named target of a sanitized tree: WORKERS
# fuzzer processes share one corpus for MINUTES, and one table row per
# target gives the executions of all of them together and the coverage that
# the furthest process reached (libFuzzer's cov and ft). Corpora, logs and
# any crash stay under WORK, outside the repository.
#
#   campaign.sh TREE WORK MINUTES WORKERS TARGET...
#
# TREE is a tree built with -DBUSROLL_SANITIZE=ON -DBUSROLL_FUZZ=ON. A
# target starts from its seeds and from what WORK/TARGET/corpus already
# holds. Exit status 1 when any process found a crash, a sanitizer report or
# a broken property (the row then says so, and the log is kept).
set -euo pipefail

[[ $# -ge 5 ]] || { echo "usage: campaign.sh TREE WORK MINUTES WORKERS TARGET..." >&2; exit 2; }
minutes=$3 workers=$4
tree=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
shift 4
[[ $minutes =~ ^[1-9][0-9]*$ && $workers =~ ^[1-9][0-9]*$ ]] ||
  { echo "campaign: MINUTES and WORKERS must be positive numbers" >&2; exit 2; }
seeds=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/seeds
status=0

echo "| target | minutes | processes | executions | executions per second | cov | ft | findings |"
echo "|---|---|---|---|---|---|---|---|"
for name in "$@"; do
  target=$tree/fuzz/fuzz_$name
  [[ -x $target ]] || { echo "campaign: no $target" >&2; exit 2; }
  run=$work/$name
  mkdir -p "$run/corpus" "$run/logs"
  rm -f "$run"/logs/fuzz-*.log
  # -jobs with -workers: each process runs once for the whole time, its
  # output in logs/fuzz-N.log; new inputs of any process reach the others
  # through the shared corpus directory.
  (cd "$run/logs" &&
    "$target" -jobs="$workers" -workers="$workers" -max_total_time=$((minutes * 60)) \
      -print_final_stats=1 -rss_limit_mb=2048 -timeout=20 \
      -artifact_prefix="$run/crash-" "$run/corpus" "$seeds/$name" >/dev/null 2>&1) || true
  executions=0 cov=0 ft=0 rate=0
  for log in "$run"/logs/fuzz-*.log; do
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    executions=$((executions + ${units:-0}))
    line=$(grep -E '^#[0-9]+.*cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
    c=$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' <<<"$line")
    f=$(sed -n 's/.* ft: \([0-9]*\) .*/\1/p' <<<"$line")
    (( ${c:-0} > cov )) && cov=$c
    (( ${f:-0} > ft )) && ft=$f
  done
  rate=$((executions / (minutes * 60)))
  findings=none
  if grep -lqE '^==[0-9]+==ERROR|runtime error:|^property broken|deadly signal|SUMMARY: ' \
       "$run"/logs/fuzz-*.log 2>/dev/null || compgen -G "$run/crash-*" >/dev/null; then
    findings="see $name/logs"
    status=1
  fi
  echo "| \`$name\` | $minutes | $workers | $executions | $rate | $cov | $ft | $findings |"
done
exit $status
