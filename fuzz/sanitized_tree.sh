#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# The sanitized clang tree that the normal test run makes beside its own.
#
#   sanitized_tree.sh build SOURCE TREE CLANG++   configure and build it
#   sanitized_tree.sh test TREE EXCLUDED-LABELS    run its suite
#   sanitized_tree.sh fuzz TREE NAME               run one fuzz target's test
set -euo pipefail

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
case "$1" in
  build)
    cmake -S "$2" -B "$3" -DCMAKE_CXX_COMPILER="$4" -DCMAKE_BUILD_TYPE=Release \
          -DBUSROLL_SANITIZE=ON -DBUSROLL_FUZZ=ON >"$3.configure.log" ||
      { cat "$3.configure.log"; exit 1; }
    cmake --build "$3" -j"$jobs"
    ;;
  test)
    ctest --test-dir "$2" --output-on-failure -j"$jobs" -LE "$3"
    ;;
  fuzz)
    ctest --test-dir "$2" --output-on-failure -R "^fuzz\.$3\$"
    ;;
  *)
    echo "usage: sanitized_tree.sh build|test|fuzz ..." >&2
    exit 2
    ;;
esac
