// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// make_ids PCI.IDS BUSROLL.IDS: the vendors, devices and subsystems of
// pci.ids as blocks of at most 4 KB, names coded by a shared table of
// symbol pairs and one canonical Huffman code (docs/ids-file.md). The same
// pci.ids gives the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <queue>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "names/ids_format.h"

namespace {

#ifndef BLOCK_TARGET
// A build can define another value; the static_assert below keeps it within the format's limit.
#define BLOCK_TARGET 512
#endif
// Reads a pci.ids text file and writes its vendors, devices and subsystems as a compressed file
// with an index. ReadPciIds builds nested maps, whose sorted order the gap coding of the IDs
// relies on. main then takes the names through PairCoder, counts the symbols for CodeLengths and
// MakeCanonical, has PackBlocks write the records, and puts the index and header together. The
// output file is opened only after all checks have passed, so bad input leaves an existing one
// alone. Errors end the program through Fail.
constexpr size_t kBlockTarget = BLOCK_TARGET;
static_assert(kBlockTarget <= Ids::kMaxBlockBytes);

enum class Kind { Vendor, Device, Subsystem };

struct Record {
    Kind kind;
    uint16_t vendor, device, subvendor, subdevice;
    std::vector<uint16_t> symbols;  // the name, coded
};

struct Subsystems {
    std::map<std::pair<uint16_t, uint16_t>, std::string> names;
};
struct Device {
    std::string name;
    Subsystems subsystems;
};
// std::map keeps the devices in rising ID order and leaves its elements in place when others are
// added, which ReadPciIds needs for the pointers it holds.
struct Vendor {
    std::string name;
    std::map<uint16_t, Device> devices;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "make_ids: %s\n", what.c_str());
    std::exit(1);
}

// Takes exactly four digits from `at`, lower case only: "1a2b" gives 0x1A2B and "1A2B" is refused.
// A text that is too short fails before any character is read. After a failure `value` may hold
// part of the number.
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

// The part of pci.ids before the device classes ("C " lines), and the
// version from its "# Version:" comment.
std::map<uint16_t, Vendor> ReadPciIds(const char* path, std::string& version) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(std::string("cannot read ") + path);
    }
    std::map<uint16_t, Vendor> vendors;
    Vendor* vendor = nullptr;
    Device* device = nullptr;
    std::string line;
    unsigned number = 0;
    // Ends the program with path and line number, so the code after a call to it can rely on the
    // check having passed.
    auto bad = [&](const char* why) {
        Fail(std::string(path) + ":" + std::to_string(number) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++number;
        // Tested before the comment lines are skipped, as this is one of them. The prefix is 11
        // characters long, and the first such line counts.
        if (line.rfind("#\tVersion: ", 0) == 0 && version.empty()) {
            version = line.substr(11);
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.rfind("C ", 0) == 0) {
            break;
        }
        uint16_t id = 0, id2 = 0;
        // Two tabs must be tested before one, or a subsystem line would be taken for a device.
        if (line.rfind("\t\t", 0) == 0) {
            // The order of the tests matters: each ParseHex proves the line long enough for the
            // position looked at next. The IDs are at 2 and 7, the name starts at 13.
            if (device == nullptr || !ParseHex(line, 2, id) || line[6] != ' ' ||
                !ParseHex(line, 7, id2) || line.compare(11, 2, "  ") != 0) {
                bad("not a subsystem line");
            }
            // emplace does not overwrite, so a repeated ID is reported instead of replacing the
            // first name.
            if (!device->subsystems.names.emplace(std::make_pair(id, id2), line.substr(13)).second) {
                bad("a subsystem given twice");
            }
        } else if (line[0] == '\t') {
            if (vendor == nullptr || !ParseHex(line, 1, id) || line.compare(5, 2, "  ") != 0) {
                bad("not a device line");
            }
            auto [at, added] = vendor->devices.emplace(id, Device{line.substr(7), {}});
            if (!added) {
                bad("a device given twice");
            }
            device = &at->second;
        } else {
            if (!ParseHex(line, 0, id) || line.compare(4, 2, "  ") != 0) {
                bad("not a vendor line");
            }
            auto [at, added] = vendors.emplace(id, Vendor{line.substr(6), {}});
            if (!added) {
                bad("a vendor given twice");
            }
            vendor = &at->second;
            // Without this, a subsystem line straight after a vendor would be added to the last
            // device of the vendor before.
            device = nullptr;
        }
    }
    if (version.empty()) {
        Fail(std::string(path) + ": no \"# Version:\" line");
    }
    return vendors;
}

