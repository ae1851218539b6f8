// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The third step of making BUSROLL.IDS: the records of the vendors, devices
// and subsystems in blocks of about 512 bytes, names coded by a shared table
// of symbol pairs and one canonical Huffman code, and the header and index
// in front of them (docs/ids-file.md). The same names give the same bytes.
#include "build_tools/ids_packer.h"

#include <algorithm>
#include <map>
#include <queue>
#include <tuple>

#include "names/ids_format.h"

namespace {

// Turns a parsed list of vendors, devices and subsystems into the bytes of one indexed, compressed
// file. PackIds runs the steps in a fixed order: PairCoder learns pairs from the names, Records
// lays the list out flat with each parent before its children, MakeCode counts symbols for the
// Huffman code, PackBlocks writes the bits, and Index and Header describe the result. Each step
// needs what the earlier ones settled: symbol numbers, code lengths, block sizes. IDs are stored
// as gaps from the one before, so the list must give them in rising order.
constexpr size_t kBlockTarget = 512;  // bytes of a block, about
static_assert(kBlockTarget <= Ids::kMaxBlockBytes);

enum class Kind { Vendor, Device, Subsystem };

// ID fields that a kind does not use are zero. The symbols carry no end symbol, because that one
// depends on the record that follows.
struct Record {
    Kind kind;
    uint16_t vendor, device, subvendor, subdevice;
    std::vector<uint16_t> symbols;  // the name, coded
};

// Pairs of symbols, chosen by how often they stand side by side in the
// names (byte-pair coding). Each pair holds only earlier symbols, at most
// kMaxPairDepth pairs deep.
class PairCoder {
public:
    // Taking several pairs from one count saves scans of all the words.
    static constexpr unsigned kPairsAtOnce = 8;

    // Equal names share one Word, so a name used 50 times is scanned once a round and still weighs
    // 50. The map gives the names sorted, so the word order does not depend on the order in the
    // list.
    explicit PairCoder(const std::vector<std::string>& names) {
        std::map<std::string, unsigned> counted;
        for (const std::string& name : names) {
            ++counted[name];
        }
        for (const auto& [name, count] : counted) {
            place_[name] = words_.size();
            words_.push_back(Word{std::vector<uint16_t>(name.begin(), name.end()), count});
            // Where char is signed, a byte such as 0xE9 widens to 0xFFE9; the mask brings it back
            // to 0xE9, below the pair codes.
            for (auto& s : words_.back().symbols) {
                s &= 0xFF;
            }
        }
        // Symbols below kFirstPair are no pairs and have depth 0. Learn appends one depth for each
        // pair, so depth_ can be indexed by symbol.
        depth_.assign(Ids::kFirstPair, 0);
    }

