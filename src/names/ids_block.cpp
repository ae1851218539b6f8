// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The block decoder: a bit stream of records, each its IDs (Exp-Golomb
// steps or plain 16-bit words) and its name in canonical Huffman codes of
// bytes and pairs, ended by the symbol that says what follows.
#include "names/ids_block.h"

#include "names/ids_format.h"
#include "platform/seam/seam.h"

namespace {

constexpr uint16_t kBadSymbol = 0xFFFF;

// The block's bits through a window of up to 32, the next bit at bit 31,
// filled a byte at a time: a code is found from one look at 16 bits.
struct BitReader {
    uint16_t segment;
    uint16_t offset;   // of the next byte not yet in the window
    uint16_t end;      // offset past the block
    uint8_t count;     // bits held in `window`
    bool overrun;      // a bit was taken past the block's end
    uint32_t window;   // 0 past the block's end
};

// The next 16 bits without taking them, 0 past the block's end.
uint16_t PeekBits(BitReader& in) {
    while (in.count <= 24 && in.offset != in.end) {
        in.window |= static_cast<uint32_t>(ReadRealByte(in.segment, in.offset++)) << (24 - in.count);
        in.count = static_cast<uint8_t>(in.count + 8);
    }
    return static_cast<uint16_t>(in.window >> 16);
}

// Takes `count` (at most 16) bits looked at; more than the block holds is
// an overrun, and what follows reads as 0.
void TakeBits(BitReader& in, uint8_t count) {
    in.window <<= count;
    if (count > in.count) {
        in.overrun = true;
        in.count = 0;
        return;
    }
    in.count = static_cast<uint8_t>(in.count - count);
}

// The next `count` bits (at most 16) as a number.
uint16_t ReadBits(BitReader& in, uint8_t count) {
    const uint16_t value = static_cast<uint16_t>(PeekBits(in) >> (16 - count));
    TakeBits(in, count);
    return value;
}

uint16_t ReadBit(BitReader& in) {
    return ReadBits(in, 1);
}

// Exp-Golomb of order 0: n zero bits, then n + 1 bits of value + 1. The
// value is at most 2^17 - 2; the caller adds it to a 16-bit ID step. The
// zeros are counted in one look at 16 bits; a 17th zero, or bits past the
// block's end, make no step.
bool ReadGamma(BitReader& in, uint32_t& value) {
    uint16_t bits = PeekBits(in);
    uint8_t zeros = 0;
    while (zeros < Ids::kMaxGammaZeros && (bits & 0x8000) == 0) {
        bits = static_cast<uint16_t>(bits << 1);
        ++zeros;
    }
    ReadBits(in, zeros);  // takes the zeros counted
    if (ReadBit(in) == 0) {
        return false;
    }
    const uint32_t shifted = static_cast<uint32_t>(1) << zeros | ReadBits(in, zeros);
    value = shifted - 1;
    return !in.overrun;
}

// The place of the next symbol in the canonical order (kBadSymbol when no
// code fits), from one look at the next 16 bits: the shortest length whose
// limit they are below; a code longer than the bits left is an overrun.
uint16_t ReadCodeIndex(const IdsCode& code, BitReader& in) {
    const uint16_t bits = PeekBits(in);
    for (uint8_t length = 1; length <= Ids::kMaxCodeLength; ++length) {
        if (bits < code.codeLimits[length]) {
            TakeBits(in, length);
            return static_cast<uint16_t>(code.placeBases[length] + (bits >> (16 - length)));
        }
    }
    return kBadSymbol;
}

// Names are printable ASCII without '$', which would end DOS's print string.
bool IsNameByte(uint16_t symbol) {
    return symbol >= 0x20 && symbol <= 0x7E && symbol != '$';
}

// Appends the bytes of `symbol` to `name`: a pair is taken apart on a small
// stack, left half first. False for a name that is too long or too deep.
bool AppendSymbol(const IdsCode& code, uint16_t symbol, char* name, uint16_t& length) {
    uint16_t stack[Ids::kMaxPairDepth + 2];
    uint8_t depth = 0;
    stack[depth++] = symbol;
    while (depth > 0) {
        const uint16_t top = stack[--depth];
        if (top < Ids::kEndVendor) {
            if (!IsNameByte(top) || length == Ids::kMaxNameBytes) {
                return false;
            }
            name[length++] = static_cast<char>(top);
            continue;
        }
        if (top < Ids::kFirstPair || top >= code.symbolLimit || depth + 2 > Ids::kMaxPairDepth + 2) {
            return false;  // an end symbol or no pair at all inside a pair, or too deep
        }
        const uint16_t pair = code.pairsOffset + 4 * (top - Ids::kFirstPair);
        stack[depth++] = ReadRealWord(code.segment, pair + 2);
        stack[depth++] = ReadRealWord(code.segment, pair);
    }
    return true;
}

// Reads a name up to its end symbol, into `name` when it is not null, and
// gives that end symbol (kBadSymbol for a broken name).
uint16_t ReadName(const IdsCode& code, BitReader& in, char* name) {
    uint16_t length = 0;
    for (;;) {
        const uint16_t place = ReadCodeIndex(code, in);
        if (in.overrun || place == kBadSymbol) {
            return kBadSymbol;
        }
        // A name passed over needs only its end: the ends' places are known.
        uint16_t symbol = 0;
        if (name == nullptr) {
            for (uint8_t end = 0; end < 4; ++end) {
                if (code.endPlaces[end] == static_cast<uint16_t>(place + 1)) {
                    return Ids::kEndVendor + end;
                }
            }
            continue;
        }
        symbol = ReadRealWord(code.segment, code.symbolsOffset + 2 * place);
        if (symbol >= code.symbolLimit) {
            return kBadSymbol;
        }
        if (symbol >= Ids::kEndVendor && symbol < Ids::kFirstPair) {
            if (length == 0) {
                return kBadSymbol;
            }
            name[length] = '\0';
            return symbol;
        }
        if (!AppendSymbol(code, symbol, name, length)) {
            return kBadSymbol;
        }
    }
}

// Whether `at` (vendor, device, subvendor, subdevice) comes before, at or
// after `key` in its first `count` words.
int32_t Order(const uint16_t* at, const uint16_t* key, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
        if (at[i] != key[i]) {
            return static_cast<int32_t>(at[i]) - key[i];
        }
    }
    return 0;
}