// Pairs of symbols, chosen by how often they stand side by side in the
// names (byte-pair coding). Each pair holds only earlier symbols, at most
// kMaxPairDepth pairs deep.
class PairCoder {
public:
    static constexpr unsigned kPairsAtOnce = 8;

    // Each different name becomes one Word whose count is the number of its uses, so repeated
    // names add weight but no scanning. place_ finds the Word again by name.
    explicit PairCoder(const std::vector<std::string>& names) {
        std::map<std::string, unsigned> counted;
        for (const std::string& name : names) {
            ++counted[name];
        }
        for (const auto& [name, count] : counted) {
            place_[name] = words_.size();
            words_.push_back(Word{std::vector<uint16_t>(name.begin(), name.end()), count});
            for (auto& s : words_.back().symbols) {
                // Undoes sign extension where char is signed, so that a symbol stays within one
                // byte.
                s &= 0xFF;
            }
        }
        // Plain symbols have depth 0; the depths of pairs follow in the order of their codes.
        depth_.assign(Ids::kFirstPair, 0);
    }

    // Works in rounds: count the neighbours in all words, then replace up to kPairsAtOnce of the
    // most frequent pairs. The next round counts the rewritten words, so a pair can become half of
    // a longer one. Fewer than `pairs` pairs may come out.
    void Learn(unsigned pairs) {
        const size_t width = Ids::kFirstPair + pairs;
        std::vector<uint64_t> counts(width * width, 0);
        std::vector<uint32_t> touched;
        for (unsigned n = 0; n < pairs;) {
            for (const Word& word : words_) {
                for (size_t i = 0; i + 1 < word.symbols.size(); ++i) {
                    // One number for a pair: with width 600, symbols 97 and 98 give 58298, which
                    // divides back into 97, remainder 98.
                    const uint32_t at = word.symbols[i] * width + word.symbols[i + 1];
                    // A zero marks a pair not met yet in this round, so each enters `touched`
                    // once. This needs all cells to be back at zero when a round begins.
                    if (counts[at] == 0) {
                        touched.push_back(at);
                    }
                    counts[at] += word.count;
                }
            }
            // The most frequent pairs first; several at a time when they
            // share no symbol, so that their places cannot overlap.
            std::vector<std::pair<uint64_t, uint32_t>> ranked;
            for (uint32_t at : touched) {
                // A pair costs four bytes in the index, so rare ones are left out.
                if (counts[at] >= 3) {
                    ranked.push_back({counts[at], at});
                }
                counts[at] = 0;
            }
            touched.clear();
            const size_t considered = std::min<size_t>(ranked.size(), 256);
            // Sorted by count, then by pair number. The second key settles ties the same way on
            // each run, which the repeatable output depends on.
            std::partial_sort(ranked.begin(), ranked.begin() + considered, ranked.end(),
                              [](const auto& x, const auto& y) {
                                  return x.first != y.first ? x.first > y.first
                                                            : x.second < y.second;
                              });
            ranked.resize(considered);
            std::vector<bool> used(width, false);
            unsigned taken = 0;
            for (const auto& [count, at] : ranked) {
                if (taken == kPairsAtOnce || n >= pairs) {
                    break;
                }
                const uint16_t left = static_cast<uint16_t>(at / width);
                const uint16_t right = static_cast<uint16_t>(at % width);
                const int depth = 1 + std::max(depth_[left], depth_[right]);
                // Skips a pair that shares a symbol with one taken in this round, because that
                // replacement has changed its count, and a pair nested too deep. A pair of one
                // symbol with itself passes, as its symbol is marked only afterwards.
                if (used[left] || used[right] || depth > Ids::kMaxPairDepth) {
                    continue;
                }
                used[left] = used[right] = true;
                // Must come before the push to pairs_, whose size gives the new code. The depth is
                // pushed with the pair so that both lists stay in step.
                Replace({left, right}, static_cast<uint16_t>(Ids::kFirstPair + pairs_.size()));
                depth_.push_back(static_cast<uint8_t>(depth));
                pairs_.push_back({left, right});
                ++taken;
                ++n;
            }
            if (taken == 0) {
                return;  // no pair is worth its place in the index
            }
        }
    }

    const std::vector<std::pair<uint16_t, uint16_t>>& Pairs() const { return pairs_; }

