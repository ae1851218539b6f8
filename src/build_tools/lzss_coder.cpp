// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The LZSS coder: the longest copy at each position from a hash chain of
// three-byte prefixes, then the cheapest parse from the end backwards.
#include "build_tools/lzss_coder.h"

#include <algorithm>

namespace Lzss {
namespace {

// Packs bytes into an LZSS stream and unpacks them again. Pack first finds the longest earlier
// match for each position, then lets CheapestParse choose between literals and copies from the end
// backwards, and last walks forward through those choices with a StreamWriter. Unpack reads the
// same format and stops at the given size, because the stream has no end mark.
constexpr size_t kHashBits = 13;
constexpr size_t kNoPosition = SIZE_MAX;
// One control bit plus the byte; a copy is one control bit plus two bytes.
constexpr size_t kLiteralBits = 9;
constexpr size_t kCopyBits = 17;

struct Copy {
    size_t length = 0;
    size_t distance = 0;
};

// Reads three bytes, so `at` must be at least that far from the end. Different prefixes can share
// a hash; CommonLength sorts them out.
size_t PrefixHash(const std::vector<uint8_t>& image, size_t at) {
    const uint32_t prefix = image[at] | image[at + 1] << 8 | image[at + 2] << 16;
    return (prefix * 2654435761u) >> (32 - kHashBits);
}

// The match may run past `at` into the bytes being matched: in "aaaaa" position 1 matches position
// 0 for 4 bytes at distance 1.
size_t CommonLength(const std::vector<uint8_t>& image, size_t from, size_t at) {
    const size_t limit = std::min(kLongestCopy, image.size() - at);
    size_t length = 0;
    while (length < limit && image[from + length] == image[at + length]) {
        ++length;
    }
    return length;
}

// For each position, the longest copy within the window (the nearest of
// equal length).
std::vector<Copy> LongestCopies(const std::vector<uint8_t>& image) {
    std::vector<Copy> copies(image.size());
    if (image.size() < kShortestCopy) {
        return copies;
    }
    std::vector<size_t> head(size_t{1} << kHashBits, kNoPosition);
    std::vector<size_t> previous(image.size(), kNoPosition);
    for (size_t at = 0; at + kShortestCopy <= image.size(); ++at) {
        const size_t hash = PrefixHash(image, at);
        // The chain runs from the nearest position to the farthest, so the search can stop at the
        // first one outside the window, and the strict comparison below keeps the nearest of equal
        // matches.
        for (size_t from = head[hash]; from != kNoPosition && at - from <= kWindowBytes; from = previous[from]) {
            const size_t length = CommonLength(image, from, at);
            if (length > copies[at].length) {
                copies[at] = {length, at - from};
                if (length == kLongestCopy) {
                    break;
                }
            }
        }
        // Entered after the search, so that a position does not find itself.
        previous[at] = head[hash];
        head[hash] = at;
    }
    return copies;
}

// choice[at]: 0 for a literal, else the length of the copy taken there.
std::vector<size_t> CheapestParse(const std::vector<Copy>& copies) {
    const size_t size = copies.size();
    std::vector<size_t> bits(size + 1, 0);
    std::vector<size_t> choice(size, 0);
    for (size_t at = size; at-- > 0;) {
        bits[at] = kLiteralBits + bits[at + 1];
        // Any shorter length is a valid copy at the same distance and may leave a cheaper rest.
        // Matches of 1 or 2 bytes, left by hash collisions, drop out here.
        for (size_t length = kShortestCopy; length <= copies[at].length; ++length) {
            const size_t cost = kCopyBits + bits[at + length];
            if (cost < bits[at]) {
                bits[at] = cost;
                choice[at] = length;
            }
        }
    }
    return choice;
}

// Item must run before an item's bytes are added, since it puts a new control byte in front of
// each group of eight. control_ is an index because the vector may move as it grows.
class StreamWriter {
public:
    void Literal(uint8_t byte) {
        Item(true);
        stream_.push_back(byte);
    }
    void CopyBack(size_t distance, size_t length) {
        Item(false);
        const size_t offset = distance - 1;
        stream_.push_back(static_cast<uint8_t>(offset & 0xFF));
        // Distance 300 and length 5 give offset 299 = 0x12B, stored as 2B 12.
        stream_.push_back(static_cast<uint8_t>((offset >> 8) << 4 | (length - kShortestCopy)));
    }
    std::vector<uint8_t> Finish() { return std::move(stream_); }

private:
    void Item(bool literal) {
        if (itemsLeft_ == 0) {
            control_ = stream_.size();
            stream_.push_back(0);
            itemsLeft_ = 8;
        }
        if (literal) {
            stream_[control_] |= static_cast<uint8_t>(1 << (8 - itemsLeft_));
        }
        --itemsLeft_;
    }
    std::vector<uint8_t> stream_;
    size_t control_ = 0;
    int itemsLeft_ = 0;
};

}  // namespace

std::vector<uint8_t> Pack(const std::vector<uint8_t>& image) {
    const std::vector<Copy> copies = LongestCopies(image);
    const std::vector<size_t> choice = CheapestParse(copies);
    StreamWriter writer;
    for (size_t at = 0; at < image.size();) {
        if (choice[at] == 0) {
            writer.Literal(image[at]);
            ++at;
        } else {
            writer.CopyBack(copies[at].distance, choice[at]);
            at += choice[at];
        }
    }
    return writer.Finish();
}

// Bytes after the last needed item are ignored, and size 0 gives an empty image, not a failure.
std::optional<std::vector<uint8_t>> Unpack(const std::vector<uint8_t>& stream, size_t unpackedSize) {
    std::vector<uint8_t> image;
    size_t in = 0;
    unsigned control = 0;
    int itemsLeft = 0;
    while (image.size() < unpackedSize) {
        if (itemsLeft == 0) {
            if (in >= stream.size()) {
                return std::nullopt;
            }
            control = stream[in++];
            itemsLeft = 8;
        }
        const bool literal = (control & 1) != 0;
        control >>= 1;
        --itemsLeft;
        if (literal) {
            if (in >= stream.size()) {
                return std::nullopt;
            }
            image.push_back(stream[in++]);
            continue;
        }
        if (in + 2 > stream.size()) {
            return std::nullopt;
        }
        const size_t distance = (stream[in + 1] >> 4 << 8 | stream[in]) + 1;
        const size_t length = (stream[in + 1] & 0x0F) + kShortestCopy;
        in += 2;
        if (distance > image.size() || image.size() + length > unpackedSize) {
            return std::nullopt;
        }
        // Byte by byte, as the stub copies: a copy may overlap its own output.
        for (size_t i = 0; i < length; ++i) {
            // The size grows with each byte, so a fixed distance moves the source along; distance
            // 1 repeats the last byte.
            const uint8_t byte = image[image.size() - distance];
            image.push_back(byte);
        }
    }
    return image;
}

}  // namespace Lzss
