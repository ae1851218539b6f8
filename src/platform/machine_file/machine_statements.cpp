// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The statements of a machine file: bios, dos, machine, routing, fail and
// mcfg.
// Each is a keyword at column 1 and key=value words; lspci's dump reader
// ignores all of them. Words are judged one by one as they come, each kept
// to a bounded size, so that a line of any length costs the same memory and
// each word a fixed time.
#include <iterator>
#include <string>

#include "platform/machine_file/machine_parser.h"
#include "platform/machine_file/machine_text.h"

namespace {

// yes/no, ok/fail: `result` is true for the first word.
bool ParseChoice(std::string_view value, std::string_view yes, std::string_view no, bool& result) {
    // On any other word `result` keeps its old value and the caller reports the fault.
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
    // The size test asks for exactly two characters after the dot: "2.10" has its dot at 1 and
    // size 4, and gives major 02h and minor 10h; "2.1" is refused.
    if (dot == std::string_view::npos || dot < 1 || dot > 2 || value.size() != dot + 3) {
        return false;
    }
    const std::string_view majorDigits = value.substr(0, dot);
    const std::string_view minorDigits = value.substr(dot + 1);
    if (!AllOf(majorDigits, IsHexDigit) || !AllOf(minorDigits, IsHexDigit)) {
        return false;
    }
    major = static_cast<uint8_t>(HexValue(majorDigits));
    minor = static_cast<uint8_t>(HexValue(minorDigits));
    return true;
}

// The DOS version, M.mm in decimal, as get-true-version leaves it in BL and
// BH: M 0-255, mm 0-255 with two digits at least (7.05 is BH = 5; 7.100 is
// BH = 100, which no DOS is known to give but BH holds, so a capture keeps it).
bool ParseDosVersion(std::string_view value, uint8_t& major, uint8_t& minor) {
    const size_t dot = value.find('.');
    // The two digits after the dot are a minimum here: "7.5" has size 3, below 1 + 3, and is
    // refused, while "7.100" passes on to the range checks.
    if (dot == std::string_view::npos || dot == 0 || value.size() < dot + 3) {
        return false;
    }
    const std::string_view majorDigits = value.substr(0, dot);
    const std::string_view minorDigits = value.substr(dot + 1);
    uint64_t majorValue = 0;
    uint64_t minorValue = 0;
    // The digit tests come first because ParseNumber alone would also take "0x10" as hexadecimal.
    // A run of digits too long for 64 bits comes back as UINT64_MAX and so fails the check against
    // 255.
    if (!AllOf(majorDigits, IsDecimalDigit) || !AllOf(minorDigits, IsDecimalDigit) ||
        !ParseNumber(majorDigits, majorValue) || majorValue > 255 ||
        !ParseNumber(minorDigits, minorValue) || minorValue > 255) {
        return false;
    }
    major = static_cast<uint8_t>(majorValue);
    minor = static_cast<uint8_t>(minorValue);
    return true;
}

// Sixteen bytes of two hexadecimal digits, comma-separated.
bool ParseRoutingEntry(std::string_view value, RoutingTableEntry& entry) {
    // For sixteen bytes this is 47 characters: 32 digits and 15 commas. The exact length also
    // keeps every index of the loop inside the value; the last byte is read at 45 and 46.
    if (value.size() != entry.size() * 3 - 1) {
        return false;
    }
    for (size_t i = 0; i < entry.size(); ++i) {
        const int byte = HexByte(&value[i * 3]);
        // The last byte has no comma after it, so the test for one stops at the byte before.
        if (byte < 0 || (i + 1 < entry.size() && value[i * 3 + 2] != ',')) {
            return false;
        }
        entry[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

// BB:DD.F of domain 0000, in the ranges of a device header.
bool ParseFunctionAddress(std::string_view value, BusDevFn& address) {
    DeviceAddress parts;
    // ScanDeviceAddress accepts an address with more text behind it, so the exact length of 7 is
    // what refuses trailing text, and the longer form with a domain as well.
    if (value.size() != kShortAddressLength || !ScanDeviceAddress(value, parts) ||
        !DeviceInRange(parts) || !FunctionInRange(parts)) {
        return false;
    }
    address = BusDevFnOf(parts);
    return true;
}

// The keys of each statement, in the order of their bits in keysGiven_.
constexpr std::string_view kBiosKeys[] = {"present", "version",   "mechanism",
                                          "lastbus", "signature", "status"};
constexpr std::string_view kDosKeys[] = {"version", "dbcs", "memory"};
constexpr std::string_view kRoutingKeys[] = {"entry", "first", "needed", "second", "filled"};
constexpr std::string_view kFailKeys[] = {"at", "offset"};
constexpr std::string_view kMcfgKeys[] = {"present", "base", "start", "end"};
// Each enumerator is the index of its key in the table above, and so the number of its bit in
// keysGiven_. Change a table and its enum together, or a word's value goes to the wrong field.
enum BiosKey { kPresent, kBiosVersion, kMechanism, kLastBus, kSignature, kStatus };
enum DosKey { kDosVersion, kDbcs, kMemory };
enum RoutingKey { kEntry, kFirst, kNeeded, kSecond, kFilled };
enum FailKey { kAt, kOffset };
enum McfgKey { kMcfgPresent, kBase, kStart, kEnd };

// The ECAM window's base: 1 MB aligned, its first bus below 4 GB.
constexpr uint64_t kWindowAlignment = 0x100000;
// The last multiple of 1 MB below 4 GB, so a base that passes this limit fits in 32 bits.
constexpr uint64_t kHighestWindowBase = 0xFFF00000;

// A 16-bit buffer size reaches 4096 entries at most: later ones are
// checked but not kept, as no call can return them.
constexpr size_t kRoutingEntriesKept = 0x10000 / sizeof(RoutingTableEntry);

// No index of a key table can reach this value, so it can stand for "not found".
constexpr size_t kNoKey = ~size_t{0};

size_t KeyPlace(std::string_view key, const std::string_view* keys, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (keys[i] == key) {
            return i;
        }
    }
    return kNoKey;
}

}  // namespace

// Without a kept '=' the whole kept text counts as the key, which lets the messages for unknown
// keys show it.
std::string_view MachineTextParser::Word::Key() const {
    return equals == std::string_view::npos ? Text() : Text().substr(0, equals);
}

// The split is at the first '=', so any later one belongs to the value. A word without '=' gives
// an empty value.
std::string_view MachineTextParser::Word::Value() const {
    return equals == std::string_view::npos ? std::string_view() : Text().substr(equals + 1);
}

// Words are blank-separated; a tab separates nothing. Tabs at the end of a
// word belong to it only when another word follows: trailing tabs of the
// line are no part of it.
void MachineTextParser::StatementBytes(std::string_view bytes) {
    for (const char c : bytes) {
        // Tested before each byte, since any byte may complete a word and find a fault. The rest
        // of the line is then skipped, so no later word can replace the first fault.
        if (lineFailed_) {
            return;
        }
        WordByte(c);
    }
}

void MachineTextParser::WordByte(char c) {
    if (c == ' ') {
        // Only the first blank after a word ends it; further blanks in the run do nothing.
        if (inWord_) {
            EndWord();
        }
        return;
    }
    // The previous word ended in tabs, and its fate is still open. In "present=yes", tab, blank,
    // "version=2.10", the 'v' makes the tab part of the first value, which is then refused; with
    // nothing but blanks and tabs up to the line's end, the value is a plain "yes".
    if (tabbedWord_) {
        if (c == '\t') {
            return;  // decided with the first byte of the next word
        }
        if (!ConfirmTabbedWord()) {
            return;
        }
    }
    // word_ is reused for each word, and its old bytes stay in place: only `size` tells which are
    // valid. The two dropped flags start true because they speak of every dropped byte, and none
    // has been dropped yet.
    if (!inWord_) {
        inWord_ = true;
        word_.size = 0;
        word_.cut = false;
        word_.equals = std::string_view::npos;
        word_.equalsInCut = false;
        word_.droppedDecimal = true;
        word_.droppedHex = true;
        word_.tabs = 0;
        word_.zeroRunOpen = false;
        word_.sawX = false;
        word_.zeroRun = 0;
    }
    // Tabs are only counted until another byte follows them, so a long run of them takes no room
    // in the word.
    if (c == '\t') {
        ++word_.tabs;
        return;
    }
    // A further byte came in the same word, so the tabs before it lie inside the word and are kept
    // ahead of it.
    for (; word_.tabs > 0; --word_.tabs) {
        KeepWordByte('\t');
    }
    KeepWordByte(c);
}

void MachineTextParser::KeepWordByte(char c) {
    Word& word = word_;
    // The run opens right after the first '='. For "first=0x0005" the first '0' is kept and
    // counted, the 'x' restarts the count so that the zeros after the prefix have their own
    // allowance, and the '5' closes the run. With the longest key, as in "signature=0x", 64 zeros
    // end at byte 76, which leaves 84 for the digits that count.
    if (word.zeroRunOpen) {
        // Leading zeros change no number: past kZeroRun they are not kept.
        const std::string_view value = word.Value();
        if (c == '0') {
            if (word.zeroRun >= kZeroRun) {
                return;
            }
            ++word.zeroRun;
        } else if (c == 'x' && !word.sawX && value == "0") {
            word.sawX = true;
            word.zeroRun = 0;
        } else {
            word.zeroRunOpen = false;
        }
    }
    if (word.size < kWordBytes) {
        word.bytes[word.size++] = c;
        if (c == '=' && word.equals == std::string_view::npos) {
            word.equals = word.size - 1;
            word.zeroRunOpen = true;
        }
        return;
    }
    // The word is full: the byte is lost, but the flags keep what the verdict still needs.
    // equalsInCut tells an overlong key from a word with no '=' at all, and the digit flags tell a
    // number that is too large from a value that is no number.
    word.cut = true;
    word.equalsInCut = word.equalsInCut || (c == '=' && word.equals == std::string_view::npos);
    word.droppedDecimal = word.droppedDecimal && IsDecimalDigit(c);
    word.droppedHex = word.droppedHex && IsHexDigit(c);
}

void MachineTextParser::EndWord() {
    inWord_ = false;
    if (word_.tabs > 0) {
        tabbedWord_ = true;  // decided by what follows
        return;
    }
    // The result can be ignored here, because TakeWord also records a fault in lineFailed_, which
    // StatementBytes tests before the next byte.
    TakeWord(word_);
}

bool MachineTextParser::ConfirmTabbedWord() {
    // Cleared first, as the word is settled now whatever the verdict. inWord_ is already false, so
    // on success WordByte goes on to start a new word with the byte at hand.
    tabbedWord_ = false;
    for (; word_.tabs > 0; --word_.tabs) {
        KeepWordByte('\t');
    }
    return TakeWord(word_);
}

bool MachineTextParser::TakeWord(Word& word) {
    // StatementEnd sets the count of tabs to zero, so a last word made of nothing but tabs arrives
    // empty. It is not counted in wordsTaken_.
    if (word.size == 0 && !word.cut) {
        return true;  // only trailing tabs
    }
    // The count rises before the word is judged: the keyword sees wordsTaken_ at 1 and the first
    // word after it sees 2. MachineWord and RoutingWord rely on this.
    const bool ok = wordsTaken_++ == 0 ? KeywordWord(word) : KeyValueWord(word);
    lineFailed_ = !ok;
    return ok;
}

bool MachineTextParser::KeywordWord(const Word& word) {
    // A cut word is longer than any keyword; the empty text matches none of them.
    const std::string_view text = word.cut ? std::string_view() : word.Text();
    keysGiven_ = 0;
    if (text == "bios") {
        keyword_ = Keyword::Bios;
        // The answers are collected in bios_ and reach the model only in StatementEnd, once the
        // whole line has passed. mcfg works the same way, while dos and the routing options write
        // to the model word by word.
        bios_ = BiosAnswers();
    } else if (text == "dos") {
        keyword_ = Keyword::Dos;
    } else if (text == "machine") {
        keyword_ = Keyword::Machine;
    } else if (text == "routing") {
        keyword_ = Keyword::Routing;
        routingEntry_ = false;
    } else if (text == "fail") {
        keyword_ = Keyword::Fail;
        haveAt_ = false;
        haveOffset_ = false;
    } else if (text == "mcfg") {
        keyword_ = Keyword::Mcfg;
        mcfg_ = McfgAnswers();
    } else {
        return Fail("not a device header, data line, comment or statement");
    }
    // A statement closes the section of the device before it, so section_ no longer points at that
    // function.
    EndSection();
    switch (keyword_) {
    case Keyword::Bios:
        return FirstOfItsKind(seenBios_, "a second bios line");
    case Keyword::Dos:
        return FirstOfItsKind(seenDos_, "a second dos line");
    case Keyword::Machine:
        return FirstOfItsKind(seenMachine_, "a second machine line");
    case Keyword::Mcfg:
        return FirstOfItsKind(seenMcfg_, "a second mcfg line");
    // routing and fail lines may come many times. RoutingWord itself limits the routing line that
    // holds options to one.
    default:
        return true;
    }
}

// Checks and takes a key=value word of the statement: each word is judged
// as it comes, against the few keys of its keyword.
bool MachineTextParser::KeyValueWord(const Word& word) {
    // The one word of a machine line has no '=', so it must branch off before the test for
    // key=value.
    if (keyword_ == Keyword::Machine) {
        return MachineWord(word);
    }
    if (word.equals == std::string_view::npos && !word.equalsInCut) {
        return Fail(QuotedText(word.Text(), word.cut) + " is not a key=value word");
    }
    // When the '=' was not kept, the kept bytes are only the start of the key, so they are not
    // looked up.
    const std::string_view key = word.KeyCut() ? std::string_view() : word.Key();
    const std::string_view* keys = nullptr;
    size_t count = 0;
    std::string_view name;
    switch (keyword_) {
    case Keyword::Bios:
        keys = kBiosKeys, count = std::size(kBiosKeys), name = "bios";
        break;
    case Keyword::Dos:
        keys = kDosKeys, count = std::size(kDosKeys), name = "dos";
        break;
    case Keyword::Routing:
        keys = kRoutingKeys, count = std::size(kRoutingKeys), name = "routing";
        break;
    case Keyword::Mcfg:
        keys = kMcfgKeys, count = std::size(kMcfgKeys), name = "mcfg";
        break;
    default:
        keys = kFailKeys, count = std::size(kFailKeys), name = "fail";
        break;
    }
    const size_t place = word.KeyCut() ? kNoKey : KeyPlace(key, keys, count);
    if (place == kNoKey) {
        return Fail("unknown key " + QuotedText(word.Key(), word.KeyCut()) + " in a " +
                    std::string(name) + " line");
    }
    // The bit number is the key's place in its table: "lastbus" is at 3 and uses bit value 8.
    // KeywordWord clears the bits, so the same key may come again on another line.
    if (keysGiven_ & (1u << place)) {
        return Fail("key " + QuotedText(key) + " given twice");
    }
    keysGiven_ |= 1u << place;
    switch (keyword_) {
    case Keyword::Bios:
        return BiosWord(word);
    case Keyword::Dos:
        return DosWord(word);
    case Keyword::Routing:
        return RoutingWord(word);
    case Keyword::Mcfg:
        return McfgWord(word);
    default:
        return FailWord(word);
    }
}

// Callers put this to the right of ||, so it runs only when the parse before it has failed.
bool MachineTextParser::BadValue(const Word& word) {
    return Fail("bad value " + QuotedText(word.Value(), word.ValueCut()) + " for " +
                std::string(word.Key()));
}

bool MachineTextParser::OutOfRange(const Word& word, std::string_view range) {
    return Fail(std::string(word.Key()) + "=" + ShownText(word.Value(), word.ValueCut()) +
                " out of range (" + std::string(range) + ")");
}

bool MachineTextParser::Number(const Word& word, uint64_t max, std::string_view range,
                               uint64_t& number) {
    const std::string_view value = word.Value();
    // A cut value is still a number if all the dropped bytes are digits of its base. "lastbus="
    // and 300 nines keeps 152 of them, and the rest are decimal, so the message is "out of range";
    // with a letter among the dropped bytes it is "bad value".
    if (word.ValueCut() && !(value.substr(0, 2) == "0x" ? word.droppedHex : word.droppedDecimal)) {
        return BadValue(word);
    }
    if (!ParseNumber(value, number)) {
        return BadValue(word);
    }
    // Excess leading zeros are dropped without marking the word as cut, so a number that was cut
    // has more significant digits than any limit here allows.
    if (number > max || word.ValueCut()) {
        return OutOfRange(word, range);
    }
    return true;
}

bool MachineTextParser::FirstOfItsKind(bool& seen, std::string_view secondMessage) {
    if (seen) {
        return Fail(secondMessage);
    }
    seen = true;
    return true;
}

bool MachineTextParser::BiosWord(const Word& word) {
    const std::string_view value = word.Value();
    const bool whole = !word.ValueCut();
    uint8_t lastBus = 0;
    // KeyValueWord has already refused unknown keys, so the default case can only be the last key,
    // status. The other statements use their default cases in the same way.
    switch (KeyPlace(word.Key(), kBiosKeys, std::size(kBiosKeys))) {
    case kPresent:
        return (whole && ParseChoice(value, "yes", "no", bios_.present)) || BadValue(word);
    case kBiosVersion:
        return (whole && ParseBiosVersion(value, bios_.majorVersion, bios_.minorVersion)) ||
               BadValue(word);
    case kMechanism:
        return NumberInto(word, 0xFF, "0-255", bios_.mechanism);
    case kLastBus:
        if (!NumberInto(word, 0xFF, "0-255", lastBus)) {
            return false;
        }
        bios_.lastBus = lastBus;
        return true;
    case kSignature:
        return NumberInto(word, 0xFFFFFFFF, "0-0xffffffff", bios_.signature);
    default:
        return NumberInto(word, 0xFF, "0-255", bios_.status);
    }
}

bool MachineTextParser::DosWord(const Word& word) {
    const std::string_view value = word.Value();
    // Written in place: a key that the line does not give leaves the model's value as it was, and
    // StatementEnd has nothing to copy for dos.
    DosAnswers& dos = model_.dos;
    bool valid = false;
    switch (KeyPlace(word.Key(), kDosKeys, std::size(kDosKeys))) {
    case kDosVersion:
        valid = ParseDosVersion(value, dos.majorVersion, dos.minorVersion);
        break;
    case kDbcs:
        valid = ParseChoice(value, "yes", "no", dos.dbcs);
        break;
    default:
        valid = ParseChoice(value, "ok", "fail", dos.memoryOk);
        break;
    }
    return (valid && !word.ValueCut()) || BadValue(word);
}

bool MachineTextParser::MachineWord(const Word& word) {
    const std::string_view text = word.cut ? std::string_view() : word.Text();
    // The keyword is word 1 and the machine's name word 2, so a count above 2 means a surplus
    // word, even if it is a valid name.
    if (wordsTaken_ > 2 || (text != "pc98" && text != "pcat")) {
        return Fail("a machine line takes one word: pc98 or pcat");
    }
    model_.machine = text == "pc98" ? MachineKind::Pc98 : MachineKind::PcAt;
    return true;
}

bool MachineTextParser::RoutingWord(const Word& word) {
    const size_t key = KeyPlace(word.Key(), kRoutingKeys, std::size(kRoutingKeys));
    const bool firstWord = wordsTaken_ == 2;
    // This catches both orders: entry= after another key, and any key after entry=. Only an entry=
    // directly behind the keyword gets past the test below.
    if (key == kEntry || routingEntry_) {
        if (!firstWord) {
            return Fail("routing entry= takes no other key");
        }
        routingEntry_ = true;
        return (!word.ValueCut() && ParseRoutingEntry(word.Value(), entry_)) || BadValue(word);
    }
    // Asked only for the first key of the line; asked again for the second, it would take the same
    // line for a second one.
    if (firstWord && !FirstOfItsKind(seenRoutingOptions_,
                                     "a second routing line with first, needed, second or filled")) {
        return false;
    }
    RoutingAnswers& routing = model_.routing;
    uint16_t size = 0;
    switch (key) {
    case kSecond:
        return (!word.ValueCut() && ParseChoice(word.Value(), "ok", "fail", routing.secondOk)) ||
               BadValue(word);
    case kFirst:
        return NumberInto(word, 0xFF, "0-0xff", routing.first);
    default:
        if (!NumberInto(word, 0xFFFF, "0-0xffff", size)) {
            return false;
        }
        (key == kNeeded ? routing.needed : routing.filled) = size;
        return true;
    }
}

bool MachineTextParser::FailWord(const Word& word) {
    if (KeyPlace(word.Key(), kFailKeys, std::size(kFailKeys)) == kAt) {
        haveAt_ = true;
        return (!word.ValueCut() && ParseFunctionAddress(word.Value(), failAt_)) || BadValue(word);
    }
    haveOffset_ = true;
    return NumberInto(word, 0xFF, "0-0xff", failOffset_);
}

bool MachineTextParser::McfgWord(const Word& word) {
    uint64_t base = 0;
    switch (KeyPlace(word.Key(), kMcfgKeys, std::size(kMcfgKeys))) {
    case kMcfgPresent:
        return (!word.ValueCut() && ParseChoice(word.Value(), "yes", "no", mcfg_.present)) ||
               BadValue(word);
    case kBase:
        // The range is checked before the alignment, and the local 64-bit value is narrowed only
        // after both: 0xE0000000 passes, while 0xE0080000 leaves a remainder of 0x80000 and is
        // refused.
        if (!Number(word, kHighestWindowBase, "0-0xfff00000", base)) {
            return false;
        }
        if (base % kWindowAlignment != 0) {
            return Fail("base=" + ShownText(word.Value()) + " is not a multiple of 0x100000 (1 MB)");
        }
        mcfg_.base = static_cast<uint32_t>(base);
        return true;
    case kStart:
        return NumberInto(word, 0xFF, "0-255", mcfg_.startBus);
    default:
        return NumberInto(word, 0xFF, "0-255", mcfg_.endBus);
    }
}

bool MachineTextParser::McfgEnd(size_t keys) {
    // present= is itself one of the keys counted, so more than one means that something stands
    // beside it. The keys may come in any order, which is why this and the bus range are checked
    // only at the line's end.
    if (!mcfg_.present && keys > 1) {
        return Fail("present=no takes no other key");
    }
    // Both ends belong to the range, so start equal to end is valid and means one bus.
    if (mcfg_.present && mcfg_.startBus > mcfg_.endBus) {
        return Fail("start=" + std::to_string(mcfg_.startBus) + " is past end=" +
                    std::to_string(mcfg_.endBus));
    }
    model_.mcfg = mcfg_;
    return true;
}

// The end of a statement line: its last word, and the checks of the line
// as a whole.
bool MachineTextParser::StatementEnd() {
    // The last word has no blank after it to end it, or it ended in tabs and waited for a next
    // word that never came. Either way it is judged now, before the checks of the whole line.
    if (inWord_ || tabbedWord_) {
        inWord_ = false;
        tabbedWord_ = false;
        word_.tabs = 0;  // trailing tabs are no part of the line
        if (!TakeWord(word_)) {
            return false;
        }
    }
    // The keyword does not count as a key.
    const size_t keys = wordsTaken_ - 1;
    wordsTaken_ = 0;
    switch (keyword_) {
    case Keyword::Bios:
        if (!bios_.present && keys > 1) {
            return Fail("present=no takes no other key");
        }
        model_.bios = bios_;
        return true;
    case Keyword::Dos:
        return true;
    case Keyword::Mcfg:
        return McfgEnd(keys);
    case Keyword::Machine:
        // A surplus word has already failed in MachineWord, so the fault left to find here is a
        // machine line with no word at all.
        return keys == 1 || Fail("a machine line takes one word: pc98 or pcat");
    case Keyword::Routing:
        if (keys == 0) {
            return Fail("a routing line without keys");
        }
        // An entry past the limit is dropped without a fault, though its syntax was checked like
        // that of the others.
        if (routingEntry_ && model_.routing.entries.size() < kRoutingEntriesKept) {
            model_.routing.entries.push_back(entry_);
        }
        model_.routing.supported = true;
        return true;
    case Keyword::Fail:
        if (!haveAt_ || !haveOffset_) {
            return Fail(haveAt_ ? "a fail line without offset=" : "a fail line without at=");
        }
        // The table has one slot for each 16-bit bus, device and function address, and is
        // allocated only when the first complete fail line comes.
        if (fails_.empty()) {
            fails_.resize(0x10000);
        }
        {
            PendingFails& pending = fails_[failAt_];
            // One bit per dword: offset 0x3D gives 15, the dword at 3Ch. The highest offset, 0xFF,
            // gives 63, so 64 bits cover the whole range.
            pending.dwords |= uint64_t{1} << (failOffset_ >> 2);
            if (pending.firstLine == 0) {
                pending.firstLine = lineNumber_;
            }
        }
        return true;
    default:
        return Fail("not a device header, data line, comment or statement");
    }
}

bool MachineTextParser::Finish() {
    // A fail line may name a function given later: checked here, and the
    // first such line in the file reported.
    unsigned long missingLine = 0;
    for (size_t address = 0; address < fails_.size(); ++address) {
        const PendingFails& pending = fails_[address];
        if (pending.firstLine == 0) {
            continue;
        }
        ConfigSpace* space = model_.Find(static_cast<BusDevFn>(address));
        if (space == nullptr) {
            // The loop runs by address and not by line, so the smallest line number has to be
            // searched for.
            if (missingLine == 0 || pending.firstLine < missingLine) {
                missingLine = pending.firstLine;
            }
            continue;
        }
        // Several fail lines for one function add up, and bits that are already set stay set.
        space->failedDwords |= pending.dwords;
    }
    if (missingLine != 0) {
        // The whole file has been read by now, so the line number is set back to the fail line at
        // fault before the error is reported.
        lineNumber_ = missingLine;
        return Fail("fail at= names a function that the file does not give");
    }
    return true;
}
