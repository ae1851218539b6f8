// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Binary search of the name tables, which are sorted by their 16-bit key.
#pragma once
#include <stdint.h>

// The name of the entry whose `key` field equals `key`, or null.
template <typename Entry>
const char* FindSortedName(const Entry* table, uint16_t count, uint16_t Entry::*keyField,
                           uint16_t key) {
    uint16_t low = 0;
    uint16_t high = count;
    while (low < high) {
        const uint16_t middle = static_cast<uint16_t>((low + high) / 2);
        const uint16_t entryKey = table[middle].*keyField;
        if (entryKey == key) {
            return table[middle].name;
        }
        if (entryKey < key) {
            low = static_cast<uint16_t>(middle + 1);
        } else {
            high = middle;
        }
    }
    return nullptr;
}
