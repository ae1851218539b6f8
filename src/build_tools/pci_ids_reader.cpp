// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// pci.ids as its header describes it: a vendor line "vvvv  name", a device
// line "\tdddd  name" under it, a subsystem line "\t\tsvsv sdsd  name"
// under that, with lower-case hexadecimal IDs; comments begin with '#'.
#include "build_tools/pci_ids_reader.h"

namespace {

constexpr char kVersionPrefix[] = "#\tVersion: ";
constexpr size_t kVersionPrefixBytes = sizeof kVersionPrefix - 1;

// Reads exactly four digits, and upper-case ones fail. The length test comes first so that text[i]
// stays inside the string. Each digit shifts the earlier ones up four bits: "10de" gives 0x1,
// 0x10, 0x10d, 0x10de. On failure `value` may hold a partial result.
bool ParseHex(const std::string& text, size_t at, uint16_t& value) {
    if (text.size() < at + 4) {
        return false;
    }
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            return false;
        }
        value = static_cast<uint16_t>(value << 4 | digit);
    }
    return true;
}

// compare() throws if `at` lies past the end of the line, so callers first run ParseHex on the
// four characters before `at`. At exactly the end the result is false.
bool Follows(const std::string& line, size_t at, const char* text) {
    return line.compare(at, std::char_traits<char>::length(text), text) == 0;
}

// What one line adds; the text of what is wrong with it, else "".
class LineReader {
public:
    explicit LineReader(PciIdsList& list) : list_(list) {}

    const char* Take(const std::string& line, unsigned number) {
        // Two tabs are tested before one, because a subsystem line also starts with a single tab.
        if (line.rfind("\t\t", 0) == 0) {
            return Subsystem(line, number);
        }
        if (line[0] == '\t') {
            return Device(line, number);
        }
        return Vendor(line, number);
    }

private:
    const char* Subsystem(const std::string& line, unsigned number) {
        uint16_t subvendor = 0, subdevice = 0;
        if (device_ == nullptr || !ParseHex(line, 2, subvendor) || !Follows(line, 6, " ") ||
            !ParseHex(line, 7, subdevice) || !Follows(line, 11, "  ")) {
            return "not a subsystem line";
        }
        // The name starts at 13: two tabs, four digits, a space, four digits, two spaces.
        const PciIdsName name{line.substr(13), number};
        return device_->subsystems.emplace(std::make_pair(subvendor, subdevice), name).second
                   ? ""
                   : "a subsystem given twice";
    }

    const char* Device(const std::string& line, unsigned number) {
        uint16_t id = 0;
        if (vendor_ == nullptr || !ParseHex(line, 1, id) || !Follows(line, 5, "  ")) {
            return "not a device line";
        }
        const auto [at, added] = vendor_->devices.emplace(id, PciIdsDevice{{line.substr(7), number}, {}});
        // Map elements stay in place when others are inserted, so this pointer remains good for
        // the subsystem lines that follow.
        device_ = &at->second;
        return added ? "" : "a device given twice";
    }

    const char* Vendor(const std::string& line, unsigned number) {
        uint16_t id = 0;
        if (!ParseHex(line, 0, id) || !Follows(line, 4, "  ")) {
            return "not a vendor line";
        }
        const auto [at, added] = list_.vendors.emplace(id, PciIdsVendor{{line.substr(6), number}, {}});
        vendor_ = &at->second;
        // Without this reset, a subsystem line directly under a new vendor would join the previous
        // vendor's last device.
        device_ = nullptr;
        return added ? "" : "a vendor given twice";
    }

    PciIdsList& list_;
    PciIdsVendor* vendor_ = nullptr;
    PciIdsDevice* device_ = nullptr;
};

}  // namespace

// The list is emptied first; after a failure it keeps whatever was read before the bad line.
bool ReadPciIds(std::istream& in, const std::string& path, PciIdsList& list, std::string& problem) {
    list = PciIdsList{};
    LineReader reader(list);
    unsigned number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.rfind(kVersionPrefix, 0) == 0 && list.version.line == 0) {
            list.version = PciIdsName{line.substr(kVersionPrefixBytes), number};
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Must precede Take, which would reject the line as a bad vendor. The whole-file checks
        // below still run.
        if (line.rfind("C ", 0) == 0) {
            break;  // the device classes, which BUSROLL.IDS leaves out
        }
        const char* wrong = reader.Take(line, number);
        if (*wrong != '\0') {
            problem = path + ":" + std::to_string(number) + ": " + wrong;
            return false;
        }
    }
    // getline ends the loop on a read error as well as at end of file; bad() tells them apart.
    if (in.bad()) {
        problem = path + ": cannot be read";
        return false;
    }
    if (list.version.line == 0) {
        problem = path + ": no \"# Version:\" line";
        return false;
    }
    if (list.vendors.empty()) {
        problem = path + ": no vendor";
        return false;
    }
    return true;
}