    // A name as symbols: as the learning left it.
    const std::vector<uint16_t>& Code(const std::string& name) const {
        return words_[place_.at(name)].symbols;
    }

private:
    struct Word {
        std::vector<uint16_t> symbols;
        unsigned count;
    };

    // Reads at `i` and writes at `out`, which does not get ahead, so one vector is enough. For
    // pair (a, b) and code X, "cabab" becomes c X X. A code just written is not looked at again in
    // the same pass.
    static void ReplaceIn(std::vector<uint16_t>& symbols, std::pair<uint16_t, uint16_t> pair,
                          uint16_t code) {
        size_t out = 0;
        for (size_t i = 0; i < symbols.size(); ++i) {
            if (i + 1 < symbols.size() && symbols[i] == pair.first && symbols[i + 1] == pair.second) {
                symbols[out++] = code;
                ++i;
            } else {
                symbols[out++] = symbols[i];
            }
        }
        symbols.resize(out);
    }

    void Replace(std::pair<uint16_t, uint16_t> pair, uint16_t code) {
        for (Word& word : words_) {
            ReplaceIn(word.symbols, pair, code);
        }
    }

    std::vector<Word> words_;
    std::map<std::string, size_t> place_;
    std::vector<std::pair<uint16_t, uint16_t>> pairs_;
    std::vector<uint8_t> depth_;
};

// Code lengths of a Huffman code of at most kMaxCodeLength bits: the
// counts are halved until the longest code fits.
std::vector<uint8_t> CodeLengths(std::vector<uint64_t> counts) {
    for (;;) {
        using Node = std::pair<uint64_t, int>;  // weight, node
        // Gives out the lightest node first, and of equal weights the one with the lower number,
        // so the tree depends on the counts alone.
        std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
        std::vector<int> parent(counts.size(), -1);
        for (size_t s = 0; s < counts.size(); ++s) {
            if (counts[s] > 0) {
                queue.push({counts[s], static_cast<int>(s)});
            }
        }
        std::vector<uint8_t> lengths(counts.size(), 0);
        // With one symbol there is nothing to join and its depth would be 0, so it is given a
        // one-bit code here.
        if (queue.size() == 1) {
            lengths[queue.top().second] = 1;
            return lengths;
        }
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
            // Joined nodes are numbered after the symbols, and `parent` grows by one entry for
            // each.
            const int node = static_cast<int>(parent.size());
            parent.push_back(-1);
            parent[a.second] = node;
            parent[b.second] = node;
            queue.push({a.first + b.first, node});
        }
        uint8_t longest = 0;
        for (size_t s = 0; s < counts.size(); ++s) {
            if (counts[s] == 0) {
                continue;
            }
            uint8_t length = 0;
            // Counts the joins between the symbol and the root, which is its code length.
            for (int n = parent[s]; n != -1; n = parent[n]) {
                ++length;
            }
            lengths[s] = length;
            longest = std::max(longest, length);
        }
        if (longest <= Ids::kMaxCodeLength) {
            return lengths;
        }
        for (auto& count : counts) {
            if (count > 0) {
                // Halving evens out the weights and so flattens the tree, and the + 1 keeps a
                // count of 1 from becoming 0, which would take the symbol's code away. The tree is
                // then built again from the start.
                count = (count + 1) / 2;
            }
        }
    }
}

// Symbols with length 0 have no code and are missing from `sorted`, so its size is the number of
// symbols in use.
struct CanonicalCode {
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> codes;
    std::vector<uint16_t> sorted;  // by length, then symbol
    uint16_t lengthCounts[Ids::kMaxCodeLength + 1] = {};
};

// First lists the symbols by length and number, then counts upwards through that list. Lengths 1,
// 2, 2 give the codes 0, 10, 11: after 0 the counter is 1, and doubling it for the next length
// makes it 2, binary 10.
CanonicalCode MakeCanonical(const std::vector<uint8_t>& lengths) {
    CanonicalCode code;
    code.lengths = lengths;
    code.codes.assign(lengths.size(), 0);
    for (uint8_t length = 1; length <= Ids::kMaxCodeLength; ++length) {
        for (size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] == length) {
                code.sorted.push_back(static_cast<uint16_t>(s));
                ++code.lengthCounts[length];
            }
        }
    }
    uint16_t next = 0;
    size_t at = 0;
    for (uint8_t length = 1; length <= Ids::kMaxCodeLength; ++length) {
        for (uint16_t i = 0; i < code.lengthCounts[length]; ++i) {
            code.codes[code.sorted[at++]] = next++;
        }
        next = static_cast<uint16_t>(next << 1);
    }
    return code;
}

