// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// BUSROLL.IDS: the header checked, the index read into a block of DOS
// memory with room for one data block behind it, and each lookup served
// from the one block whose first key is the last not above the function's.
#include "names/ids_database.h"

#include "names/ids_block.h"
#include "names/ids_format.h"
#include "names/ids_location.h"
#include "platform/seam/dos_services.h"

namespace {

constexpr uint16_t kNoBlock = 0xFFFF;
constexpr uint16_t kMarks = 64;  // block offsets kept, so that a lookup sums few sizes

struct Database {
    IdsState state;
    uint16_t handle;
    uint16_t indexBytes;
    uint16_t blockCount;
    uint16_t largestBlock;
    uint16_t blockOffset;   // in the segment, behind the index
    uint16_t blocksOffset;  // of the block table in the index
    uint16_t loadedBlock;
    uint16_t markStep;
    uint32_t marks[kMarks];
    IdsCode code;
    char version[Ids::kVersionBytes];
};

Database database;
IdsFound found;

uint16_t Word(const uint8_t* bytes, uint16_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint16_t IndexWord(uint16_t offset) {
    return ReadRealWord(database.code.segment, offset);
}

uint16_t BlockBytes(uint16_t block) {
    return IndexWord(database.blocksOffset + Ids::kBlockEntryBytes * block + 8);
}

// Fletcher's checksum with sums modulo 256, of `bytes` bytes of the
// segment: any one byte changed changes the first sum.
uint16_t Fletcher16(uint16_t segment, uint16_t offset, uint16_t bytes) {
    uint8_t sum1 = 0;
    uint8_t sum2 = 0;
    for (uint16_t i = 0; i < bytes; ++i) {
        sum1 = static_cast<uint8_t>(sum1 + ReadRealByte(segment, offset + i));
        sum2 = static_cast<uint8_t>(sum2 + sum1);
    }
    return static_cast<uint16_t>(sum2 << 8 | sum1);
}

bool ReadExactly(uint16_t handle, FarPointer buffer, uint16_t bytes) {
    uint16_t read = 0;
    return ReadFile(handle, nullptr, buffer, bytes, read) && read == bytes;
}

bool CheckHeader(const uint8_t* header) {
    for (uint16_t i = 0; i < Ids::kMagicBytes; ++i) {
        if (header[i] != Ids::kMagic[i]) {
            return false;
        }
    }
    database.indexBytes = Word(header, Ids::kIndexBytesOffset);
    database.blockCount = Word(header, Ids::kBlockCountOffset);
    database.largestBlock = Word(header, Ids::kLargestBlockOffset);
    return database.indexBytes >= Ids::kSymbolsOffset &&
           database.indexBytes <= Ids::kMaxIndexBytes && database.blockCount > 0 &&
           database.largestBlock > 0 && database.largestBlock <= Ids::kMaxBlockBytes;
}

// The version: printable, without '$', NUL-terminated within its field.
bool ReadVersion() {
    for (uint16_t i = 0; i < Ids::kVersionBytes; ++i) {
        const char c = static_cast<char>(ReadRealByte(database.code.segment, Ids::kVersionOffset + i));
        database.version[i] = c;
        if (c == '\0') {
            return i > 0;
        }
        if (c < 0x20 || c > 0x7E || c == '$') {
            return false;
        }
    }
    return false;
}

// The sizes of the tables add up to the index, and the code lengths to the
// symbols. The decoder checks each symbol and pair as it meets it, so a
// table that passes the checksum and these sizes cannot lead it astray.
bool CheckIndex() {
    IdsCode& code = database.code;
    const uint16_t pairCount = IndexWord(Ids::kPairCountOffset);
    const uint16_t symbolCount = IndexWord(Ids::kSymbolCountOffset);
    const uint32_t expected = Ids::kSymbolsOffset + 2u * symbolCount + 4u * pairCount +
                              static_cast<uint32_t>(Ids::kBlockEntryBytes) * database.blockCount;
    if (pairCount > Ids::kMaxPairs || expected != database.indexBytes) {
        return false;
    }
    code.symbolsOffset = Ids::kSymbolsOffset;
    code.pairsOffset = static_cast<uint16_t>(Ids::kSymbolsOffset + 2 * symbolCount);
    code.symbolLimit = static_cast<uint16_t>(Ids::kFirstPair + pairCount);
    database.blocksOffset = static_cast<uint16_t>(code.pairsOffset + 4 * pairCount);
    // Canonical codes: the first code of each length counted up from the one
    // before. The search ends at the first length whose `length` bits are
    // below its first code plus its count (below the first code too, which
    // only lengths that add up to more codes than bits can allow give).
    uint16_t total = 0;
    uint16_t first = 0;
    for (uint8_t length = 1; length <= Ids::kMaxCodeLength; ++length) {
        const uint16_t count = IndexWord(Ids::kLengthCountsOffset + 2 * (length - 1));
        code.codeLimits[length] = (static_cast<uint32_t>(first) + count) << (16 - length);
        code.placeBases[length] = static_cast<uint16_t>(total - first);
        total += count;
        first = static_cast<uint16_t>((first + count) << 1);
    }
    // The places of the end symbols, plus 1 (0, as the database was cleared,
    // for one without a code).
    for (uint16_t place = 0; place < symbolCount; ++place) {
        const uint16_t symbol = IndexWord(code.symbolsOffset + 2 * place);
        if (symbol >= Ids::kEndVendor && symbol < Ids::kFirstPair) {
            code.endPlaces[symbol - Ids::kEndVendor] = static_cast<uint16_t>(place + 1);
        }
    }
    return total == symbolCount && ReadVersion();
}

// Every block within the file, the last one ending where the file does;
// the offset of every markStep-th block marked on the way.
bool CheckBlocks(uint32_t fileBytes) {
    uint32_t end = Ids::kHeaderBytes + static_cast<uint32_t>(database.indexBytes);
    database.markStep = static_cast<uint16_t>(database.blockCount / kMarks + 1);
    for (uint16_t i = 0; i < database.blockCount; ++i) {
        if (i % database.markStep == 0) {
            database.marks[i / database.markStep] = end;
        }
        const uint16_t bytes = BlockBytes(i);
        if (bytes == 0 || bytes > database.largestBlock) {
            return false;
        }
        end += bytes;
    }
    return end == fileBytes;
}

IdsState ReadIndex(uint16_t handle) {
    uint8_t header[Ids::kHeaderBytes];
    uint16_t read = 0;
    uint32_t fileBytes = 0;
    uint32_t start = 0;
    // Nothing is read past the end: the header only from a file that holds
    // it, the index only when the file holds that too.
    if (!SeekFile(handle, kSeekFromEnd, 0, fileBytes) || fileBytes < Ids::kHeaderBytes ||
        !SeekFile(handle, kSeekFromStart, 0, start) ||
        !ReadFile(handle, header, FarPointer{0, 0}, Ids::kHeaderBytes, read) ||
        read != Ids::kHeaderBytes || !CheckHeader(header) ||
        fileBytes < static_cast<uint32_t>(Ids::kHeaderBytes) + database.indexBytes) {
        return kIdsDamaged;
    }
    const uint16_t indexParagraphs = static_cast<uint16_t>((database.indexBytes + 15u) / 16u);
    uint16_t segment = 0;
    const uint16_t blockParagraphs = static_cast<uint16_t>((database.largestBlock + 15u) / 16u);
    if (!AllocateMemory(indexParagraphs + blockParagraphs, segment)) {
        return kIdsNoMemory;
    }
    database.code.segment = segment;
    database.blockOffset = static_cast<uint16_t>(indexParagraphs * 16u);
    if (!ReadExactly(handle, FarPointer{0, segment}, database.indexBytes) ||
        Fletcher16(segment, 0, database.indexBytes) != Word(header, Ids::kChecksumOffset) ||
        !CheckIndex() || !CheckBlocks(fileBytes)) {
        return kIdsDamaged;
    }
    return kIdsReady;
}

// Whether the first key of `block` is above `key`.
bool StartsAbove(uint16_t block, const IdsKey& key) {
    const uint16_t entry = database.blocksOffset + Ids::kBlockEntryBytes * block;
    for (uint16_t w = 0; w < 4; ++w) {
        const uint16_t first = IndexWord(entry + 2 * w);
        if (first != key.id[w]) {
            return first > key.id[w];
        }
    }
    return false;
}

// The block for `key`: the last whose first key is not above it (the
// first block when all are), by halving; its offset in the file from the
// nearest mark.
uint16_t FindBlock(const IdsKey& key, uint32_t& fileOffset) {
    uint16_t low = 0;
    uint16_t high = database.blockCount;
    while (high - low > 1) {
        const uint16_t middle = static_cast<uint16_t>(low + (high - low) / 2);
        if (StartsAbove(middle, key)) {
            high = middle;
        } else {
            low = middle;
        }
    }
    uint16_t block = static_cast<uint16_t>(low / database.markStep * database.markStep);
    fileOffset = database.marks[low / database.markStep];
    for (; block < low; ++block) {
        fileOffset += BlockBytes(block);
    }
    return low;
}

bool LoadBlock(uint16_t block, uint32_t fileOffset) {
    if (block == database.loadedBlock) {
        return true;
    }
    database.loadedBlock = kNoBlock;
    const uint16_t bytes = BlockBytes(block);
    uint32_t position = 0;
    const FarPointer buffer{database.blockOffset, database.code.segment};
    if (!SeekFile(database.handle, kSeekFromStart, fileOffset, position) ||
        position != fileOffset || !ReadExactly(database.handle, buffer, bytes) ||
        Fletcher16(buffer.segment, buffer.offset, bytes) !=
            IndexWord(database.blocksOffset + Ids::kBlockEntryBytes * block + 10)) {
        return false;
    }
    database.loadedBlock = block;
    return true;
}

const char* NameOrNull(const char* name) {
    return name[0] != '\0' ? name : nullptr;
}

}  // namespace

void OpenIdsDatabaseFile(uint16_t handle) {
    database = Database{};
    database.handle = handle;
    database.loadedBlock = kNoBlock;
    database.state = ReadIndex(handle);
    if (database.state != kIdsReady) {
        database.version[0] = '\0';
    }
}

void OpenIdsDatabase() {
    uint16_t handle = 0;
    if (!OpenIdsFile(handle)) {
        database = Database{};
        database.state = kIdsNotFound;
        return;
    }
    OpenIdsDatabaseFile(handle);
}

void CloseIdsDatabase() {
    if (database.state != kIdsClosed && database.state != kIdsNotFound) {
        CloseFile(database.handle);
    }
    database.state = kIdsClosed;
}

IdsState IdsDatabaseState() {
    return database.state;
}

const char* IdsVersion() {
    return database.state == kIdsReady ? database.version : "";
}

IdsNames LookUpIds(uint16_t vendor, uint16_t device, uint16_t subvendor, uint16_t subdevice) {
    IdsNames names{nullptr, nullptr, nullptr};
    if (database.state != kIdsReady) {
        return names;
    }
    const IdsKey key{{vendor, device, subvendor, subdevice}};
    uint32_t fileOffset = 0;
    const uint16_t block = FindBlock(key, fileOffset);
    if (!LoadBlock(block, fileOffset) ||
        !DecodeIdsBlock(database.code, database.blockOffset,
                        BlockBytes(block), key,
                        found)) {
        database.state = kIdsDamaged;
        database.version[0] = '\0';
        return names;
    }
    names.vendor = NameOrNull(found.name[0]);
    names.device = names.vendor != nullptr ? NameOrNull(found.name[1]) : nullptr;
    names.subsystem = names.device != nullptr ? NameOrNull(found.name[2]) : nullptr;
    return names;
}
