#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# Runs one fuzz target for SECONDS from its seeds; new inputs go to CORPUS
# (in the build tree), a crash to CORPUS/../crash-<target>-*.
#   run_fuzzer.sh TARGET SEEDS CORPUS SECONDS [LIBFUZZER-OPTION ...]
set -euo pipefail
target=$1 seeds=$2 corpus=$3 seconds=$4
shift 4
mkdir -p "$corpus"
exec "$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
     -timeout=20 -artifact_prefix="$corpus/../crash-$(basename "$target")-" "$@" "$corpus" "$seeds"
