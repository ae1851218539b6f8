// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The first step of making BUSROLL.IDS: the vendors, devices and
// subsystems of a pci.ids (up to its device classes, the "C " lines) and
// its version, each name with the number of the line it came from.
#pragma once
#include <stdint.h>

#include <istream>
#include <map>
#include <string>
#include <utility>

// A name as pci.ids writes it (UTF-8, unchecked) and its line number.
struct PciIdsName {
    std::string text;
    unsigned line = 0;
};

struct PciIdsDevice {
    PciIdsName name;
    std::map<std::pair<uint16_t, uint16_t>, PciIdsName> subsystems;  // by subvendor, subdevice
};

struct PciIdsVendor {
    PciIdsName name;
    std::map<uint16_t, PciIdsDevice> devices;
};

struct PciIdsList {
    PciIdsName version;  // the text after "#\tVersion: "
    std::map<uint16_t, PciIdsVendor> vendors;
};

// Reads `in`, the pci.ids named `path`; false with `problem` set to
// "PATH:LINE: what is wrong" (or "PATH: ..." for the whole file).
bool ReadPciIds(std::istream& in, const std::string& path, PciIdsList& list, std::string& problem);
