// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// One block of BUSROLL.IDS in real-mode memory, decoded record by record
// until the names of one function are found or passed.
#pragma once
#include <stdint.h>

// The index's coding tables, as the block decoder reads them.
struct IdsCode {
    uint16_t segment;          // of the index and the block
    uint16_t symbolsOffset;    // symbols in canonical order, words
    uint16_t pairsOffset;      // pairs of symbols, two words each
    uint16_t symbolLimit;      // first symbol number not in use
    // For each code length 1 to 15: the next 16 bits begin with a code of
    // that length (the shortest that fits) when they are below its limit,
    // the first code past that length's codes, left-aligned; the code's
    // place in the canonical order is then its base plus the code.
    uint32_t codeLimits[16];
    uint16_t placeBases[16];
    uint16_t endPlaces[4];     // 1 + where symbols 256 to 259 stand in the code's order, 0 for none
};

// Vendor, device, subvendor and subdevice, in this order, as the block
// table's first keys are.
struct IdsKey {
    uint16_t id[4];
};

// Names found, vendor, device and subsystem, each a NUL-terminated text or
// empty (first byte 0).
struct IdsFound {
    char name[3][256];
};

// Decodes the block of `bytes` bytes at blockOffset; false when it is not
// a valid block. Every loop reads bits or fills a bounded name.
bool DecodeIdsBlock(const IdsCode& code, uint16_t blockOffset, uint16_t bytes, const IdsKey& key,
                    IdsFound& found);
