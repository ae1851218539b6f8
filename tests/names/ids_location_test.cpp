// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Where BUSROLL.IDS is looked for: beside the program (its path from the
// environment block, DOS 3 and later), then in the current directory.
#include "names/ids_location.h"

#include <gtest/gtest.h>

#include "names/ids_database.h"
#include "names/ids_fixture.h"
#include "platform/machine_file/machine_from_text.h"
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

TEST(IdsLocationTest, AnOverlongProgramPathIsPassedOver) {
    SimulatedPc pc(MachineFromText("bios\n"));
    pc.SetProgramPath("A:\\" + std::string(200, 'D') + "\\BUSROLL.COM");
    pc.PlaceFile("A:\\BUSROLL.IDS", Copy('H'));
    OpenIdsDatabase();
    EXPECT_STREQ(IdsVersion(), "H099.01.02");
    CloseIdsDatabase();
}

}  // namespace
