#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
# Installs with apt-get the Debian packages that the build (and, with
# "test", the test suite) needs and that are missing. Run as root.
set -euo pipefail

packages=(cmake g++ make binutils)
# libpci and pkg-config to find it, for busroll on the live machine.
packages+=(libpci-dev pkg-config)
# pci.ids: the names that the build makes BUSROLL.IDS from.
packages+=(pci.ids)
if [ "${1:-}" = "test" ]; then
  # GoogleTest for the unit tests, lspci as the machine-file peer, nasm and
  # QEMU with SeaBIOS for the DOS program, python3 for the QEMU runner.
  packages+=(libgtest-dev pciutils nasm qemu-system-x86 seabios python3)
  # Bochs with its own BIOS and VGA BIOS images, for the second PCI BIOS of
  # the DOS suite; its SDL2 display runs headless with the dummy video driver.
  packages+=(bochs bochs-sdl bochsbios vgabios)
  packages+=(dpkg-dev)  # release: dpkg-shlibdeps gives the .deb its Depends
  packages+=(zip)       # release: the DOS zip
  packages+=(mtools)    # release: the DOS floppy image, made without root
  packages+=(dosfstools)  # tests: fsck.fat -n of the boot floppy after a save
  packages+=(unzip)     # tests: reading the DOS zip back
  packages+=(lintian)   # tests: Debian's checks of the .deb
  packages+=(mandoc)    # tests: mandoc -T lint of the manual pages
  # The Linux guest suite: busybox-static for its initramfs; apt fetches the cloud kernel.
  packages+=(busybox-static apt)
  # clang with its sanitizer and libFuzzer runtimes for the sanitized tree
  # and the fuzz targets; GNU time for the hostile-input benchmark.
  packages+=(clang libclang-rt-14-dev time)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
