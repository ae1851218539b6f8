// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The LZSS coder of the packed BUSROLL.COM, and its reference unpacker. The
// stream: a control byte, then the eight items it describes, lowest bit
// first; a 1 bit is a literal byte, a 0 bit a copy of two bytes LO, HI from
// (HI >> 4) * 256 + LO + 1 bytes back, (HI & 0Fh) + 3 bytes long. The
// unpacked size is kept apart (the stub's header): the stream ends there.
// unpack_stub.S (platform/dos) is the unpacker that runs under DOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Lzss {

constexpr size_t kWindowBytes = 4096;
constexpr size_t kShortestCopy = 3;
constexpr size_t kLongestCopy = 18;

// The stream of the fewest bits for this format (literals 9 bits, copies 17).
std::vector<uint8_t> Pack(const std::vector<uint8_t>& image);

// The image of unpackedSize bytes, or nothing when the stream is cut short
// or a copy reaches back before the image's first byte.
std::optional<std::vector<uint8_t>> Unpack(const std::vector<uint8_t>& stream, size_t unpackedSize);

}  // namespace Lzss
