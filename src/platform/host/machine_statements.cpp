// Host side of the seam: the simulated PC's machine-file loader.
// The statements of a machine file: bios, dos, machine, routing and fail.
// Each is a keyword at column 1 and key=value words; lspci's dump reader
// ignores all of them.
#include <algorithm>
#include <string>

#include "platform/host/machine_parser.h"
#include "platform/host/machine_text.h"

namespace {

// yes/no, ok/fail: `result` is true for the first word.
bool ParseChoice(std::string_view value, std::string_view yes, std::string_view no, bool& result) {
    // Matching is exact, so "Yes" or an empty value is refused, and `result` then keeps what it
    // held.
    if (value == yes || value == no) {
        result = value == yes;
        return true;
    }
    return false;
}

// The BIOS's interface level, M.mm: one or two hexadecimal digits for M and
// two for mm, each read as the binary-coded decimal byte it stands for.
bool ParseBiosVersion(std::string_view value, uint8_t& major, uint8_t& minor) {
    const size_t dot = value.find('.');
    // Together with the dot at 1 or 2, the size test leaves exactly two characters behind it: 2.10
    // has its dot at 1 and a size of 4.
    if (dot == std::string_view::npos || dot < 1 || dot > 2 || value.size() != dot + 3) {
        return false;
    }
    const std::string_view majorDigits = value.substr(0, dot);
    const std::string_view minorDigits = value.substr(dot + 1);
    if (!AllOf(majorDigits, IsHexDigit) || !AllOf(minorDigits, IsHexDigit)) {
        return false;
    }
    // 2.10 comes out as 0x02 and 0x10, so the minor byte is 16 and not 10. The letters a-f pass
    // too: 2.1a gives 0x1a.
    major = static_cast<uint8_t>(HexValue(majorDigits));
    minor = static_cast<uint8_t>(HexValue(minorDigits));
    return true;
}

// The DOS version, M.mm in decimal: M 0-255, mm exactly two digits.
bool ParseDosVersion(std::string_view value, uint8_t& major, uint8_t& minor) {
    const size_t dot = value.find('.');
    if (dot == std::string_view::npos || dot == 0 || value.size() != dot + 3) {
        return false;
    }
    const std::string_view majorDigits = value.substr(0, dot);
    const std::string_view minorDigits = value.substr(dot + 1);
    uint64_t majorValue = 0;
    // ParseNumber also takes a 0x prefix, so the decimal test has to come first to refuse 0x5.00.
    // A major number too long for 64 bits comes back as UINT64_MAX and fails the 255 limit.
    if (!AllOf(majorDigits, IsDecimalDigit) || !AllOf(minorDigits, IsDecimalDigit) ||
        !ParseNumber(majorDigits, majorValue) || majorValue > 255) {
        return false;
    }
    major = static_cast<uint8_t>(majorValue);
    // Plain binary here, unlike the BIOS version: 6.22 stores 22. A single digit, as in 3.3, has
    // already been refused by the size test.
    minor = static_cast<uint8_t>((minorDigits[0] - '0') * 10 + (minorDigits[1] - '0'));
    return true;
}

// Sixteen bytes of two hexadecimal digits, comma-separated.
bool ParseRoutingEntry(std::string_view value, RoutingTableEntry& entry) {
    // Sixteen pairs and fifteen commas make 47 characters. With the size fixed, every pair that
    // HexByte reads below lies inside the value.
    if (value.size() != entry.size() * 3 - 1) {
        return false;
    }
    for (size_t i = 0; i < entry.size(); ++i) {
        const int byte = HexByte(&value[i * 3]);
        // No comma follows the last pair. The test on i + 1 comes first because for i = 15 the
        // index would be 47, one past the end.
        if (byte < 0 || (i + 1 < entry.size() && value[i * 3 + 2] != ',')) {
            return false;
        }
        entry[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

// BB:DD.F of domain 0000, in the ranges of a device header.
bool ParseFunctionAddress(std::string_view value, BusDevFn& address) {
    // The size is compared first, since the tests after it index up to character 6.
    if (value.size() != 7 || value[2] != ':' || value[5] != '.' ||
        !AllOf(value.substr(0, 2), IsHexDigit) || !AllOf(value.substr(3, 2), IsHexDigit) ||
        !IsHexDigit(value[6])) {
        return false;
    }
    const unsigned bus = HexValue(value.substr(0, 2));
    const unsigned device = HexValue(value.substr(3, 2));
    const unsigned function = HexValue(value.substr(6, 1));
    if (device > 0x1F || function > 7) {
        return false;
    }
    // Packed as DeviceHeader packs it, so that Finish can look the function up: 00:1f.3 gives 0x1f
    // << 3 | 3 = 0x00fb.
    address = static_cast<BusDevFn>(bus << 8 | device << 3 | function);
    return true;
}

}  // namespace

// Like Fail, the reporting helpers return false, so a caller can report and give up in one return
// statement.
bool MachineTextParser::BadValue(const Word& word) {
    return Fail("bad value '" + std::string(word.value) + "' for " + std::string(word.key));
}

bool MachineTextParser::OutOfRange(const Word& word, std::string_view range) {
    return Fail(std::string(word.key) + "=" + std::string(word.value) + " out of range (" +
                std::string(range) + ")");
}

// Text that is no number is a bad value; a number above `max` is out of range, and so is one that
// overflows, which ParseNumber turns into UINT64_MAX. With a limit of 255, "abc" gets the first
// message and 256 the second. `number` may have been overwritten even when the result is false.
bool MachineTextParser::Number(const Word& word, uint64_t max, std::string_view range,
                               uint64_t& number) {
    if (!ParseNumber(word.value, number)) {
        return BadValue(word);
    }
    if (number > max) {
        return OutOfRange(word, range);
    }
    return true;
}

bool MachineTextParser::FirstOfItsKind(bool& seen, std::string_view secondMessage) {
    if (seen) {
        return Fail(secondMessage);
    }
    // Set before the rest of the line is looked at, so a line that fails later still counts as the
    // first.
    seen = true;
    return true;
}

bool MachineTextParser::UnknownKey(std::string_view keyword, const Word& word) {
    return Fail("unknown key '" + std::string(word.key) + "' in a " + std::string(keyword) +
                " line");
}

// Line has stripped trailing blanks and dealt with indented lines, so the keyword is not empty.
// Only a space ends it: a tab after "bios" becomes part of the keyword, which is then unknown.
bool MachineTextParser::Statement(std::string_view line) {
    const size_t blank = line.find(' ');
    const std::string_view keyword = line.substr(0, blank);
    const std::string_view rest = blank == std::string_view::npos ? "" : line.substr(blank + 1);
    if (keyword == "machine") {
        // A statement closes the device section, so a data line after it is refused until the next
        // device header.
        EndSection();
        return MachineStatement(rest);
    }
    // Lines that merely resemble a header or data line end up here as well: 0:1f.3 has one bus
    // digit too few for DeviceAddressLength.
    if (keyword != "bios" && keyword != "dos" && keyword != "routing" && keyword != "fail") {
        return Fail("not a device header, data line, comment or statement");
    }
    EndSection();
    // The words are views into `line` and last no longer than this call; the handlers store only
    // the values parsed from them.
    std::vector<Word> words;
    if (!SplitWords(rest, words)) {
        return false;
    }
    if (keyword == "bios") {
        return BiosStatement(words);
    }
    if (keyword == "dos") {
        return DosStatement(words);
    }
    if (keyword == "routing") {
        return RoutingStatement(words);
    }
    // Only "fail" is left, as the test above let five keywords through and four have returned.
    return FailStatement(words);
}

bool MachineTextParser::SplitWords(std::string_view rest, std::vector<Word>& words) {
    size_t pos = 0;
    while (pos < rest.size()) {
        if (rest[pos] == ' ') {
            ++pos;
            continue;
        }
        // For the last word find gives npos, which min cuts back to the end of the text.
        const size_t end = std::min(rest.find(' ', pos), rest.size());
        const std::string_view word = rest.substr(pos, end - pos);
        // The first '=' divides the word, so a=b=c has the key a and the value b=c. An empty key
        // or value passes here and is left to the statement's own checks.
        const size_t equals = word.find('=');
        if (equals == std::string_view::npos) {
            return Fail(std::string("'").append(word).append("' is not a key=value word"));
        }
        const Word parsed{word.substr(0, equals), word.substr(equals + 1)};
        // Since duplicates stop here, the handlers can take the number of words as the number of
        // different keys.
        for (const Word& earlier : words) {
            if (earlier.key == parsed.key) {
                return Fail("key '" + std::string(parsed.key) + "' given twice");
            }
        }
        words.push_back(parsed);
        pos = end;
    }
    return true;
}

bool MachineTextParser::BiosStatement(const std::vector<Word>& words) {
    if (!FirstOfItsKind(seenBios_, "a second bios line")) {
        return false;
    }
    // Collected in a local and stored only once the whole line has passed, so a faulty bios line
    // leaves the model's answers alone. Keys that are not given keep the values of a fresh
    // BiosAnswers.
    BiosAnswers bios;
    for (const Word& word : words) {
        uint64_t number = 0;
        if (word.key == "present") {
            if (!ParseChoice(word.value, "yes", "no", bios.present)) {
                return BadValue(word);
            }
        } else if (word.key == "version") {
            if (!ParseBiosVersion(word.value, bios.majorVersion, bios.minorVersion)) {
                return BadValue(word);
            }
        } else if (word.key == "mechanism" || word.key == "lastbus" || word.key == "status") {
            if (!Number(word, 0xFF, "0-255", number)) {
                return false;
            }
            // Number has held the value to 0xFF, so the cast loses nothing.
            const uint8_t byte = static_cast<uint8_t>(number);
            if (word.key == "mechanism") {
                bios.mechanism = byte;
            } else if (word.key == "lastbus") {
                bios.lastBus = byte;
            } else {
                bios.status = byte;
            }
        } else if (word.key == "signature") {
            if (!Number(word, 0xFFFFFFFF, "0-0xffffffff", number)) {
                return false;
            }
            bios.signature = static_cast<uint32_t>(number);
        } else {
            return UnknownKey("bios", word);
        }
    }
    // Tested after the loop so that the order of the keys does not matter: version=2.10 present=no
    // is refused as well.
    if (!bios.present && words.size() > 1) {
        return Fail("present=no takes no other key");
    }
    model_.bios = bios;
    return true;
}

bool MachineTextParser::DosStatement(const std::vector<Word>& words) {
    if (!FirstOfItsKind(seenDos_, "a second dos line")) {
        return false;
    }
    // Unlike the bios line, this one writes straight into the model: if a later word fails, the
    // earlier ones have already taken effect.
    DosAnswers& dos = model_.dos;
    for (const Word& word : words) {
        bool valid = false;
        if (word.key == "version") {
            valid = ParseDosVersion(word.value, dos.majorVersion, dos.minorVersion);
        } else if (word.key == "dbcs") {
            valid = ParseChoice(word.value, "yes", "no", dos.dbcs);
        } else if (word.key == "memory") {
            valid = ParseChoice(word.value, "ok", "fail", dos.memoryOk);
        } else {
            return UnknownKey("dos", word);
        }
        if (!valid) {
            return BadValue(word);
        }
    }
    return true;
}

// Takes the text unsplit, because its one word has no '=' and SplitWords would refuse it.
bool MachineTextParser::MachineStatement(std::string_view rest) {
    if (!FirstOfItsKind(seenMachine_, "a second machine line")) {
        return false;
    }
    const size_t start = rest.find_first_not_of(' ');
    // Line has removed the blanks at the end, so only leading ones are skipped. Everything left is
    // compared as a whole, and a second word makes it fail.
    const std::string_view word = start == std::string_view::npos ? "" : rest.substr(start);
    if (word == "pc98") {
        model_.machine = MachineKind::Pc98;
    } else if (word == "pcat") {
        model_.machine = MachineKind::PcAt;
    } else {
        return Fail("a machine line takes one word: pc98 or pcat");
    }
    return true;
}

bool MachineTextParser::RoutingStatement(const std::vector<Word>& words) {
    // Without this test a bare "routing" would reach RoutingOptions and mark routing as supported.
    if (words.empty()) {
        return Fail("a routing line without keys");
    }
    // An entry= anywhere in the line is found first, so first=1 entry=... is reported as a
    // forbidden combination and not as an unknown key.
    for (const Word& word : words) {
        if (word.key != "entry") {
            continue;
        }
        if (words.size() > 1) {
            return Fail("routing entry= takes no other key");
        }
        RoutingTableEntry entry;
        if (!ParseRoutingEntry(word.value, entry)) {
            return BadValue(word);
        }
        // Entry lines may be repeated; each adds one entry, in file order. Only the line with the
        // other keys is limited to one.
        model_.routing.entries.push_back(entry);
        model_.routing.supported = true;
        return true;
    }
    return RoutingOptions(words);
}

bool MachineTextParser::RoutingOptions(const std::vector<Word>& words) {
    if (!FirstOfItsKind(seenRoutingOptions_,
                        "a second routing line with first, needed, second or filled")) {
        return false;
    }
    RoutingAnswers& routing = model_.routing;
    for (const Word& word : words) {
        uint64_t number = 0;
        if (word.key == "second") {
            if (!ParseChoice(word.value, "ok", "fail", routing.secondOk)) {
                return BadValue(word);
            }
            continue;
        }
        // The key is checked before its value, so an unknown key is reported as such whatever its
        // value looks like.
        if (word.key != "first" && word.key != "needed" && word.key != "filled") {
            return UnknownKey("routing", word);
        }
        const bool first = word.key == "first";
        if (!Number(word, first ? 0xFF : 0xFFFF, first ? "0-0xff" : "0-0xffff", number)) {
            return false;
        }
        if (first) {
            routing.first = static_cast<uint8_t>(number);
        } else if (word.key == "needed") {
            routing.needed = static_cast<uint16_t>(number);
        } else {
            routing.filled = static_cast<uint16_t>(number);
        }
    }
    // Reached only when every word was good; an entry= line sets the same flag.
    routing.supported = true;
    return true;
}

bool MachineTextParser::FailStatement(const std::vector<Word>& words) {
    // The zeros are placeholders that are also legal values (00:00.0, offset 0), so the two flags
    // have to record what was really given.
    PendingFail pending{lineNumber_, 0, 0};
    bool haveAt = false;
    bool haveOffset = false;
    for (const Word& word : words) {
        uint64_t number = 0;
        if (word.key == "at") {
            if (!ParseFunctionAddress(word.value, pending.address)) {
                return BadValue(word);
            }
            haveAt = true;
        } else if (word.key == "offset") {
            if (!Number(word, 0xFF, "0-0xff", number)) {
                return false;
            }
            pending.offset = static_cast<uint8_t>(number);
            haveOffset = true;
        } else {
            return UnknownKey("fail", word);
        }
    }
    // When both are missing, the message names at=.
    if (!haveAt || !haveOffset) {
        return Fail(haveAt ? "a fail line without offset=" : "a fail line without at=");
    }
    // Kept for Finish, because the device header that at= refers to may come later in the file.
    fails_.push_back(pending);
    return true;
}

// To be called after the last line has gone through Line, when all functions of the file are in
// the model. Those of other domains are not in it, so a fail line cannot name them.
bool MachineTextParser::Finish() {
    for (const PendingFail& pending : fails_) {
        ConfigSpace* space = model_.Find(pending.address);
        if (space == nullptr) {
            // Fail puts lineNumber_ in its message; this makes it point at the fail statement and
            // not at the end of the file.
            lineNumber_ = pending.line;
            return Fail("fail at= names a function that the file does not give");
        }
        // One bit stands for four bytes: offset 0x3d sets bit 15, which covers 0x3c-0x3f. An 8-bit
        // offset gives at most bit 63, so the shifted one must be 64 bits wide.
        space->failedDwords |= uint64_t{1} << (pending.offset >> 2);
    }
    return true;
}
