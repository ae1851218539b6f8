// The $PIR finder over an image of the BIOS area F0000h-FFFFFh: a small
// table of three slot entries, and damaged copies of it.
#include "platform/linux/pir_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Version 1.0, table size 50h (the header and three entries), the router at
// 00:01.0 (8086:7000), checksum 45h. Entries: device 1 on the board, device
// 3 in slot 1, device 4 in slot 2, each pin on its own link 60h-63h.
const uint8_t kTable[] = {
    0x24, 0x50, 0x49, 0x52, 0x00, 0x01, 0x50, 0x00, 0x00, 0x08, 0x00, 0x00, 0x86, 0x80, 0x00, 0x70,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x45,
    0x00, 0x08, 0x60, 0xf8, 0xde, 0x61, 0xf8, 0xde, 0x62, 0xf8, 0xde, 0x63, 0xf8, 0xde, 0x00, 0x00,
    0x00, 0x18, 0x61, 0xf8, 0xde, 0x62, 0xf8, 0xde, 0x63, 0xf8, 0xde, 0x60, 0xf8, 0xde, 0x01, 0x00,
    0x00, 0x20, 0x62, 0xf8, 0xde, 0x63, 0xf8, 0xde, 0x60, 0xf8, 0xde, 0x61, 0xf8, 0xde, 0x02, 0x00,
};
constexpr size_t kChecksum = 31;

const RoutingTableEntry kEntries[] = {
    {0x00, 0x08, 0x60, 0xf8, 0xde, 0x61, 0xf8, 0xde, 0x62, 0xf8, 0xde, 0x63, 0xf8, 0xde, 0x00, 0x00},
    {0x00, 0x18, 0x61, 0xf8, 0xde, 0x62, 0xf8, 0xde, 0x63, 0xf8, 0xde, 0x60, 0xf8, 0xde, 0x01, 0x00},
    {0x00, 0x20, 0x62, 0xf8, 0xde, 0x63, 0xf8, 0xde, 0x60, 0xf8, 0xde, 0x61, 0xf8, 0xde, 0x02, 0x00},
};

std::vector<uint8_t> Table() {
    return std::vector<uint8_t>(std::begin(kTable), std::end(kTable));
}

struct Change {
    size_t offset;
    uint8_t value;
};

// The first `length` bytes of the table with `changes` made; resealed,
// its bytes still sum to 0, so that only the change itself can make the
// finder refuse it.
std::vector<uint8_t> Changed(std::initializer_list<Change> changes, bool resealed,
                             size_t length = sizeof kTable) {
    std::vector<uint8_t> table = Table();
    table.resize(length);
    for (const Change& change : changes) {
        table[change.offset] = change.value;
    }
    if (resealed) {
        table[kChecksum] = 0;
        uint8_t sum = 0;
        for (uint8_t byte : table) {
            sum = static_cast<uint8_t>(sum + byte);
        }
        table[kChecksum] = static_cast<uint8_t>(-sum);
    }
    return table;
}

std::vector<uint8_t> AreaWith(const std::vector<uint8_t>& table, size_t offset) {
    std::vector<uint8_t> area(kBiosAreaSize, 0x00);
    std::memcpy(area.data() + offset, table.data(), std::min(table.size(), area.size() - offset));
    return area;
}

TEST(PirTableTest, FindsTheTableAndItsEntries) {
    const std::optional<PirTable> table = FindPirTable(AreaWith(Table(), 0x5A40));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->address, 0xF5A40u);
    EXPECT_EQ(table->entries, std::vector<RoutingTableEntry>(std::begin(kEntries), std::end(kEntries)));
}

TEST(PirTableTest, DamagedCopiesAreNotTables) {
    const struct Case {
        const char* what;
        std::vector<uint8_t> table;
        size_t offset;
    } cases[] = {
        {"bad checksum (slot 1 made 3)", Changed({{0x2E, 0x03}}, false), 0x5A40},
        {"size 48h, not a multiple of 16", Changed({{6, 0x48}}, true), 0x5A40},
        {"size 10h, below the header", Changed({{6, 0x10}}, true), 0x5A40},
        {"size 0", Changed({{6, 0x00}}, true), 0x5A40},
        {"version 1.1", Changed({{4, 0x01}}, true), 0x5A40},
        {"version 2.0", Changed({{5, 0x02}}, true), 0x5A40},
        {"signature off a 16-byte boundary", Table(), 0x5A48},
        {"signature on a 4-byte boundary", Table(), 0x5A44},
        {"table running past FFFFFh", Table(), 0xFFD0},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(FindPirTable(AreaWith(c.table, c.offset))) << c.what;
    }
}

TEST(PirTableTest, TableEndingAtFFFFFhIsFound) {
    const std::optional<PirTable> table = FindPirTable(AreaWith(Table(), 0xFFB0));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->address, 0xFFFB0u);
    EXPECT_EQ(table->entries.size(), 3u);
}

TEST(PirTableTest, HeaderAloneIsATableWithoutEntries) {
    const std::vector<uint8_t> header = Changed({{6, 0x20}}, true, 32);
    const std::optional<PirTable> table = FindPirTable(AreaWith(header, 0x0000));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->address, 0xF0000u);
    EXPECT_TRUE(table->entries.empty());
}

TEST(PirTableTest, SearchGoesOnPastAFailedSignature) {
    std::vector<uint8_t> area = AreaWith(Table(), 0x9000);
    const std::vector<uint8_t> damaged = Changed({{kChecksum, 0xBA}}, false);
    std::memcpy(area.data() + 0x1000, damaged.data(), damaged.size());
    std::memcpy(area.data() + 0x2000, "$PIR", 4);  // text that only starts like a table
    const std::optional<PirTable> table = FindPirTable(area);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->address, 0xF9000u);
}

TEST(PirTableTest, AreaWithoutSignatureOrTooShortHasNoTable) {
    EXPECT_FALSE(FindPirTable(std::vector<uint8_t>(kBiosAreaSize, 0xFF)));
    const std::vector<uint8_t> area = AreaWith(Table(), 0);
    EXPECT_FALSE(FindPirTable(std::span<const uint8_t>(area.data(), 0x40)))
        << "an area shorter than the table it holds";
}

}  // namespace
