// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// BUSROLL.IDS through the core's reader on the simulated DOS: every name of
// the installed pci.ids found again, absent IDs absent, the reads bounded,
// and damaged files ending in the damaged state without a crash.
#include "names/ids_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "build_tools/ascii_names.h"
#include "build_tools/ids_packer.h"
#include "names/ids_fixture.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"

namespace {

// Places a packed names file on the simulated DOS drive, opens it through the reader and checks
// the resulting state, the version text and the names looked up. Opening reads and checks the
// header and the index; a block is read and checked when a lookup needs it, so damage inside a
// block shows only then. The reader keeps one global database, which is why Open closes the old
// one before it replaces the file. Once the state is damaged, lookups give no names. Tests that
// want to get past a checksum to the checks behind it write a new checksum after changing bytes.
constexpr char kPath[] = "A:\\BUSROLL.IDS";

class IdsDatabaseTest : public testing::Test {
protected:
    IdsDatabaseTest() : pc_(MachineFromText("bios\n")) {}
    // TearDown runs before the fixture's members are destroyed, so the database is closed while
    // the simulated DOS it was opened on still exists.
    void TearDown() override { CloseIdsDatabase(); }

    IdsState Open(std::string bytes) {
        // Tests call Open many times in a loop; without this the database of the previous round
        // would still be open when its file is replaced.
        CloseIdsDatabase();
        pc_.PlaceFile(kPath, std::move(bytes));
        OpenIdsDatabase();
        return IdsDatabaseState();
    }

    // A lookup, and the reads it made: at most one, of one block.
    IdsNames LookUp(uint16_t v, uint16_t d, uint16_t sv, uint16_t sd) {
        // The log also holds the reads made by opening, so this lookup's share is the difference
        // between two sizes.
        const size_t before = pc_.FileReads().size();
        const IdsNames names = LookUpIds(v, d, sv, sd);
        const size_t reads = pc_.FileReads().size() - before;
        EXPECT_LE(reads, 1u);
        if (reads == 1) {
            EXPECT_LE(pc_.FileReads().back().count, 4096u);
        }
        return names;
    }

