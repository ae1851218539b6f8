#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# One end-to-end case of busroll-sim, looked up by name in cases.txt:
#   run_case.sh BUSROLL-SIM E2E-DIR DUMPS-DIR CASE-NAME
# DUMPS-DIR is the folder that holds the real lspci dumps (the CMake cache
# variable BUSROLL_DUMPS_DIR); a case that needs one is skipped (status 77)
# when it is absent.
set -u
export LC_ALL=C

sim=$1 e2e=$2 dumps=$3 name=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL $name: $*"; exit 1; }

# The case line: name, machine, exit status, expectation, words. The words
# are in shell syntax, so a tab or a very long word can be written down.
line=
while read -r first rest; do
  if [ "$first" = "$name" ]; then line=$rest; break; fi
done < "$e2e/cases.txt"
[ -n "$line" ] || fail "no such case in cases.txt"
read -r machine status expect words <<< "$line"
eval "args=($words)" || fail "bad words: $words"

# The machine: a file of machines/ given by path, "<file" fed on standard
# input, "a+b" (several files joined) fed on standard input, or
# "@dumps/file" from the dumps folder.
machine_path() {
  case $1 in
    @dumps/*) echo "$dumps/${1#@dumps/}" ;;
    *) echo "$e2e/machines/$1" ;;
  esac
}
mode=path
case $machine in
  *+*) mode=joined; IFS=+ read -r -a parts <<< "$machine" ;;
  \<*) mode=stdin; parts=("${machine#<}") ;;
  *) parts=("$machine") ;;
esac
paths=()
for part in "${parts[@]}"; do
  [[ $part == @* && $part != @dumps/* ]] && fail "no such folder: $part"
  path=$(machine_path "$part")
  if [[ $part == @* && ! -r $path ]]; then
    echo "SKIP $name: $path is absent (BUSROLL_DUMPS_DIR)"; exit 77
  fi
  paths+=("$path")
done
run() {
  case $mode in
    joined) cat "${paths[@]}" | "$sim" - "${args[@]}" ;;
    stdin) "$sim" - "${args[@]}" < "${paths[0]}" ;;
    path) "$sim" "${paths[0]}" "${args[@]}" ;;
  esac
}
run > "$work/stdout" 2> "$work/stderr"
actual=$?
# Exit 77 is ctest's skip code: only a missing dump may give it.
(( actual == 77 )) && fail "busroll-sim exited with 77"

show() {
  echo "--- stdout:"; cat "$work/stdout"
  echo "--- stderr:"; cat "$work/stderr"
}

# A bad machine file: status 2, nothing on standard output, and one message
# on standard error that names the file and the line.
check_error() {
  local line_no=$1 path=${paths[0]}
  [ "$actual" = 2 ] || { show; fail "exit status $actual, expected 2"; }
  [ -s "$work/stdout" ] && { show; fail "standard output is not empty"; }
  local message
  message=$(cat "$work/stderr")
  [ -n "$message" ] || fail "no message on standard error"
  local -a message_lines
  mapfile -t message_lines < "$work/stderr"
  ((${#message_lines[@]} == 1)) || { show; fail "not one message line"; }
  [[ $message == *"$path"* ]] || { show; fail "message does not name $path"; }
  if [ "$line_no" != - ]; then
    [[ $message =~ (^|[^0-9])$line_no([^0-9]|$) ]] ||
      { show; fail "message does not name line $line_no"; }
  fi
  echo "ok $name"
  exit 0
}

# Expected lines: segments separated by "..." lines. The first segment is
# anchored at the start of the output, the last at its end (unless the
# file begins or ends with "..."); each segment must appear whole, in order.
# With COUNT, that many output lines must begin with "[" (one a function).
out=() exp=()
segment_at() { # POSITION FROM LENGTH: out[POSITION...] holds exp[FROM...]
  local k
  for ((k = 0; k < $3; k++)); do
    [ "${out[$1 + k]-}" = "${exp[$2 + k]}" ] || return 1
  done
}
check_lines() {
  local file=$1 count=$2
  mapfile -t out < "$work/stdout"
  mapfile -t exp < "$file"
  local -a seg_start=() seg_len=()
  local i start=0
  for ((i = 0; i <= ${#exp[@]}; i++)); do
    if ((i == ${#exp[@]})) || [ "${exp[i]%$'\r'}" = ... ]; then
      seg_start+=("$start"); seg_len+=($((i - start))); start=$((i + 1))
    fi
  done
  local nseg=${#seg_start[@]} s pos=0 p found first last
  for ((s = 0; s < nseg; s++)); do
    local from=${seg_start[s]} len=${seg_len[s]}
    ((len == 0)) && continue
    # The positions where this segment may stand.
    first=$pos last=$(( ${#out[@]} - len ))
    ((s == 0)) && last=0
    ((s == nseg - 1)) && first=$(( ${#out[@]} - len > pos ? ${#out[@]} - len : pos ))
    found=-1
    for ((p = first; p <= last; p++)); do
      segment_at "$p" "$from" "$len" && { found=$p; break; }
    done
    ((found >= 0 && s == nseg - 1 && found + len != ${#out[@]})) && found=-1
    if ((found < 0)); then
      echo "--- expected, in this order:"; printf '%s\n' "${exp[@]:from:len}"
      show; fail "lines not found (segment $((s + 1)) of $file)"
    fi
    pos=$((found + len))
  done
  if [ -n "$count" ]; then
    local listed=0 k
    for ((k = 0; k < ${#out[@]}; k++)); do [[ ${out[k]} == '['* ]] && listed=$((listed + 1)); done
    ((listed == count)) || { show; fail "$listed lines begin with [, expected $count"; }
  fi
}

case $expect in
  error@*) check_error "${expect#error@}" ;;
esac

[ "$actual" = "$status" ] || { show; fail "exit status $actual, expected $status"; }
if [[ $machine != *@* ]] && [ -s "$work/stderr" ]; then
  show; fail "unexpected message on standard error"
fi
case $expect in
  *.out)
    if ! cmp -s "$e2e/expected/$expect" "$work/stdout"; then
      cmp "$e2e/expected/$expect" "$work/stdout"
      diff -u "$e2e/expected/$expect" "$work/stdout"
      fail "output differs from expected/$expect"
    fi ;;
  *.lines|*.lines:*)
    count=
    [[ $expect == *:* ]] && count=${expect#*:}
    check_lines "$e2e/expected/${expect%%:*}" "$count" ;;
  *) fail "unknown expectation $expect" ;;
esac
echo "ok $name"
