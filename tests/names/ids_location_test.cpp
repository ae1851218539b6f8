// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Where BUSROLL.IDS is looked for: beside the program (its path from the
// environment block, DOS 3 and later), then in the current directory.
#include "names/ids_location.h"

#include <gtest/gtest.h>

#include "names/ids_database.h"
#include "names/ids_fixture.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/seam/seam.h"
#include "platform/sim/simulated_pc.h"

namespace {

// The small test file, with its version text changed to tell two copies apart.
std::string Copy(char mark) {
    std::string file = FileBytes(BUSROLL_TEST_IDS);
    const IdsParts parts = FindIdsParts(file);
    file[16] = mark;  // the version's first character
    PutWordAt(file, 12, IdsChecksum(file, 16, parts.indexBytes));
    return file;
}

TEST(IdsLocationTest, BesideTheProgramFirstThenTheCurrentDirectory) {
    struct Case {
        const char* what;
        const char* dos;
        const char* program;
        bool beside, here, besideIsDirectory;
        const char* version;  // "" for none found
    } const cases[] = {
        {"beside the program only", "6.22", "A:\\TOOLS\\BUSROLL.COM", true, false, false, "B099.01.02"},
        {"in the current directory only", "6.22", "A:\\TOOLS\\BUSROLL.COM", false, true, false,
         "H099.01.02"},
        {"both: the one beside the program", "6.22", "A:\\TOOLS\\BUSROLL.COM", true, true, false,
         "B099.01.02"},
        {"a directory beside the program", "6.22", "A:\\TOOLS\\BUSROLL.COM", true, true, true,
         "H099.01.02"},
        {"a program path with a drive only", "6.22", "A:BUSROLL.COM", false, true, false,
         "H099.01.02"},
        {"DOS 2 gives no path", "2.11", "A:\\TOOLS\\BUSROLL.COM", true, false, false, ""},
        {"no path in the environment", "6.22", "", true, false, false, ""},
        {"in neither place", "6.22", "A:\\TOOLS\\BUSROLL.COM", false, false, false, ""},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(std::string("bios\ndos version=") + c.dos + "\n"));
        pc.SetProgramPath(c.program);
        if (c.beside && c.besideIsDirectory) {
            pc.PlaceDirectory("A:\\TOOLS\\BUSROLL.IDS");
        } else if (c.beside) {
            pc.PlaceFile("A:\\TOOLS\\BUSROLL.IDS", Copy('B'));
        }
        if (c.here) {
            pc.PlaceFile("A:\\BUSROLL.IDS", Copy('H'));
        }
        OpenIdsDatabase();
        EXPECT_EQ(IdsDatabaseState(), c.version[0] != '\0' ? kIdsReady : kIdsNotFound) << c.what;
        EXPECT_STREQ(IdsVersion(), c.version) << c.what;
        CloseIdsDatabase();
    }
}