    SimulatedPc pc_;
};

std::string Text(const char* name) {
    return name == nullptr ? "(absent)" : name;
}

// A name of pci.ids as BUSROLL.IDS holds it: in its ASCII form.
std::string Ascii(const std::string& name) {
    std::string ascii, problem;
    EXPECT_TRUE(AsciiText(name, ascii, problem)) << name << ": " << problem;
    return ascii;
}

TEST_F(IdsDatabaseTest, EveryNameOfPciIdsIsFoundAndEveryOtherIdIsAbsent) {
    // The expected names come from a plain parse of the text file, so they do not depend on the
    // packed file under test.
    const PciIds ids = ReadPciIds(BUSROLL_PCI_IDS);
    ASSERT_FALSE(ids.vendors.empty());
    ASSERT_EQ(Open(FileBytes(BUSROLL_IDS_FILE)), kIdsReady);
    EXPECT_EQ(std::string(IdsVersion()), ids.version);
    // The header and the index, once.
    ASSERT_EQ(pc_.FileReads().size(), 2u);
    EXPECT_EQ(pc_.FileReads()[0].position, 0u);

    size_t checked = 0;
    for (const auto& [v, vendor] : ids.vendors) {
        SCOPED_TRACE(testing::Message() << std::hex << "vendor " << v);
        // The device loop below has no rounds for such a vendor, so its name is checked here, with
        // a device ID that must be absent.
        if (vendor.devices.empty()) {
            const IdsNames names = LookUp(v, 0, 0, 0);
            EXPECT_EQ(Text(names.vendor), Ascii(vendor.name));
            EXPECT_EQ(names.device, nullptr);
        }
        for (const auto& [d, device] : vendor.devices) {
            // The device with a subsystem pci.ids does not list under it...
            const std::pair<uint16_t, uint16_t> absentSub{0xFFFF, 0xFFFF};
            // A device that does list FFFF:FFFF is passed over, since a name would then be the
            // right answer.
            if (device.subsystems.count(absentSub) == 0) {
                const IdsNames names = LookUp(v, d, absentSub.first, absentSub.second);
                EXPECT_EQ(Text(names.vendor), Ascii(vendor.name));
                EXPECT_EQ(Text(names.device), Ascii(device.name)) << std::hex << d;
                EXPECT_EQ(names.subsystem, nullptr) << std::hex << d;
            }
            // ...and with each one it lists, and a neighbour of each that it does not.
            for (const auto& [key, name] : device.subsystems) {
                const IdsNames names = LookUp(v, d, key.first, key.second);
                EXPECT_EQ(Text(names.vendor), Ascii(vendor.name));
                EXPECT_EQ(Text(names.device), Ascii(device.name));
                EXPECT_EQ(Text(names.subsystem), Ascii(name)) << std::hex << key.first << ":" << key.second;
                // The cast wraps FFFF to 0000 under the same subsystem vendor; the count below
                // decides whether the result is really unlisted. The neighbouring device and
                // vendor IDs further down wrap the same way.
                const std::pair<uint16_t, uint16_t> next{key.first,
                                                         static_cast<uint16_t>(key.second + 1)};
                if (device.subsystems.count(next) == 0) {
                    EXPECT_EQ(LookUp(v, d, next.first, next.second).subsystem, nullptr);
                }
                ++checked;
            }
            // A device ID next to this one that the vendor lacks.
            const uint16_t other = static_cast<uint16_t>(d + 1);
            if (vendor.devices.count(other) == 0) {
                // A missing device must not cost the vendor its name: the vendor is still given
                // and only the device is null.
                const IdsNames names = LookUp(v, other, 0, 0);
                EXPECT_EQ(Text(names.vendor), Ascii(vendor.name));
                EXPECT_EQ(names.device, nullptr) << std::hex << other;
            }
            ++checked;
        }
        // A vendor ID next to this one that pci.ids lacks.
        const uint16_t other = static_cast<uint16_t>(v + 1);
        // An ID just past a listed one is where a search that settles on the nearest lower key
        // would wrongly return that key's name.
        if (ids.vendors.count(other) == 0) {
            const IdsNames names = LookUp(other, 0, 0, 0);
            EXPECT_EQ(names.vendor, nullptr) << std::hex << other;
            EXPECT_EQ(names.device, nullptr);
        }
        ++checked;
        if (HasFailure()) {
            break;  // one vendor's failures say enough
        }
    }
    EXPECT_EQ(IdsDatabaseState(), kIdsReady);
    // Vendors, devices and subsystems each count once. The floor catches a parse that ended early,
    // which would let the loops pass after checking very little.
    EXPECT_GT(checked, 30000u);
}

TEST_F(IdsDatabaseTest, TruncatedAtAnyPartItIsDamaged) {
    const std::string file = FileBytes(BUSROLL_IDS_FILE);
    const IdsParts parts = FindIdsParts(file);
    // 0 to 15 cut inside the 16-byte header, 16 leaves the header alone, 17 adds one byte of the
    // index, and the last value falls in the middle of the index.
    std::vector<size_t> ends = {0, 1, 8, 15, 16, 17, 16 + parts.indexBytes / 2};
    // These cuts leave the header and the index whole, so their checksum still holds; the damage
    // shows in the block sizes, which no longer add up to the file's length.
    for (const auto& [offset, size] : parts.blocks) {
        ends.push_back(offset);  // every block boundary, the index's end among them
        ends.push_back(offset + size / 2);
    }
    ends.push_back(file.size() - 1);
    for (size_t end : ends) {
        EXPECT_EQ(Open(file.substr(0, end)), kIdsDamaged) << end;
        for (const FileRead& read : pc_.FileReads()) {
            // The ends are in ascending order, so reads logged for a shorter file also meet this
            // bound. An end added out of order could fail here because of an earlier round's
            // reads.
            EXPECT_LE(read.position + read.count, end) << "a read past the end at " << end;
        }
        EXPECT_EQ(LookUpIds(0x8086, 0x1237, 0, 0).vendor, nullptr);
        EXPECT_STREQ(IdsVersion(), "");
    }
    // A byte more is damage too: the blocks no longer end where the file does.
    EXPECT_EQ(Open(file + '\0'), kIdsDamaged);
}

TEST_F(IdsDatabaseTest, AnyByteOfHeaderOrIndexChangedIsDamage) {
    // Every byte of the small file; a spread of the large one's.
    for (const char* path : {BUSROLL_TEST_IDS, BUSROLL_IDS_FILE}) {
        const std::string file = FileBytes(path);
        const size_t indexEnd = FindIdsParts(file).indexStart + FindIdsParts(file).indexBytes;
        // Converting one side to std::string compares the text; two char pointers would be
        // compared by address. With step 97 the bytes tried are 0, 97, 194 and so on.
        const size_t step = path == std::string(BUSROLL_TEST_IDS) ? 1 : 97;
        for (size_t at = 0; at < indexEnd; at += step) {
            // All bits, the lowest bit and the highest bit. In the index any such change alters
            // the checksum's first sum, which is kept modulo 256; modulo 255 a byte going from 00h
            // to FFh would go unnoticed.
            for (uint8_t flip : {0xFF, 0x01, 0x80}) {
                std::string changed = file;
                changed[at] = static_cast<char>(changed[at] ^ flip);
                if (at >= 14 && at < 16) {
                    continue;  // the largest block's size: see the test below
                }
                EXPECT_EQ(Open(changed), kIdsDamaged) << path << " byte " << at;
            }
        }
    }
}

TEST_F(IdsDatabaseTest, TheLargestBlockSizeBoundsEveryBlock) {
    const std::string file = FileBytes(BUSROLL_IDS_FILE);
    const IdsParts parts = FindIdsParts(file);
    size_t largest = 0;
    for (const auto& [offset, size] : parts.blocks) {
        largest = std::max(largest, size);
    }
    ASSERT_EQ(WordAt(file, 14), largest);
    // The rows need a largest block below 4096 bytes: at 4096, largest + 1 would be 4097, which
    // the last row expects to be refused.
    struct Case {
        size_t value;
        IdsState state;
    } const cases[] = {
        {largest, kIdsReady},
        {largest + 1, kIdsReady},  // a looser bound costs memory only
        {4096, kIdsReady},
        {largest - 1, kIdsDamaged},
        {0, kIdsDamaged},
        {4097, kIdsDamaged},
    };
    for (const Case& c : cases) {
        std::string changed = file;
        // This word lies in the header, before offset 16 where the index checksum starts, so no
        // checksum has to be written again.
        PutWordAt(changed, 14, static_cast<uint16_t>(c.value));
        EXPECT_EQ(Open(changed), c.state) << c.value;
    }
}

TEST_F(IdsDatabaseTest, ADamagedBlockEndsTheNamesWhereItIsMet) {
    std::string file = FileBytes(BUSROLL_IDS_FILE);
    const IdsParts parts = FindIdsParts(file);
    // The block of vendor 8086 device 1237.
    size_t block = 0;
    // Each 12-byte table entry begins with the vendor and device of the block's first key. The
    // table is in ascending order, so the last entry not above 8086:1237 is the one kept; pairs
    // compare the vendor first.
    for (size_t i = 0; i < parts.blocks.size(); ++i) {
        const size_t entry = parts.blockTable + 12 * i;
        if (std::make_pair(WordAt(file, entry), WordAt(file, entry + 2)) <=
            std::make_pair(uint16_t{0x8086}, uint16_t{0x1237})) {
            block = i;
        }
    }
    // One bit changes in the middle of the block and its checksum in the index is left alone, so
    // the two disagree when the block is read.
    file[parts.blocks[block].first + parts.blocks[block].second / 2] ^= 0x10;
    ASSERT_EQ(Open(file), kIdsReady);  // blocks are checked as they are read
    // This lookup has to come before the one that meets the damage: the same ID gives a name here
    // and none afterwards.
    EXPECT_NE(LookUpIds(0x1002, 0x0000, 0, 0).vendor, nullptr);
    EXPECT_EQ(LookUpIds(0x8086, 0x1237, 0, 0).vendor, nullptr);
    EXPECT_EQ(IdsDatabaseState(), kIdsDamaged);
    EXPECT_EQ(LookUpIds(0x1002, 0x0000, 0, 0).vendor, nullptr);  // and none after it
}

// With valid checksums the damaged bits get as far as the decoder, which has to cope with them: a
// lookup may give names or end in damage, but must not crash or return an overlong name.
TEST_F(IdsDatabaseTest, BlocksOfAnyBitsWithTheirChecksumsEndInNamesOrDamage) {
    const std::string file = FileBytes(BUSROLL_IDS_FILE);
    const IdsParts parts = FindIdsParts(file);
    // A fixed seed gives the same bits on each run, so a failure can be repeated.
    uint32_t seed = 1;
    for (int round = 0; round < 3; ++round) {
        std::string changed = file;
        for (size_t i = 0; i < parts.blocks.size(); ++i) {
            const auto [offset, size] = parts.blocks[i];
            for (size_t b = 0; b < size; ++b) {
                // The low bits of such a generator repeat after short periods, so the noise is
                // taken from bits 16 to 23.
                seed = seed * 1103515245u + 12345u;
                // round 0: all bits random; 1: a few bits changed; 2: all zero
                const uint8_t noise = static_cast<uint8_t>(seed >> 16);
                if (round == 0) {
                    changed[offset + b] = static_cast<char>(noise);
                } else if (round == 1 && noise < 8) {
                    // Noise is below 8 for about one byte in 32 and also picks the bit: noise 5
                    // flips bit 5, an XOR with 20h.
                    changed[offset + b] = static_cast<char>(changed[offset + b] ^ (1 << (noise & 7)));
                } else if (round == 2) {
                    changed[offset + b] = 0;
                }
            }
            // The block's checksum is the last word of its table entry, at offset 10. The table is
            // part of the index, so the index checksum can be computed only after this loop has
            // finished.
            PutWordAt(changed, parts.blockTable + 12 * i + 10, IdsChecksum(changed, offset, size));
        }
        PutWordAt(changed, 12, IdsChecksum(changed, 16, parts.indexBytes));
        for (size_t i = 0; i < parts.blocks.size(); ++i) {
            // Opened anew for each block, because damage met in one block would end the names for
            // the blocks after it.
            ASSERT_EQ(Open(changed), kIdsReady);
            const size_t entry = parts.blockTable + 12 * i;
            // The four words of the entry are the block's first key, which the changes above left
            // alone, so the lookup leads to this block.
            const IdsNames names =
                LookUp(WordAt(changed, entry), WordAt(changed, entry + 2),
                       WordAt(changed, entry + 4), WordAt(changed, entry + 6));
            for (const char* name : {names.vendor, names.device, names.subsystem}) {
                if (name != nullptr) {
                    EXPECT_LE(std::string(name).size(), 255u);
                    EXPECT_EQ(std::string(name).find('$'), std::string::npos);
                }
            }
        }
    }
}

// A file of one vendor whose name is one byte, coded as one symbol: the
// symbol's entry in the index changed to each other byte gives a name of
// that byte. Only 20h to 7Eh save '$' are name bytes.
TEST_F(IdsDatabaseTest, ANameByteOutsidePrintableAsciiIsDamage) {
    PciIdsList list;
    list.version = {"2099.01.02", 1};
    list.vendors[0x1234].name = {"Q", 2};
    std::vector<uint8_t> packed;
    std::string problem;
    ASSERT_TRUE(PackIds(list, packed, problem)) << problem;
    const std::string file(packed.begin(), packed.end());
    // The index starts at 16 and its symbol table 50 bytes further on, two bytes to a symbol:
    // symbol 3 is at 16 + 50 + 6 = 72.
    const size_t symbols = WordAt(file, 16 + 18);
    size_t entry = 0;
    for (size_t i = 0; i < symbols; ++i) {
        if (WordAt(file, 16 + 50 + 2 * i) == 'Q') {
            entry = 16 + 50 + 2 * i;
        }
    }
    // 0 can stand for "not found" because no symbol lies below offset 66.
    ASSERT_NE(entry, 0u);
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::string changed = file;
        PutWordAt(changed, entry, static_cast<uint16_t>(byte));
        // Without a new checksum Open would refuse the file and the symbol would not be decoded at
        // all.
        PutWordAt(changed, 12, IdsChecksum(changed, 16, WordAt(changed, 8)));
        ASSERT_EQ(Open(changed), kIdsReady) << byte;  // names are checked as they are decoded
        // '$' is printable but excluded; it ends a string for the DOS print function, so a name
        // holding one would be cut short there.
        const bool nameByte = byte >= 0x20 && byte <= 0x7E && byte != '$';
        const IdsNames names = LookUpIds(0x1234, 0, 0, 0);
        if (nameByte) {
            EXPECT_EQ(Text(names.vendor), std::string(1, static_cast<char>(byte))) << byte;
        } else {
            EXPECT_EQ(names.vendor, nullptr) << byte;
            EXPECT_EQ(IdsDatabaseState(), kIdsDamaged) << byte;
        }
    }
}

