// Host side of the seam: the simulated PC's machine-file loader.
// Line kinds of a machine file: blank lines, comments, detail lines,
// device headers and data lines, as lspci prints them.
#include <cstring>
#include <string>

#include "platform/host/machine_parser.h"
#include "platform/host/machine_text.h"

namespace {

constexpr size_t kShortAddress = 7;   // BB:DD.F
constexpr size_t kDomainAddress = 12;  // DDDD:BB:DD.F
constexpr unsigned kConfigBytesKept = 0x100;  // what a PCI BIOS reaches
constexpr unsigned kLastDumpOffset = 0xFFF;

// Whether `text` starts with the shape of BB:DD.F (any hexadecimal digit
// for F, so that a bad function number is reported as such).
bool HasShortAddressShape(std::string_view text) {
    return text.size() >= kShortAddress && IsHexDigit(text[0]) && IsHexDigit(text[1]) &&
           text[2] == ':' && IsHexDigit(text[3]) && IsHexDigit(text[4]) && text[5] == '.' &&
           IsHexDigit(text[6]);
}

// Length of the device address that starts the line, or 0.
size_t DeviceAddressLength(std::string_view line) {
    if (HasShortAddressShape(line)) {
        return kShortAddress;
    }
    if (line.size() >= kDomainAddress && AllOf(line.substr(0, 4), IsHexDigit) && line[4] == ':' &&
        HasShortAddressShape(line.substr(5))) {
        return kDomainAddress;
    }
    return 0;
}

// An offset of two or three hexadecimal digits and a colon.
size_t DataOffsetLength(std::string_view line) {
    if (line.size() >= 3 && IsHexDigit(line[0]) && IsHexDigit(line[1])) {
        if (line[2] == ':') {
            return 2;
        }
        if (line.size() >= 4 && IsHexDigit(line[2]) && line[3] == ':') {
            return 3;
        }
    }
    return 0;
}

std::string Hex(unsigned value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<size_t>(i)] = kDigits[value & 15];
    }
    return text;
}

}  // namespace

MachineTextParser::MachineTextParser(std::string_view fileName, MachineModel& model)
    : fileName_(fileName), model_(model), otherDomainScratch_{} {}

bool MachineTextParser::Fail(std::string_view message) {
    error_ = fileName_ + ":" + std::to_string(lineNumber_) + ": " + std::string(message);
    return false;
}

bool MachineTextParser::Line(std::string_view raw) {
    ++lineNumber_;
    if (std::memchr(raw.data(), '\0', raw.size()) != nullptr) {
        return Fail("NUL byte in the line");
    }
    const std::string_view line = StripTrailingBlanks(raw);
    if (line.empty()) {
        EndSection();
        return true;
    }
    // Only spaces may stand before the '#' of a comment: a tab makes the
    // line a detail line.
    if (line[line.find_first_not_of(' ')] == '#') {
        return true;  // a comment keeps the section open
    }
    if (line[0] == ' ' || line[0] == '\t') {
        if (section_ != nullptr) {
            return true;  // a detail line of lspci -v
        }
        return Fail("indented line outside a device section");
    }
    if (DeviceAddressLength(raw) != 0) {
        return DeviceHeader(raw);
    }
    if (DataOffsetLength(line) != 0) {
        return DataLine(line);
    }
    return Statement(line);
}

bool MachineTextParser::RestOfLineIrrelevant(std::string_view start) {
    const size_t firstNonBlank = start.find_first_not_of(" \t");
    if (firstNonBlank == std::string_view::npos) {
        return false;  // blanks so far: a blank line or not
    }
    if (start[firstNonBlank] == '#' || firstNonBlank > 0) {
        return true;  // a comment, a detail line, or an error either way
    }
    const size_t addressLength = DeviceAddressLength(start);
    return addressLength != 0 && start.size() > addressLength;
}

bool MachineTextParser::DeviceHeader(std::string_view line) {
    const size_t length = DeviceAddressLength(line);
    if (line.size() == length || line[length] != ' ') {
        return Fail("no blank after the device address");
    }
    const std::string_view address = line.substr(length - kShortAddress, kShortAddress);
    const unsigned domain = length == kDomainAddress ? HexValue(line.substr(0, 4)) : 0;
    const unsigned bus = HexValue(address.substr(0, 2));
    const unsigned device = HexValue(address.substr(3, 2));
    const unsigned function = HexValue(address.substr(6, 1));
    if (device > 0x1F) {
        return Fail("device number " + std::string(address.substr(3, 2)) + " out of range (00-1f)");
    }
    if (function > 7) {
        return Fail("function number " + std::string(address.substr(6, 1)) + " out of range (0-7)");
    }
    const BusDevFn busDevFn = static_cast<BusDevFn>(bus << 8 | device << 3 | function);
    const auto givenTwice = [&] {
        return Fail("function " + std::string(line.substr(0, length)) + " given twice");
    };
    if (domain != 0) {
        if (!otherDomainFunctions_.insert(static_cast<uint64_t>(domain) << 16 | busDevFn).second) {
            return givenTwice();
        }
        ++model_.otherDomainFunctions;
        std::memset(otherDomainScratch_.given, 0, sizeof otherDomainScratch_.given);
        section_ = &otherDomainScratch_;
        return true;
    }
    if (model_.Find(busDevFn) != nullptr) {
        return givenTwice();
    }
    section_ = &model_.Add(busDevFn);
    return true;
}

bool MachineTextParser::DataLine(std::string_view line) {
    if (section_ == nullptr) {
        return Fail("data line outside a device section");
    }
    const size_t digits = DataOffsetLength(line);
    const unsigned offset = HexValue(line.substr(0, digits));
    uint8_t bytes[16];
    unsigned count = 0;
    for (size_t pos = digits + 1; pos < line.size(); pos += 3) {
        const int value = pos + 3 <= line.size() && line[pos] == ' ' ? HexByte(&line[pos + 1]) : -1;
        if (value < 0) {
            return Fail("malformed data line: each byte is a blank and two hexadecimal digits");
        }
        if (count < 16) {
            bytes[count] = static_cast<uint8_t>(value);
        }
        ++count;
    }
    if (count == 0) {
        return Fail("data line without bytes");
    }
    if (count > 16) {
        return Fail("more than sixteen bytes on a data line");
    }
    if (offset + count - 1 > kLastDumpOffset) {
        return Fail("data line runs past offset 0xfff");
    }
    return StoreBytes(offset, bytes, count);
}

bool MachineTextParser::StoreBytes(unsigned offset, const uint8_t* bytes, unsigned count) {
    // The common row of sixteen bytes at a multiple of 16: two bytes of the
    // given-bitmap at once.
    if (count == 16 && offset % 16 == 0 && offset < kConfigBytesKept &&
        section_->given[offset / 8] == 0 && section_->given[offset / 8 + 1] == 0) {
        std::memcpy(section_->bytes + offset, bytes, 16);
        section_->given[offset / 8] = 0xFF;
        section_->given[offset / 8 + 1] = 0xFF;
        return true;
    }
    for (unsigned i = 0; i < count && offset + i < kConfigBytesKept; ++i) {
        if (section_->IsGiven(offset + i)) {
            return Fail("byte at offset 0x" + Hex(offset + i, 2) + " given twice");
        }
        section_->Give(offset + i, bytes[i]);
    }
    return true;
}