// The environment block read by DOS's rules: strings, each ended by a NUL,
// up to an empty one (a NUL where a string would begin, the first byte of
// a block without strings), then the count of strings that follow and the
// program's path; nothing read past the block's size in its memory control
// block.
TEST(IdsLocationTest, TheEnvironmentBlockIsReadByItsRulesWithinItsSize) {
    using namespace std::string_literals;
    const std::string path = "A:\\TOOLS\\BUSROLL.COM\0"s;  // 21 bytes
    const std::string strings = "COMSPEC=A:\\COMMAND.COM\0PATH=A:\\\0"s;
    // Strings of `bytes` bytes in all, for blocks that end where a case wants.
    const auto stringsOf = [](size_t bytes) { return "X=" + std::string(bytes - 3, 'v') + '\0'; };
    struct Case {
        const char* what;
        std::string block;
        uint16_t paragraphs;
        bool controlBlock;
        bool beside;  // BUSROLL.IDS found beside the program, else in A:\ //
    } const cases[] = {
        {"strings, the empty one, the count and the path", strings + "\0\1\0"s + path, 8, true, true},
        {"no strings: the first byte ends them", "\0\1\0"s + path, 2, true, true},
        {"no strings, and a blank path", "\0\1\0"s + "\0"s, 1, true, false},
        {"the path's NUL in the block's last byte", stringsOf(40) + "\0\1\0"s + path, 4, true, true},
        {"the path's NUL one byte past the block", stringsOf(41) + "\0\1\0"s + path, 4, true, false},
        {"the path past the block's end", stringsOf(40) + "\0\1\0"s + path, 3, true, false},
        {"the count past the block's end", std::string(14, 'S') + "\0\0\1\0"s + path, 1, true, false},
        {"a string without its end in the block, a path behind it",
         std::string(16, 'S') + "\0\0\1\0"s + path, 1, true, false},
        {"a block of no bytes", "\0\1\0"s + path, 0, true, false},
        {"a count of 0: no path", strings + "\0\0\0"s + path, 8, true, false},
        {"a count of 2: the path is the first", strings + "\0\2\0"s + path + "X\0"s, 8, true, true},
        // A block of 32 KB and more is read up to 32 KB, as is one that
        // has no memory control block (the boot edition keeps none).
        {"a block larger than 32 KB", strings + "\0\1\0"s + path, 0x9000, true, true},
        {"no memory control block", strings + "\0\1\0"s + path, 1, false, true},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText("bios\ndos version=6.22\n"));
        pc.SetEnvironmentBlock(c.block, c.paragraphs, c.controlBlock);
        pc.PlaceFile("A:\\TOOLS\\BUSROLL.IDS", Copy('B'));
        pc.PlaceFile("A:\\BUSROLL.IDS", Copy('H'));
        OpenIdsDatabase();
        EXPECT_STREQ(IdsVersion(), c.beside ? "B099.01.02" : "H099.01.02") << c.what;
        CloseIdsDatabase();
    }
}

// A paragraph before the block that is no memory control block of DOS's
// kinds ('M', 'Z') owned by the program is none: the block is read up to
// 32 KB.
TEST(IdsLocationTest, OnlyTheProgramsOwnControlBlockGivesTheSize) {
    using namespace std::string_literals;
    const std::string block = "\0\1\0A:\\TOOLS\\BUSROLL.COM\0"s;
    SimulatedPc pc(MachineFromText("bios\ndos version=6.22\n"));
    pc.PlaceFile("A:\\TOOLS\\BUSROLL.IDS", Copy('B'));
    pc.PlaceFile("A:\\BUSROLL.IDS", Copy('H'));
    const uint16_t environment = ReadRealWord(ProgramSegmentPrefix(), 0x2C);
    const uint16_t program = ProgramSegmentPrefix();
    struct Case {
        uint8_t kind;
        uint16_t owner;
        bool sizeCounts;  // the block's size of 1 paragraph, too small for the path
    } const cases[] = {
        {'M', program, true},
        {'Z', program, true},
        {'M', static_cast<uint16_t>(program + 1), false},
        {'Z', 0, false},
        {'m', program, false},
        {'X', program, false},
        {'\0', 0, false},
    };
    for (const Case& c : cases) {
        pc.SetEnvironmentBlock(block, 1);
        WriteRealByte(static_cast<uint16_t>(environment - 1), 0, c.kind);
        WriteRealByte(static_cast<uint16_t>(environment - 1), 1, static_cast<uint8_t>(c.owner));
        WriteRealByte(static_cast<uint16_t>(environment - 1), 2, static_cast<uint8_t>(c.owner >> 8));
        OpenIdsDatabase();
        EXPECT_STREQ(IdsVersion(), c.sizeCounts ? "H099.01.02" : "B099.01.02")
            << c.kind << " owner " << c.owner;
        CloseIdsDatabase();
    }
}

TEST(IdsLocationTest, AnOverlongProgramPathIsPassedOver) {
    SimulatedPc pc(MachineFromText("bios\n"));
    pc.SetProgramPath("A:\\" + std::string(200, 'D') + "\\BUSROLL.COM");
    pc.PlaceFile("A:\\BUSROLL.IDS", Copy('H'));
    OpenIdsDatabase();
    EXPECT_STREQ(IdsVersion(), "H099.01.02");
    CloseIdsDatabase();
}

}  // namespace