TEST_F(IdsDatabaseTest, OtherFilesOfThatNameAreDamagedOrNotFound) {
    struct Case {
        const char* what;
        std::string bytes;
        IdsState state;
    } const cases[] = {
        {"empty", "", kIdsDamaged},
        {"pci.ids itself", FileBytes(BUSROLL_PCI_IDS), kIdsDamaged},
        {"a machine file", "bios\n00:00.0 x\n00: 86 80 37 12\n", kIdsDamaged},
        {"the magic alone", std::string("BUSIDS\x1a\x01", 8), kIdsDamaged},
        {"a header of zeros after the magic", std::string("BUSIDS\x1a\x01", 8) + std::string(64, '\0'),
         kIdsDamaged},
        {"another version of the format", "BUSIDS\x1a\x02" + FileBytes(BUSROLL_IDS_FILE).substr(8),
         kIdsDamaged},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.bytes), c.state) << c.what;
    }
    CloseIdsDatabase();
    // The directory has the very path the database is opened by. It counts as no file at all,
    // hence not found and not damaged.
    pc_.PlaceDirectory(kPath);
    OpenIdsDatabase();
    EXPECT_EQ(IdsDatabaseState(), kIdsNotFound);
    EXPECT_EQ(LookUpIds(0x8086, 0x1237, 0, 0).vendor, nullptr);
}