// Keeps each bit in a byte of its own until Bytes packs them, so PackBlocks can measure in bits
// and take back a record with Truncate.
class BitWriter {
public:
    void Put(uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            bits_.push_back((value >> i) & 1);
        }
    }
    // Exponential-Golomb code of order 0.
    void PutGamma(uint32_t value) {
        // The value plus 1 is written in binary with one zero in front for each bit after its
        // first: 0 gives 1, 2 gives 011 and 5 gives 00110. Small gaps are therefore the cheapest.
        const uint32_t shifted = value + 1;
        unsigned width = 0;
        while ((shifted >> width) > 1) {
            ++width;
        }
        Put(0, width);
        Put(shifted, width + 1);
    }
    size_t Bits() const { return bits_.size(); }
    void Truncate(size_t bits) { bits_.resize(bits); }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i) {
            // The first bit goes to the top of the byte, so 101 becomes 0xA0 with zeros filling
            // the rest.
            bytes[i / 8] |= static_cast<uint8_t>(bits_[i] << (7 - i % 8));
        }
        return bytes;
    }

private:
    std::vector<uint8_t> bits_;
};

// What a record is coded against: the IDs before it in its block.
struct CodingState {
    // -1 stands for "none yet": the first vendor or device in a block is then coded as its own
    // number, and no real subvendor matches.
    int vendor = -1;
    int device = -1;
    int subvendor = -1;
    int subdevice = -1;
};

// Stores the number of IDs skipped since the previous one, so neighbouring IDs give 0, a single
// bit. This holds only while IDs rise, as the maps provide. The name's end symbol is left to
// PackBlocks.
void PutRecord(BitWriter& out, const Record& record, CodingState& state, const CanonicalCode& code) {
    switch (record.kind) {
    case Kind::Vendor:
        out.PutGamma(static_cast<uint32_t>(record.vendor - state.vendor - 1));
        state.vendor = record.vendor;
        state.device = -1;
        break;
    case Kind::Device:
        out.PutGamma(static_cast<uint32_t>(record.device - state.device - 1));
        state.device = record.device;
        // A new device starts its subsystems afresh; subdevice needs no reset, because it is used
        // only when the subvendor matches.
        state.subvendor = -1;
        break;
    case Kind::Subsystem:
        if (record.subvendor == state.subvendor) {
            // Flag 1 means the same subvendor as before and is followed by the gap of the
            // subdevice; flag 0 is followed by both IDs, 16 bits each.
            out.Put(1, 1);
            out.PutGamma(static_cast<uint32_t>(record.subdevice - state.subdevice - 1));
        } else {
            out.Put(0, 1);
            out.Put(record.subvendor, 16);
            out.Put(record.subdevice, 16);
        }
        state.subvendor = record.subvendor;
        state.subdevice = record.subdevice;
        break;
    }
    for (uint16_t symbol : record.symbols) {
        out.Put(code.codes[symbol], code.lengths[symbol]);
    }
}

// Named after the record that follows, not the one that ends: a name followed by a device is
// closed with kEndDevice.
uint16_t EndSymbol(Kind next) {
    switch (next) {
    case Kind::Vendor: return Ids::kEndVendor;
    case Kind::Device: return Ids::kEndDevice;
    default: return Ids::kEndSubsystem;
    }
}

// Fletcher's checksum with sums modulo 256.
uint16_t Fletcher16(const std::vector<uint8_t>& bytes) {
    unsigned sum1 = 0, sum2 = 0;
    for (uint8_t byte : bytes) {
        sum1 = (sum1 + byte) % 256;
        // Makes the result depend on byte order: 3, 1 gives 0x0704, while 1, 3 gives 0x0504.
        sum2 = (sum2 + sum1) % 256;
    }
    return static_cast<uint16_t>(sum2 << 8 | sum1);
}

