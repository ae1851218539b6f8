// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The layout of BUSROLL.IDS, the vendor, device and subsystem names of
// pci.ids, shared by its generator and its reader (docs/ids-file.md).
// Numbers are little-endian; the blocks are bit streams, MSB first.
#pragma once
#include <stdint.h>

namespace Ids {

// Header: magic, index size, block count, the index's checksum (Fletcher's,
// sums modulo 256: the second sum in the high byte), the largest block's size.
constexpr uint8_t kMagic[8] = {'B', 'U', 'S', 'I', 'D', 'S', 0x1A, 0x01};
constexpr uint16_t kMagicBytes = 8;
constexpr uint16_t kHeaderBytes = 16;
constexpr uint16_t kIndexBytesOffset = 8;
constexpr uint16_t kBlockCountOffset = 10;
constexpr uint16_t kChecksumOffset = 12;
constexpr uint16_t kLargestBlockOffset = 14;

// Index, right after the header: the pci.ids version, the code, the pairs
// and the block table.
constexpr uint16_t kVersionOffset = 0;
constexpr uint16_t kVersionBytes = 16;  // NUL-padded; at most 15 characters kept
constexpr uint16_t kPairCountOffset = 16;
constexpr uint16_t kSymbolCountOffset = 18;
constexpr uint16_t kLengthCountsOffset = 20;  // codes of length 1 to 15
constexpr uint8_t kMaxCodeLength = 15;
constexpr uint16_t kSymbolsOffset = kLengthCountsOffset + 2 * kMaxCodeLength;
constexpr uint16_t kBlockEntryBytes = 12;  // first key (4 words), size, checksum

// The index and one block share one 64 KB segment of DOS memory.
constexpr uint16_t kMaxBlockBytes = 4096;
constexpr uint16_t kMaxIndexBytes = 0xE000;

// Symbols: bytes of names, the ends of records, pairs of symbols.
constexpr uint16_t kEndVendor = 256;     // a vendor record follows
constexpr uint16_t kEndDevice = 257;     // a device record follows
constexpr uint16_t kEndSubsystem = 258;  // a subsystem record follows
constexpr uint16_t kEndBlock = 259;      // the block ends
constexpr uint16_t kFirstPair = 260;
constexpr uint16_t kMaxPairs = 2048;
constexpr uint8_t kMaxPairDepth = 30;  // pairs inside pairs, at most
constexpr uint16_t kMaxNameBytes = 255;
constexpr uint8_t kMaxGammaZeros = 16;  // an ID step of up to 65536

}  // namespace Ids