    // Each round counts all neighbouring symbols, picks up to kPairsAtOnce pairs and rewrites the
    // words with their new codes, so later rounds can build pairs out of pairs. It ends after
    // `pairs` pairs, or earlier when a round finds none to take.
    void Learn(unsigned pairs) {
        const size_t width = Ids::kFirstPair + pairs;
        // How often each pair stands side by side; a count is at most the
        // symbols of all names, far below 2^32.
        std::vector<uint32_t> counts(width * width, 0);
        // The cells counted in this round. Only these are reset afterwards, which spares clearing
        // the whole width * width table each time.
        std::vector<uint32_t> touched;
        for (unsigned n = 0; n < pairs;) {
            for (const Word& word : words_) {
                for (size_t i = 0; i + 1 < word.symbols.size(); ++i) {
                    // Left symbol times width plus right symbol. Width covers the codes still to
                    // be given out, so dividing by it below gets both symbols back.
                    const uint32_t at = word.symbols[i] * width + word.symbols[i + 1];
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
                // A count can be higher than the replacements it leads to: "aaa" counts the pair
                // "aa" twice but has room for one.
                if (counts[at] >= 3) {
                    ranked.push_back({counts[at], at});
                }
                counts[at] = 0;
            }
            touched.clear();
            const size_t considered = std::min<size_t>(ranked.size(), 256);
            // Equal counts are ordered by the pair's own number. Without that the choice among
            // them would be left to the sort, and the output bytes with it.
            std::partial_sort(ranked.begin(), ranked.begin() + considered, ranked.end(),
                              [](const auto& x, const auto& y) {
                                  return x.first != y.first ? x.first > y.first
                                                            : x.second < y.second;
                              });
            ranked.resize(considered);
            // A symbol taken by one pair is closed to the others until the next count, since
            // replacing the first pair makes their counts out of date.
            std::vector<bool> used(width, false);
            // The round's pairs by their left symbol: the right one and the code.
            std::map<uint16_t, std::pair<uint16_t, uint16_t>> round;
            for (const auto& [count, at] : ranked) {
                if (round.size() == kPairsAtOnce || n >= pairs) {
                    break;
                }
                const uint16_t left = static_cast<uint16_t>(at / width);
                const uint16_t right = static_cast<uint16_t>(at % width);
                // A pair of two plain symbols has depth 1, and a pair holding that pair has depth
                // 2. The limit bounds how deep a decoder must go to expand one symbol.
                const int depth = 1 + std::max(depth_[left], depth_[right]);
                if (used[left] || used[right] || depth > Ids::kMaxPairDepth) {
                    continue;
                }
                used[left] = used[right] = true;
                // The code is the pair's position in pairs_ plus kFirstPair, so it must be worked
                // out before the push below. The left symbol is enough as a key because `used`
                // lets it into one pair a round.
                round[left] = {right, static_cast<uint16_t>(Ids::kFirstPair + pairs_.size())};
                depth_.push_back(static_cast<uint8_t>(depth));
                pairs_.push_back({left, right});
                ++n;
            }
            if (round.empty()) {
                return;  // no pair is worth its place in the index
            }
            // One pass for the round: its pairs share no symbol, so replacing
            // them together gives what replacing them one by one would.
            for (Word& word : words_) {
                ReplaceIn(word.symbols, round);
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

    // Rewrites in place, which works because `out` does not pass `i`. With the pair (a, b) coded
    // X, "abab" becomes X X. Matches are taken from the left, so "aaa" with the pair (a, a)
    // becomes the code and then a single a.
    static void ReplaceIn(std::vector<uint16_t>& symbols,
                          const std::map<uint16_t, std::pair<uint16_t, uint16_t>>& round) {
        size_t out = 0;
        for (size_t i = 0; i < symbols.size(); ++i) {
            const auto pair = i + 1 < symbols.size() ? round.find(symbols[i]) : round.end();
            if (pair != round.end() && pair->second.first == symbols[i + 1]) {
                symbols[out++] = pair->second.second;
                ++i;
            } else {
                symbols[out++] = symbols[i];
            }
        }
        symbols.resize(out);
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
        // Smallest weight on top, and the lower node number among equal weights, so that equal
        // counts give the same tree on each run.
        std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
        std::vector<int> parent(counts.size(), -1);
        for (size_t s = 0; s < counts.size(); ++s) {
            if (counts[s] > 0) {
                queue.push({counts[s], static_cast<int>(s)});
            }
        }
        std::vector<uint8_t> lengths(counts.size(), 0);
        // A lone symbol would be the root and get length 0 from the walk below, which means "no
        // code"; it gets one bit instead.
        if (queue.size() == 1) {
            lengths[queue.top().second] = 1;
            return lengths;
        }
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
            // Nodes below counts.size() are symbols, the ones from there on are joined pairs of
            // nodes. A node's number is its place in `parent`.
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
            // The code length is the number of steps from the symbol up to the root, whose parent
            // is -1.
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
                // Rounding up keeps a used symbol at 1 or more, so none loses its code. Counts 1,
                // 1, 2, 4, 8 give a longest code of 4 bits; halved to 1, 1, 1, 2, 4 they give 3.
                count = (count + 1) / 2;
            }
        }
    }
}

// The codes follow from lengthCounts and `sorted` alone, which is why Index stores just those two.
// A symbol of length 0 is not in `sorted` and must not be written.
struct CanonicalCode {
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> codes;
    std::vector<uint16_t> sorted;  // by length, then symbol
    uint16_t lengthCounts[Ids::kMaxCodeLength + 1] = {};
};

// Codes of one length are consecutive numbers in symbol order, and the next length goes on from
// there with a zero bit added. Lengths 2, 1, 3, 3 for symbols 0 to 3 give the codes 10, 0, 110 and
// 111.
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

// Holds one bit in each element, which makes it cheap to measure a trial record and cut it off
// again. Put writes the highest bit first, and Bytes packs the first bit into 0x80 and fills the
// last byte up with zero bits.
class BitWriter {
public:
    void Put(uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            bits_.push_back((value >> i) & 1);
        }
    }
    // Exponential-Golomb code of order 0.
    void PutGamma(uint32_t value) {
        // Adding 1 gives zero a code as well: 0 is written as 1, and 4 becomes 5, binary 101,
        // written as 00101. The leading zeros tell how many bits follow the first 1.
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
            bytes[i / 8] |= static_cast<uint8_t>(bits_[i] << (7 - i % 8));
        }
        return bytes;
    }

private:
    std::vector<uint8_t> bits_;
};

// What a record is coded against: the IDs before it in its block.
struct CodingState {
    // With -1 as the ID before, the gap formula id - previous - 1 gives the ID itself for the
    // first record. It also equals no 16-bit subvendor.
    int vendor = -1;
    int device = -1;
    int subvendor = -1;
    int subdevice = -1;
};

// Writes the ID part, then the name's symbols, and moves the state on. IDs must rise within their
// parent, as a negative gap would turn into a huge unsigned value. After vendor 0x1000, vendor
// 0x1005 is stored as 4.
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
        // Makes the next subsystem take the long form. Otherwise one with the same subvendor under
        // a new device could have a lower subdevice than the last one, and a negative gap.
        state.subvendor = -1;
        break;
    case Kind::Subsystem:
        if (record.subvendor == state.subvendor) {
            out.Put(1, 1);
            out.PutGamma(static_cast<uint32_t>(record.subdevice - state.subdevice - 1));
        } else {
            // A new subvendor takes 33 bits: the flag and both IDs in full.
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

// One symbol both ends a name and tells the kind of the record after it, so records need no kind
// field.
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
        // sum2 adds up the running sums, so the order of the bytes counts: 1, 2 gives 0x0403 but
        // 2, 1 gives 0x0503.
        sum1 = (sum1 + byte) % 256;
        sum2 = (sum2 + sum1) % 256;
    }
    return static_cast<uint16_t>(sum2 << 8 | sum1);
}