TEST_F(IdsDatabaseTest, WithoutMemoryFromDosThereAreNoNames) {
    // A second machine beside the fixture's pc_; the open must reach this one, whose DOS refuses
    // memory, for the state below to come out.
    SimulatedPc pc(MachineFromText("bios\ndos memory=fail\n"));
    pc.PlaceFile(kPath, FileBytes(BUSROLL_IDS_FILE));
    OpenIdsDatabase();
    EXPECT_EQ(IdsDatabaseState(), kIdsNoMemory);
    EXPECT_EQ(LookUpIds(0x8086, 0x1237, 0, 0).vendor, nullptr);
    // Closes before the local machine is destroyed at the end of the test; TearDown comes after
    // that. It closes once more, so a second close has to do nothing.
    CloseIdsDatabase();
}

TEST_F(IdsDatabaseTest, TheSamePciIdsGivesTheSameBytes) {
    const std::string again = testing::TempDir() + "again.ids";
    const std::string command =
        std::string(BUSROLL_IDS_PROGRAM) + " " + BUSROLL_PCI_IDS + " -o " + again + " >/dev/null";
    // Runs the packer as a program of its own, through the shell. A nonzero status stops the test
    // before a missing or partial file is compared.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing two whole files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(FileBytes(again.c_str()) == FileBytes(BUSROLL_IDS_FILE));
    const std::string file = FileBytes(BUSROLL_IDS_FILE);
    // Both sides are scaled to stay in whole numbers: a pci.ids of 1000000 bytes allows a packed
    // file of up to 350000.
    EXPECT_LE(file.size() * 100, FileBytes(BUSROLL_PCI_IDS).size() * 35) << "35 % of pci.ids";
    std::remove(again.c_str());
}

}  // namespace
