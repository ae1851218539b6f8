// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The command tail: token splitting, option letters, and the usage text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/command_line.h"
#include "run/run_state.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "platform/seam/seam.h"
#include "text/text_output.h"

namespace {

const char kBanner[] = "PCI device list [ Busroll ] Version 1.48 Kestrix \r\n";
const char kUsage[] =
    "Usage:  Busroll -b               <== Show base address registers.\r\n"
    "        Busroll -v               <== Show vendor and product info.\r\n"
    "        Busroll -r               <== Show IRQ routing table. (NEC PC-98)\r\n"
    "        Busroll -c               <== Clear error of the status register.\r\n"
    "        Busroll -p               <== Enable PCI parity error check.\r\n"
    "        Busroll -n               <== Disable PCI parity error check.\r\n";

Options ParseTail(const std::string& tail) {
    SimulatedPc pc(MachineFromText(""));
    pc.SetRawCommandTail(tail + "\r");
    ResetRunState();
    ParseCommandLine();
    return options;
}

TEST(CommandLineTest, TokensSelectOptions) {
    struct Case {
        const char* tail;
        uint16_t routing, bases, vendor;
        ConfigAction action;
    } const cases[] = {
        {"", 0, 0, 0, ConfigAction::None},
        {" , ,, ", 0, 0, 0, ConfigAction::None},
        {" -bv", 0, 1, 0, ConfigAction::None},          // the third character is ignored
        {" bogus", 0, 1, 0, ConfigAction::None},        // a bare word by its first letter
        {" report", 1, 0, 0, ConfigAction::None},
        {" vga", 0, 0, 1, ConfigAction::None},
        {" help x", 0, 0, 0, ConfigAction::None},       // bare words without an option letter
        {" ?b", 0, 1, 0, ConfigAction::None},
        {" -p -n", 0, 0, 0, ConfigAction::ClearParityResponse},
        {" -p -e", 0, 0, 0, ConfigAction::NoWrite},
        {" -b,-v", 0, 1, 1, ConfigAction::None},
        {" -b\t-v", 0, 1, 0, ConfigAction::None},       // a tab belongs to the token
        {" /B", 0, 1, 0, ConfigAction::None},
        {" B", 0, 1, 0, ConfigAction::None},
        {" -r -C", 1, 0, 0, ConfigAction::ClearStatusErrors},
        {" /s", 0, 0, 0, ConfigAction::SetSerrEnable},
        {" w", 0, 0, 0, ConfigAction::SetWriteInvalidate},
        {" -P", 0, 0, 0, ConfigAction::SetParityResponse},
        {"   -v,,-b   ", 0, 1, 1, ConfigAction::None},
    };
    for (const Case& c : cases) {
        const Options parsed = ParseTail(c.tail);
        EXPECT_EQ(parsed.routing, c.routing) << '"' << c.tail << '"';
        EXPECT_EQ(parsed.bases, c.bases) << '"' << c.tail << '"';
        EXPECT_EQ(parsed.vendor, c.vendor) << '"' << c.tail << '"';
        EXPECT_EQ(parsed.action, c.action) << '"' << c.tail << '"';
    }
}

TEST(CommandLineTest, CommandTextIsTheTailAfterLeadingBlanksUpToCarriageReturn) {
    SimulatedPc pc(MachineFromText(""));
    pc.SetRawCommandTail("   -b  x\rjunk");
    ReadCommandTail();
    EXPECT_STREQ(lineBuffer, "-b  x");
}

// Mended: a tail without its carriage return must not be copied past the
// end of the program segment prefix (81h to FFh: 127 bytes).
TEST(CommandLineTest, TailWithoutCarriageReturnStopsAtTheEndOfThePrefix) {
    SimulatedPc pc(MachineFromText(""));
    pc.SetRawCommandTail(std::string(127, 'v'));
    const uint16_t prefix = ProgramSegmentPrefix();
    for (uint16_t offset = 0x100; offset < 0x200; ++offset) {
        WriteRealByte(prefix, offset, 'x');  // what lies beyond the prefix
    }
    ReadCommandTail();
    EXPECT_EQ(std::strlen(lineBuffer), 127u);
    EXPECT_EQ(std::string(lineBuffer), std::string(127, 'v'));
}

TEST(CommandLineTest, IntroducedTokenWithoutOptionLetterShowsUsage) {
    for (const char* word : {"?", "-", "/?", "-h", "-x", "//", "-1"}) {
        SimulatedPc pc(MachineFromText("bios present=no\n"));
        // the tokens before the bad one have no effect; those after are not looked at
        pc.SetCommandWords({"-r", word, "-v"});
        EXPECT_EQ(pc.Run(), 0) << word;
        EXPECT_EQ(pc.Output(), std::string(kBanner) + kUsage) << word;
    }
}

}  // namespace