// Low byte first.
void PutWord(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The key holds the IDs of the first record that is new in the block, not of the parents repeated
// in front of it; parts that do not apply are zero.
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
bool PackBlocks(const std::vector<Record>& records, const CanonicalCode& code,
                std::vector<Block>& blocks) {
    const size_t limit = kBlockTarget * 8;
    BitWriter out;
    CodingState state;
    const Record* vendor = nullptr;
    const Record* device = nullptr;
    bool open = false;
    Block block{};
    auto endBits = [&](uint16_t symbol) { return static_cast<size_t>(code.lengths[symbol]); };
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
            // The record is written on trial against a copy of the state. If it does not fit with
            // the end symbol after it, the bits are cut off again and the real state is still that
            // of the last record kept.
            CodingState trial = state;
            PutRecord(out, record, trial, code);
            if (out.Bits() + endBits(Ids::kEndBlock) <= limit) {
                state = trial;
            } else {
                out.Truncate(before);
                close();
            }
        }
        // Not an else: a record that was just refused gets here after close() and opens the next
        // block.
        if (!open) {
            block.key[0] = record.vendor;
            block.key[1] = record.kind == Kind::Vendor ? 0 : record.device;
            block.key[2] = record.kind == Kind::Subsystem ? record.subvendor : 0;
            block.key[3] = record.kind == Kind::Subsystem ? record.subdevice : 0;
            if (record.kind != Kind::Vendor) {
                // `vendor` and `device` still point to the parents met before this record, since
                // they are updated at the end of the loop. A subsystem's block begins with vendor,
                // end symbol, device, end symbol, then the subsystem.
                PutRecord(out, *vendor, state, code);
                if (record.kind == Kind::Subsystem) {
                    out.Put(code.codes[Ids::kEndDevice], code.lengths[Ids::kEndDevice]);
                    PutRecord(out, *device, state, code);
                }
                out.Put(code.codes[EndSymbol(record.kind)], code.lengths[EndSymbol(record.kind)]);
            }
            PutRecord(out, record, state, code);
            open = true;
            // A block's first record is not held to kBlockTarget, because it has no other block to
            // go to; only the hard limit applies.
            if (out.Bits() + endBits(Ids::kEndBlock) > Ids::kMaxBlockBytes * 8) {
                return false;  // cannot be: the longest name fits in any block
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
    return true;
}

// Repeated names stay in the list, as PairCoder uses their number as a weight.
std::vector<std::string> AllNames(const PciIdsList& list) {
    std::vector<std::string> names;
    for (const auto& [vendorId, vendor] : list.vendors) {
        names.push_back(vendor.name.text);
        for (const auto& [deviceId, device] : vendor.devices) {
            names.push_back(device.name.text);
            for (const auto& [key, name] : device.subsystems) {
                names.push_back(name.text);
            }
        }
    }
    return names;
}

// Each vendor comes before its devices and each device before its subsystems; PackBlocks relies on
// this for the parents it repeats.
std::vector<Record> Records(const PciIdsList& list, const PairCoder& pairs) {
    std::vector<Record> records;
    for (const auto& [vid, vendor] : list.vendors) {
        records.push_back(Record{Kind::Vendor, vid, 0, 0, 0, pairs.Code(vendor.name.text)});
        for (const auto& [did, device] : vendor.devices) {
            records.push_back(Record{Kind::Device, vid, did, 0, 0, pairs.Code(device.name.text)});
            for (const auto& [key, name] : device.subsystems) {
                records.push_back(Record{Kind::Subsystem, vid, did, key.first, key.second,
                                         pairs.Code(name.text)});
            }
        }
    }
    return records;
}

// How often each symbol stands in the records, the end symbols among them.
CanonicalCode MakeCode(const std::vector<Record>& records, size_t symbolCount) {
    std::vector<uint64_t> counts(symbolCount, 0);
    for (size_t i = 0; i < records.size(); ++i) {
        for (uint16_t symbol : records[i].symbols) {
            ++counts[symbol];
        }
        // The end symbol after a name depends on the next record. Parents repeated by PackBlocks
        // are not counted, which affects only how well the lengths fit: each symbol they use
        // occurs here at least once and so has a code.
        ++counts[i + 1 < records.size() ? EndSymbol(records[i + 1].kind) : Ids::kEndBlock];
    }
    counts[Ids::kEndBlock] += records.size() / 200 + 1;  // about one a block
    return MakeCanonical(CodeLengths(counts));
}

// Fixed-size version field first, then the two table sizes, the code, the pairs and one entry for
// each block. The version must fit in the field, as std::copy does not make the vector grow.
std::vector<uint8_t> Index(const std::string& version, const PairCoder& pairs,
                           const CanonicalCode& code, const std::vector<Block>& blocks) {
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
    for (const auto& [left, right] : pairs.Pairs()) {
        PutWord(index, left);
        PutWord(index, right);
    }
    // Twelve bytes an entry and no file offset: the blocks lie one after another in this order, so
    // an offset is the sum of the sizes before it.
    for (const Block& block : blocks) {
        for (uint16_t word : block.key) {
            PutWord(index, word);
        }
        PutWord(index, static_cast<uint16_t>(block.bytes.size()));
        PutWord(index, Fletcher16(block.bytes));
    }
    return index;
}

std::vector<uint8_t> Header(const std::vector<uint8_t>& index, const std::vector<Block>& blocks) {
    std::vector<uint8_t> header(Ids::kMagic, Ids::kMagic + Ids::kMagicBytes);
    header.resize(Ids::kHeaderBytes, 0);
    size_t largest = 0;
    for (const Block& block : blocks) {
        largest = std::max(largest, block.bytes.size());
    }
    const auto put = [&](uint16_t offset, size_t value) {
        header[offset] = static_cast<uint8_t>(value);
        header[offset + 1] = static_cast<uint8_t>(value >> 8);
    };
    put(Ids::kIndexBytesOffset, index.size());
    put(Ids::kBlockCountOffset, blocks.size());
    // Covers the index alone, but the index holds each block's checksum, so the blocks are tied to
    // it too.
    put(Ids::kChecksumOffset, Fletcher16(index));
    put(Ids::kLargestBlockOffset, largest);
    return header;
}

}  // namespace

// On failure `file` is left as it was and only `problem` is set.
bool PackIds(const PciIdsList& list, std::vector<uint8_t>& file, std::string& problem) {
    PairCoder pairs(AllNames(list));
    pairs.Learn(Ids::kMaxPairs);
    const std::vector<Record> records = Records(list, pairs);
    const CanonicalCode code = MakeCode(records, Ids::kFirstPair + pairs.Pairs().size());
    std::vector<Block> blocks;
    if (!PackBlocks(records, code, blocks)) {
        problem = "a record does not fit in a block";
        return false;
    }
    const std::vector<uint8_t> index = Index(list.version.text, pairs, code, blocks);
    // Checked before Header, which keeps just the low 16 bits of both numbers.
    if (index.size() > Ids::kMaxIndexBytes || blocks.size() > 0xFFFF) {
        problem = "too many names: the index would take " + std::to_string(index.size()) +
                  " bytes, more than " + std::to_string(Ids::kMaxIndexBytes);
        return false;
    }
    file = Header(index, blocks);
    file.insert(file.end(), index.begin(), index.end());
    for (const Block& block : blocks) {
        file.insert(file.end(), block.bytes.begin(), block.bytes.end());
    }
    return true;
}
