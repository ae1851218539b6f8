// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Start-up: the banner, the refusal of the Windows NT family's DOS box, the
// maker tag and the PC-98 test.
#include <gtest/gtest.h>

#include <string>

#include "driver/start_up.h"
#include "names/class_names.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"

namespace {

// Runs the whole program on a simulated PC described by a few lines of machine text, then checks
// the exit code, the printed text and the global state the run leaves behind. Apart from the
// refusal cases the machines have no BIOS, so a run ends early and its first line is what gets
// compared.
const char kTitle[] = "PCI device list [ Busroll ] Version 1.48";
const char kRefusal[] =
    "\r\nIllegal MS-DOS version.\r\n"
    "This program cannot run on Windows NT/2000/XP command prompt.\r\n";
const char kPlainTag[] = " Kestrix \r\n";

// Without a "\r\n" in the output, find gives npos and npos + 2 wraps to 1, so the result is at
// most one character and the comparison fails instead of throwing.
std::string FirstLine(const std::string& output) {
    return output.substr(0, output.find("\r\n") + 2);
}

TEST(StartUpTest, WindowsNtDosBoxIsRefusedWhateverTheOptions) {
    for (const char* word : {"", "-x", "-r", "-p"}) {
        SimulatedPc pc(MachineFromText("dos version=5.50\n"));
        pc.SetCommandWords({word});
        EXPECT_EQ(pc.Run(), 128) << word;
        // The whole output is compared: the refusal follows the title directly, with no maker tag
        // between.
        EXPECT_EQ(pc.Output(), std::string(kTitle) + kRefusal) << word;
    }
}

TEST(StartUpTest, OtherDosVersionsRun) {
    // 5.05 and 5.00 share their major number with the refused 5.50, so the minor number has to
    // count too.
    for (const char* version : {"5.00", "6.22", "7.10", "5.05"}) {
        SimulatedPc pc(MachineFromText(std::string("bios present=no\ndos version=") + version + "\n"));
        EXPECT_EQ(pc.Run(), 128) << version;  // the missing BIOS ends it, not the refusal
        EXPECT_EQ(FirstLine(pc.Output()), std::string(kTitle) + kPlainTag) << version;
    }
}

TEST(StartUpTest, MakerTagNeedsBothAPc98AndALeadByteTable) {
    const std::string doubleByteTag = " Kestrix(\x8c\xa4\x8b\x86\x8f\x8a)\r\n";
    struct Case {
        const char* machine;
        std::string tag;
    } const cases[] = {
        {"dos dbcs=no\n", kPlainTag},
        {"dos dbcs=yes\n", kPlainTag},  // a Japanese DOS on a PC/AT
        {"machine pc98\ndos dbcs=no\n", kPlainTag},
        {"machine pc98\ndos dbcs=yes\n", doubleByteTag},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(std::string("bios present=no\n") + c.machine));
        pc.Run();
        EXPECT_EQ(FirstLine(pc.Output()), kTitle + c.tag) << c.machine;
    }
}

TEST(StartUpTest, Pc98SwitchesTwoClassNamesAndRecordsTheMachine) {
    {
        // This PC is gone before the next one is built; the second run must then undo the PC-98
        // state, which outlives the simulated machine.
        SimulatedPc pc(MachineFromText("machine pc98\nbios present=no\n"));
        pc.Run();
        EXPECT_TRUE(pc98Machine);
        EXPECT_STREQ(ClassName(0x0380), "98 VIDEO  ");
        EXPECT_STREQ(ClassName(0x0680), "98C-Bus B ");
        EXPECT_STREQ(ClassName(0x0381), "MM-VIDEO  ");
    }
    SimulatedPc pc(MachineFromText("bios present=no\n"));
    pc.Run();
    EXPECT_FALSE(pc98Machine);
    EXPECT_FALSE(IsPc98());
    EXPECT_STREQ(ClassName(0x0380), "MM-VIDEO  ");
    EXPECT_STREQ(ClassName(0x0680), "BusBridge ");
}

}  // namespace
