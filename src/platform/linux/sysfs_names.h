// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Host side of the seam: the names of the live machine's PCI functions in sysfs.
// Linux names each function's directory under /sys/bus/pci/devices
// DDDD:BB:DD.F (domain, bus, device and function in lowercase hexadecimal,
// "%04x:%02x:%02x.%x"). libpci takes any name apart with sscanf and keeps
// the bus as a byte, so 0000:100:00.0 would read as 00:00.0 and a device
// of 20h would count as the next bus: names are judged here instead.
#pragma once
#include <stdint.h>

#include <string>
#include <string_view>

#include "pci/config_header.h"

struct SysfsName {
    enum Verdict {
        kFunction,     // a function of domain 0000 at `address`
        kOtherDomain,  // a function of another PCI domain
        kLeftOut,      // no function this program can list: `why` says so
    };
    Verdict verdict = kLeftOut;
    BusDevFn address = 0;
    std::string why;
};

// The verdict on one directory name.
SysfsName JudgeSysfsName(std::string_view name);