void PutWord(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The key is that of the first record not repeated from an earlier block. As records are sorted,
// the keys do not fall from one block to the next.
struct Block {
    std::vector<uint8_t> bytes;
    uint16_t key[4];
};

// Records into blocks of about kBlockTarget bytes (at most kMaxBlockBytes,
// which a record of any length fits in). Smaller blocks cost the lookup
// less to read and decode; each costs its table entry and the repeated
// records at its start. A block that starts inside
// a vendor (or inside a device's subsystems) begins with that vendor's
// (and device's) record again, so that any one block names what it holds.
std::vector<Block> PackBlocks(const std::vector<Record>& records, const CanonicalCode& code) {
    std::vector<Block> blocks;
    const size_t limit = kBlockTarget * 8;
    BitWriter out;
    CodingState state;
    const Record* vendor = nullptr;
    const Record* device = nullptr;
    bool open = false;
    Block block{};
    auto endBits = [&](uint16_t symbol) { return static_cast<size_t>(code.lengths[symbol]); };
    // Each block must start from an empty state, or its first gaps would depend on the block
    // before and it could not be decoded alone.
    auto close = [&] {
        out.Put(code.codes[Ids::kEndBlock], code.lengths[Ids::kEndBlock]);
        block.bytes = out.Bytes();
        blocks.push_back(block);
        out = BitWriter{};
        state = CodingState{};
        open = false;
    };
    for (const Record& record : records) {
        if (open) {
            const size_t before = out.Bits();
            out.Put(code.codes[EndSymbol(record.kind)], code.lengths[EndSymbol(record.kind)]);
            // A copy, so that a record that turns out too large leaves the state untouched;
            // Truncate then removes its bits and the end symbol in front of it.
            CodingState trial = state;
            PutRecord(out, record, trial, code);
            // Room for the end symbol is part of the test, since close() adds it without checking.
            if (out.Bits() + endBits(Ids::kEndBlock) <= limit) {
                state = trial;
            } else {
                out.Truncate(before);
                close();
            }
        }
        // Also reached by a record that has just been refused, which becomes the first one of the
        // new block.
        if (!open) {
            block.key[0] = record.vendor;
            block.key[1] = record.kind == Kind::Vendor ? 0 : record.device;
            block.key[2] = record.kind == Kind::Subsystem ? record.subvendor : 0;
            block.key[3] = record.kind == Kind::Subsystem ? record.subdevice : 0;
            if (record.kind != Kind::Vendor) {
                // The first record is a vendor and parents precede children, so these pointers are
                // set by the time they are needed. Both point into `records`, which must not
                // change meanwhile.
                PutRecord(out, *vendor, state, code);
                if (record.kind == Kind::Subsystem) {
                    out.Put(code.codes[Ids::kEndDevice], code.lengths[Ids::kEndDevice]);
                    PutRecord(out, *device, state, code);
                }
                out.Put(code.codes[EndSymbol(record.kind)], code.lengths[EndSymbol(record.kind)]);
            }
            PutRecord(out, record, state, code);
            open = true;
            // Measured against the format's limit and not kBlockTarget: a long first record may
            // exceed the target because a new block would not help it.
            if (out.Bits() + endBits(Ids::kEndBlock) > Ids::kMaxBlockBytes * 8) {
                Fail("a record does not fit in a block");
            }
        }
        if (record.kind == Kind::Vendor) {
            vendor = &record;
        } else if (record.kind == Kind::Device) {
            device = &record;
        }
    }
    if (open) {
        close();
    }
    return blocks;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_ids PCI.IDS BUSROLL.IDS\n");
        return 2;
    }
    std::string version;
    const std::map<uint16_t, Vendor> vendors = ReadPciIds(argv[1], version);
    if (version.size() >= Ids::kVersionBytes) {
        // Leaves at least one zero byte after the version in its field.
        version.resize(Ids::kVersionBytes - 1);
    }

    std::vector<std::string> names;
    for (const auto& [vid, vendor] : vendors) {
        names.push_back(vendor.name);
        for (const auto& [did, device] : vendor.devices) {
            names.push_back(device.name);
            for (const auto& [key, name] : device.subsystems.names) {
                names.push_back(name);
            }
        }
    }
    // Length limits are checked on the original bytes, before pairs shorten them.
    for (const std::string& name : names) {
        if (name.empty() || name.size() > Ids::kMaxNameBytes) {
            Fail("a name of " + std::to_string(name.size()) + " bytes: \"" + name + "\"");
        }
    }
    PairCoder pairs(names);
    pairs.Learn(Ids::kMaxPairs);

    std::vector<Record> records;
    for (const auto& [vid, vendor] : vendors) {
        // Code() is called only now, after Learn has finished, as the records copy the symbols and
        // would not see later replacements.
        records.push_back(Record{Kind::Vendor, vid, 0, 0, 0, pairs.Code(vendor.name)});
        for (const auto& [did, device] : vendor.devices) {
            records.push_back(Record{Kind::Device, vid, did, 0, 0, pairs.Code(device.name)});
            for (const auto& [key, name] : device.subsystems.names) {
                records.push_back(Record{Kind::Subsystem, vid, did, key.first, key.second,
                                         pairs.Code(name)});
            }
        }
    }

    const size_t symbolCount = Ids::kFirstPair + pairs.Pairs().size();
    std::vector<uint64_t> counts(symbolCount, 0);
    // Counts what PackBlocks will write: each name's symbols and the end symbol chosen by the next
    // record. A symbol that pairs have fully replaced stays at 0 and gets no code.
    for (size_t i = 0; i < records.size(); ++i) {
        for (uint16_t symbol : records[i].symbols) {
            ++counts[symbol];
        }
        ++counts[i + 1 < records.size() ? EndSymbol(records[i + 1].kind) : Ids::kEndBlock];
    }
    // The loop above counts one block end, at the last record. With 40000 records this adds 201,
    // an estimate that affects only the length of the code.
    counts[Ids::kEndBlock] += records.size() / 200 + 1;  // about one a block
    const CanonicalCode code = MakeCanonical(CodeLengths(counts));
    const std::vector<Block> blocks = PackBlocks(records, code);

    std::vector<uint8_t> index(Ids::kVersionBytes, 0);
    std::copy(version.begin(), version.end(), index.begin() + Ids::kVersionOffset);
    PutWord(index, static_cast<uint16_t>(pairs.Pairs().size()));
    PutWord(index, static_cast<uint16_t>(code.sorted.size()));
    for (uint8_t length = 1; length <= Ids::kMaxCodeLength; ++length) {
        PutWord(index, code.lengthCounts[length]);
    }
    for (uint16_t symbol : code.sorted) {
        PutWord(index, symbol);
    }
    // Pairs stand in the order of their codes, so the code itself need not be stored. The halves
    // of a pair are plain symbols or earlier pairs.
    for (const auto& [left, right] : pairs.Pairs()) {
        PutWord(index, left);
        PutWord(index, right);
    }
    // An entry has the key, the size and the checksum. The blocks are written in this same order,
    // so their places follow from the sizes.
    for (const Block& block : blocks) {
        for (uint16_t word : block.key) {
            PutWord(index, word);
        }
        PutWord(index, static_cast<uint16_t>(block.bytes.size()));
        PutWord(index, Fletcher16(block.bytes));
    }
    // Both numbers go into 16-bit header fields, so the check must come before the header is
    // filled in.
    if (index.size() > Ids::kMaxIndexBytes || blocks.size() > 0xFFFF) {
        Fail("the index is too large");
    }

    // The magic first, then zeros up to the full size; fields are set by offset, low byte first.
    std::vector<uint8_t> header(Ids::kMagic, Ids::kMagic + Ids::kMagicBytes);
    header.resize(Ids::kHeaderBytes, 0);
    header[Ids::kIndexBytesOffset] = static_cast<uint8_t>(index.size());
    header[Ids::kIndexBytesOffset + 1] = static_cast<uint8_t>(index.size() >> 8);
    header[Ids::kBlockCountOffset] = static_cast<uint8_t>(blocks.size());
    header[Ids::kBlockCountOffset + 1] = static_cast<uint8_t>(blocks.size() >> 8);
    const uint16_t checksum = Fletcher16(index);
    header[Ids::kChecksumOffset] = static_cast<uint8_t>(checksum);
    header[Ids::kChecksumOffset + 1] = static_cast<uint8_t>(checksum >> 8);
    size_t largest = 0;
    for (const Block& block : blocks) {
        largest = std::max(largest, block.bytes.size());
    }
    header[Ids::kLargestBlockOffset] = static_cast<uint8_t>(largest);
    header[Ids::kLargestBlockOffset + 1] = static_cast<uint8_t>(largest >> 8);

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out.write(reinterpret_cast<const char*>(index.data()), index.size());
    for (const Block& block : blocks) {
        out.write(reinterpret_cast<const char*>(block.bytes.data()), block.bytes.size());
    }
    // Flushing first brings out write errors that would otherwise stay hidden in the buffer until
    // the stream is closed.
    if (!out.flush()) {
        Fail(std::string("cannot write ") + argv[2]);
    }
    return 0;
}
