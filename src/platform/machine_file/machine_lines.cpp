// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Line kinds of a machine file: blank lines, comments, detail lines,
// device headers and data lines, as lspci prints them. A line's first bytes
// decide its kind; past them only a NUL or CR byte, and for a data line
// anything but blanks, still counts.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/machine_file/machine_parser.h"
#include "platform/machine_file/machine_text.h"

namespace {

constexpr unsigned kConfigBytesKept = 0x100;  // what a PCI BIOS reaches
constexpr unsigned kLastDumpOffset = 0xFFF;
constexpr unsigned kBytesPerDataLine = 16;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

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

const char* FindTextByte(std::string_view bytes) {
    for (const char& c : bytes) {
        if (!IsBlankOrTab(c)) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

MachineTextParser::MachineTextParser(std::string_view fileName, MachineModel& model)
    : fileName_(fileName), model_(model), otherDomainScratch_{} {}

bool MachineTextParser::Fail(std::string_view message) {
    error_ = fileName_ + ":" + std::to_string(lineNumber_) + ": " + std::string(message);
    return false;
}

void MachineTextParser::BeginLine() {
    ++lineNumber_;
    kind_ = Kind::Fresh;
    headSize_ = 0;
    nul_ = false;
    carriageReturn_ = false;
    lineFailed_ = false;
    tabBeforeText_ = false;
    firstText_ = 0;
    textAfterHead_ = false;
    keyword_ = Keyword::None;
    wordsTaken_ = 0;
    inWord_ = false;
    tabbedWord_ = false;
}

void MachineTextParser::LinePiece(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (nul_) {
        return;  // the line's fault is known, whatever follows
    }
    nul_ = std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
    carriageReturn_ = carriageReturn_ || std::memchr(bytes.data(), '\r', bytes.size()) != nullptr;
    if (!nul_) {
        Consume(bytes);
    }
}

void MachineTextParser::Consume(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (kind_ == Kind::Fresh) {
        if (IsBlankOrTab(bytes[0])) {
            kind_ = Kind::Indented;
        } else {
            kind_ = bytes[0] == '#' ? Kind::Comment : Kind::Head;
        }
    }
    switch (kind_) {
    case Kind::Head:
        FillHead(bytes);
        break;
    case Kind::Indented:
        if (firstText_ == 0) {
            const char* text = FindTextByte(bytes);
            const size_t blanks = text == nullptr ? bytes.size() : size_t(text - bytes.data());
            tabBeforeText_ = tabBeforeText_ || std::memchr(bytes.data(), '\t', blanks) != nullptr;
            firstText_ = text == nullptr ? 0 : *text;
        }
        break;
    case Kind::Data:
        textAfterHead_ = textAfterHead_ || FindTextByte(bytes) != nullptr;
        break;
    case Kind::Statement:
        StatementBytes(bytes);
        break;
    default:
        break;  // the rest of a comment, detail line or header is any text
    }
}

void MachineTextParser::FillHead(std::string_view bytes) {
    const size_t taken = std::min(bytes.size(), kHeadBytes - headSize_);
    std::memcpy(head_ + headSize_, bytes.data(), taken);
    headSize_ += taken;
    if (headSize_ < kHeadBytes) {
        return;
    }
    DecideKind();
    Consume(bytes.substr(taken));
}

// The kind of a line that begins with a byte other than a blank, a tab or
// '#', from its head (the whole line when it is short).
void MachineTextParser::DecideKind() {
    const std::string_view head(head_, headSize_);
    DeviceAddress address;
    if (lineNumber_ == 1 && head.substr(0, 3) == kByteOrderMark) {
        kind_ = Kind::ByteOrderMark;
    } else if (ScanDeviceAddress(head, address)) {
        kind_ = Kind::Header;
    } else if (DataOffsetLength(StripTrailingBlanks(head)) != 0) {
        kind_ = Kind::Data;
    } else {
        kind_ = Kind::Statement;
        StatementBytes(head);
    }
}

bool MachineTextParser::EndLine(bool endOfText) {
    if (kind_ == Kind::Head) {
        DecideKind();
    }
    const std::string_view head(head_, headSize_);
    bool ok = !lineFailed_;
    switch (kind_) {
    case Kind::Fresh:
        EndSection();  // an empty line
        break;
    case Kind::Indented:
    case Kind::Comment:
        ok = BlankOrCommentOrDetail();
        break;
    case Kind::Header:
        ok = DeviceHeader(head);
        break;
    case Kind::Data: {
        // Past the head only whether more text follows counts: such a line
        // has failed by its 17th byte.
        char line[kHeadBytes + 1];
        std::memcpy(line, head_, headSize_);
        line[headSize_] = 'x';
        ok = DataLine(StripTrailingBlanks(std::string_view(line, headSize_ + textAfterHead_)));
        break;
    }
    case Kind::Statement:
        ok = ok && StatementEnd();
        break;
    case Kind::Head:
        break;  // decided above
    case Kind::ByteOrderMark:
        ok = Fail("the file begins with a UTF-8 byte-order mark (bytes EF BB BF); "
                  "a machine file is plain ASCII text, without one");
        break;
    }
    return Judge(ok, endOfText);
}

bool MachineTextParser::Judge(bool ok, bool endOfText) {
    if (nul_) {
        return Fail("NUL byte in the line");
    }
    if (!carriageReturn_) {
        return ok;
    }
    if (!ok) {
        error_ += " (the line holds a CR without an LF after it: lines end in LF or CR LF)";
        return false;
    }
    if (endOfText && lineNumber_ == 1) {
        // The whole text one line, with CRs in it: a file with CR line ends.
        return Fail("the lines end in CR alone; a machine file's lines end in LF or CR LF");
    }
    return true;
}

bool MachineTextParser::BlankOrCommentOrDetail() {
    if (kind_ == Kind::Comment) {
        return true;  // a comment keeps the section open
    }
    if (firstText_ == 0) {
        EndSection();  // only blanks and tabs: a blank line
        return true;
    }
    // Only spaces may stand before the '#' of a comment: a tab makes the
    // line a detail line.
    if (firstText_ == '#' && !tabBeforeText_) {
        return true;
    }
    if (section_ != nullptr) {
        return true;  // a detail line of lspci -v
    }
    return Fail("indented line outside a device section");
}

bool MachineTextParser::DeviceHeader(std::string_view line) {
    DeviceAddress address;
    ScanDeviceAddress(line, address);
    const std::string_view text = line.substr(0, address.length);
    if (line.size() == address.length || line[address.length] != ' ') {
        return Fail("no blank after the device address");
    }
    if (!DeviceInRange(address)) {
        return Fail("device number " + std::string(text.substr(text.size() - 4, 2)) +
                    " out of range (00-1f)");
    }
    if (!FunctionInRange(address)) {
        return Fail("function number " + std::string(text.substr(text.size() - 1)) +
                    " out of range (0-7)");
    }
    if (address.domain != 0) {
        // Left out of the machine and only counted: each header counts once,
        // and a repeat is not looked for, since that would mean keeping every
        // address of every domain.
        ++model_.otherDomainFunctions;
        std::memset(otherDomainScratch_.given, 0, sizeof otherDomainScratch_.given);
        otherDomainExtended_.reset();
        section_ = &otherDomainScratch_;
        return true;
    }
    const BusDevFn busDevFn = BusDevFnOf(address);
    if (model_.Find(busDevFn) != nullptr) {
        return Fail("function " + std::string(text) + " given twice");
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
    uint8_t bytes[kBytesPerDataLine];
    unsigned count = 0;
    for (size_t pos = digits + 1; pos < line.size(); pos += 3) {
        const int value = pos + 3 <= line.size() && line[pos] == ' ' ? HexByte(&line[pos + 1]) : -1;
        if (value < 0) {
            return Fail("malformed data line: each byte is a blank and two hexadecimal digits");
        }
        if (count == kBytesPerDataLine) {
            return Fail("more than sixteen bytes on a data line");
        }
        bytes[count++] = static_cast<uint8_t>(value);
    }
    if (count == 0) {
        return Fail("data line without bytes");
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
    // The same for a row of the extended space, which a dump of 4096 bytes
    // a function holds 240 of.
    if (count == 16 && offset % 16 == 0 && offset >= kConfigBytesKept &&
        section_ != &otherDomainScratch_ && model_.GiveExtendedRow(*section_, offset, bytes)) {
        return true;
    }
    for (unsigned i = 0; i < count; ++i) {
        const unsigned at = offset + i;
        if (at >= kConfigBytesKept) {
            if (!StoreExtendedByte(at, bytes[i])) {
                return false;
            }
            continue;
        }
        if (section_->IsGiven(at)) {
            return Fail("byte at offset 0x" + Hex(at, 2) + " given twice");
        }
        section_->Give(at, bytes[i]);
    }
    return true;
}

// A byte of the extended configuration space (100h-FFFh). Those of a
// function of another domain are only checked, in a bit map of their own.
bool MachineTextParser::StoreExtendedByte(unsigned offset, uint8_t value) {
    const bool otherDomain = section_ == &otherDomainScratch_;
    if (otherDomain ? otherDomainExtended_.test(offset) : model_.ExtendedIsGiven(*section_, offset)) {
        return Fail("byte at offset 0x" + Hex(offset, 3) + " given twice");
    }
    if (otherDomain) {
        otherDomainExtended_.set(offset);
    } else {
        model_.GiveExtended(*section_, offset, value);
    }
    return true;
}
