// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Host side of the seam: the names of the live machine's PCI functions in sysfs.
#include "platform/linux/sysfs_names.h"

#include <cstdio>

#include "pci/bus_dev_fn.h"
#include "platform/machine_file/machine_text.h"

namespace {

constexpr size_t kMostDigits = 8;

// One hexadecimal field of 1 to kMostDigits digits, up to `end` (or the
// end of the name when `end` is 0); `name` moves past it and `end`.
bool TakeField(std::string_view& name, char end, uint32_t& value) {
    const size_t length = end == 0 ? name.size() : name.find(end);
    if (length == std::string_view::npos || length == 0 || length > kMostDigits ||
        !AllOf(name.substr(0, length), IsHexDigit)) {
        return false;
    }
    value = HexValue(name.substr(0, length));
    name.remove_prefix(end == 0 ? length : length + 1);
    return true;
}

SysfsName LeftOut(std::string why) {
    SysfsName judged;
    judged.why = std::move(why);
    return judged;
}

std::string OutOfRange(const char* part, uint32_t value, const char* range) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %x out of range (%s)", part, value, range);
    return text;
}

}  // namespace

SysfsName JudgeSysfsName(std::string_view name) {
    std::string_view rest = name;
    uint32_t domain = 0, bus = 0, device = 0, function = 0;
    if (!TakeField(rest, ':', domain) || !TakeField(rest, ':', bus) ||
        !TakeField(rest, '.', device) || !TakeField(rest, 0, function)) {
        return LeftOut("not the address of a PCI function (DDDD:BB:DD.F)");
    }
    if (bus > 0xFF) {
        return LeftOut(OutOfRange("bus", bus, "00-ff"));
    }
    if (device > 0x1F) {
        return LeftOut(OutOfRange("device", device, "00-1f"));
    }
    if (function > 7) {
        return LeftOut(OutOfRange("function", function, "0-7"));
    }
    // libpci opens the function's files under the name that Linux gives it.
    char canonical[32];
    std::snprintf(canonical, sizeof canonical, "%04x:%02x:%02x.%x", domain, bus, device,
                  function);
    if (name != canonical) {
        return LeftOut(std::string("not as Linux names a function (") + canonical + ")");
    }
    SysfsName judged;
    judged.verdict = domain == 0 ? SysfsName::kFunction : SysfsName::kOtherDomain;
    judged.address = MakeBusDevFn(static_cast<uint16_t>(bus), static_cast<uint16_t>(device),
                                  static_cast<uint16_t>(function));
    return judged;
}
