#!/usr/bin/env bash
# Bounded cost on hostile machine files: busroll-sim's time per megabyte and
# peak memory on inputs made to be large, read from a file and from a pipe,
# beside `lspci -F` on the same file (the dump reader of pciutils) and
# `cat` into /dev/null (the cost of merely reading the bytes), in one run.
#
# Inputs, each HOSTILE_MB megabytes (default 1024) unless said:
#   megabyte-line     one 1 MB statement line of key=value words, 16 of them
#   long-name         a device header whose name runs to the end of the file
#   comments          comment lines of 100 bytes
#   nul-bytes         NUL bytes, no line end
#   other-domains     headers of functions of domains 0001 and up, each once
#   fail-lines        fail lines, all naming one function
#
# usage: bench/hostile_input.sh [BUSROLL-SIM]
#   BUSROLL-SIM   defaults to build/bin/busroll-sim
#   HOSTILE_MB=N  size of the large inputs in megabytes
# Needs lspci (pciutils), python3 and GNU time (time). Writes only into a
# temporary directory.
set -euo pipefail
export LC_ALL=C

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
sim=${1:-$repo/build/bin/busroll-sim}
megabytes=${HOSTILE_MB:-1024}

die() { echo "bench: $*" >&2; exit 2; }
[[ -x $sim ]] || die "no busroll-sim at $sim (build it, or give its path)"
command -v lspci >/dev/null || die "lspci missing: apt-get install pciutils"
[[ -x /usr/bin/time ]] || die "GNU time missing: apt-get install time"
command -v python3 >/dev/null || die "python3 missing: apt-get install python3"
[[ $megabytes =~ ^[1-9][0-9]*$ ]] || die "HOSTILE_MB must be a positive number"

work=$(mktemp -d "${TMPDIR:-/tmp}/busroll-hostile.XXXXXX")
trap 'rm -rf "$work"' EXIT
input=$work/input.txt

# make NAME: writes the input NAME to $input.
make() {
  python3 - "$1" "$input" "$megabytes" <<'EOF'
import sys
name, path, megabytes = sys.argv[1], sys.argv[2], int(sys.argv[3])
size = megabytes << 20
block = 1 << 20
with open(path, "wb") as out:
    if name == "megabyte-line":
        words = b"".join(b" k%d=%d" % (i, i) for i in range(200000))
        out.write(b"bios" + words[: (1 << 20) - 5] + b"\n")
    elif name == "long-name":
        out.write(b"00:00.0 ")
        chunk = b"n" * block
        for _ in range(megabytes):
            out.write(chunk)
        out.write(b"\n")
    elif name == "comments":
        line = b"# " + b"c" * 97 + b"\n"
        chunk = line * (block // len(line))
        for _ in range(size // len(chunk)):
            out.write(chunk)
    elif name == "nul-bytes":
        chunk = bytes(block)
        for _ in range(megabytes):
            out.write(chunk)
    elif name == "other-domains":
        written, n = 0, 0
        while written < size:
            lines = []
            for _ in range(65536):
                lines.append(b"%04x:%02x:%02x.%d x\n" % (1 + (n >> 16) % 0xFFFF,
                             (n >> 8) & 255, (n >> 3) & 31, n & 7))
                n += 1
            chunk = b"".join(lines)
            out.write(chunk)
            written += len(chunk)
    elif name == "fail-lines":
        out.write(b"00:00.0 x\n00: 86 80 37 12\n")
        line = b"fail at=00:00.0 offset=0x00\n"
        chunk = line * (block // len(line))
        for _ in range(size // len(chunk)):
            out.write(chunk)
EOF
}

measure() { python3 "$bench_dir/measure_run.py" "$@"; }

row() {  # row CASE READER MB SECONDS KIB STATUS
  python3 -c 'import sys; c, r, mb, s, k, st = sys.argv[1:]
print("| %s | %s | %.2f ms | %.1f MiB | %s |" % (c, r, float(s) * 1000 / float(mb), int(k) / 1024, st))' "$@"
}

echo "| input | reader | time per MB | peak memory | exit status |"
echo "|---|---|---|---|---|"
for name in megabyte-line long-name comments nul-bytes other-domains fail-lines; do
  make "$name"
  mb=$(python3 -c "import os; print(os.path.getsize('$input') / 1048576)")
  label="$name ($(printf '%.0f' "$mb") MB)"
  read -r s k st < <(measure "$sim" "$input")
  row "$label" "busroll-sim FILE" "$mb" "$s" "$k" "$st"
  read -r s k st < <(measure --pipe "$input" "$sim" -)
  row "$label" "cat FILE \| busroll-sim -" "$mb" "$s" "$k" "$st"
  read -r s k st < <(measure lspci -F "$input" -n)
  row "$label" "lspci -F FILE -n" "$mb" "$s" "$k" "$st"
  read -r s k st < <(measure cat "$input")
  row "$label" "cat FILE" "$mb" "$s" "$k" "$st"
  rm -f "$input"
done
