#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# Runs COMMAND [ARG...] where it cannot write this machine's PCI functions:
# as root, in a private mount namespace whose /sys and /proc/bus/pci are
# mounted read-only, so that a write through sysfs or procfs fails with EROFS
# whatever the code under test does (a test may still mount a stand-in tree
# of its own over them inside). A user who is not root cannot write them in
# the first place. Exit status 77, a skip, when root gets no such namespace.
#
#   read_only_sys.sh COMMAND [ARG...]
set -euo pipefail

read_only() {
  [[ ! -e $1 || ! -w $1 ]]
}

if [[ $(id -u) -ne 0 ]] || { read_only /sys && read_only /proc/bus/pci; }; then
  exec "$@"
fi
if ! command -v unshare >/dev/null || ! unshare --mount --propagation private true 2>/dev/null; then
  echo "skipped: no mount namespace here, so /sys cannot be made read-only for this test"
  exit 77
fi
exec unshare --mount --propagation private bash -c '
  for place in /sys /proc/bus/pci; do
    [[ -e $place ]] || continue
    if ! mount --bind "$place" "$place" || ! mount -o remount,bind,ro "$place"; then
      echo "skipped: $place cannot be made read-only here"
      exit 77
    fi
  done
  exec "$@"' bash "$@"