// A vendor or device ID: the step from the one before in this vendor (or
// block), or from 0 for the first.
bool ReadStep(BitReader& in, uint16_t& id, bool first) {
    uint32_t step = 0;
    if (!ReadGamma(in, step)) {
        return false;
    }
    const uint32_t next = (first ? 0u : id + 1u) + step;
    id = static_cast<uint16_t>(next);
    return next <= 0xFFFF;
}

// A subsystem's IDs: a bit that says the subvendor is the one before, and
// then the step to its subdevice; else both IDs whole.
bool ReadSubsystemIds(BitReader& in, uint16_t* at, bool first) {
    if (ReadBit(in) != 0) {
        return !first && ReadStep(in, at[3], false);
    }
    at[2] = ReadBits(in, 16);
    at[3] = ReadBits(in, 16);
    return !in.overrun;
}

}  // namespace

bool DecodeIdsBlock(const IdsCode& code, uint16_t blockOffset, uint16_t bytes, const IdsKey& key,
                    IdsFound& found) {
    BitReader in{code.segment, blockOffset, static_cast<uint16_t>(blockOffset + bytes), 0, false, 0};
    uint16_t at[4] = {0, 0, 0, 0};
    bool seen[3] = {false, false, false};  // a record of each level read in this place
    found.name[0][0] = found.name[1][0] = found.name[2][0] = '\0';
    uint16_t end = Ids::kEndVendor;  // a block starts with a vendor record
    while (end != Ids::kEndBlock) {
        const uint8_t level = static_cast<uint8_t>(end - Ids::kEndVendor);
        const bool first = !seen[level];
        if (level > 0 && !seen[level - 1]) {
            return false;  // a device outside a vendor, a subsystem outside a device
        }
        if (!(level < 2 ? ReadStep(in, at[level], first) : ReadSubsystemIds(in, at, first))) {
            return false;
        }
        seen[level] = true;
        for (uint8_t below = level + 1; below < 3; ++below) {
            seen[below] = false;
        }
        // Records come in ascending order: past the key, nothing further is ours.
        const int32_t order = Order(at, key.id, level < 2 ? level + 1 : 4);
        if (order > 0) {
            return true;
        }
        end = ReadName(code, in, order == 0 ? found.name[level] : nullptr);
        if (end == kBadSymbol) {
            return false;
        }
    }
    return true;
}
