// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// What the simulated PC answers when it is the live machine: the PCI BIOS,
// DOS by the locale, and the routing table and machine word of the BIOS area.
#include "platform/linux/live_answers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine_file/machine_from_text.h"
#include "platform/linux/pir_table.h"
#include "platform/sim/simulated_pc.h"

namespace {

// The first of LC_ALL, LC_CTYPE and LANG that is neither null nor empty decides alone, so "C" in
// LC_ALL gives false even with a Japanese LANG. The language part must be exactly "ja" in lower
// case, which is why "jam_JM" and "JA_JP" fail, and the territory does not count, as "en_JP.UTF-8"
// shows.
TEST(LiveAnswersTest, LocaleLanguageJapanese) {
    const struct Case {
        const char *lcAll, *lcCtype, *lang;
        bool japanese;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", true},
        {nullptr, nullptr, "ja", true},
        {nullptr, nullptr, "ja_JP.eucJP@cjknarrow", true},
        {nullptr, "ja_JP.SJIS", "en_US.UTF-8", true},
        {"en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", false},  // LC_ALL comes first
        {"", "", "ja_JP.UTF-8", true},  // an empty variable counts as unset
        {"C", nullptr, "ja_JP.UTF-8", false},
        {nullptr, nullptr, "jam_JM", false},
        {nullptr, nullptr, "JA_JP", false},
        {nullptr, nullptr, "en_JP.UTF-8", false},
        {nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // Streaming a null char pointer is undefined, so the message prints "-" for an unset
        // variable.
        EXPECT_EQ(LocaleIsJapanese(c.lcAll, c.lcCtype, c.lang), c.japanese)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// The model is taken by value and moved into the simulated PC, so each call uses up its machine.
// The output is read only after Run, whose result goes to the caller through `status`.
std::string RunProgram(MachineModel model, const std::vector<std::string>& words, int& status) {
    SimulatedPc pc(std::move(model));
    pc.SetCommandWords(words);
    status = pc.Run();
    return pc.Output();
}

TEST(LiveAnswersTest, PciBiosOfLevel210WithTheHighestBusOrNoneWithoutFunctions) {
    // The text gives version 3.00 and last bus 9, so the 2.10 and 3 expected below show that the
    // live answers replace them, the 3 being the bus of 03:00.0.
    MachineModel model = MachineFromText("bios version=3.00 lastbus=9\n00:00.0 x\n03:00.0 y\n");
    SetLiveBiosAnswers(model);
    SetLiveDosAnswers(model, false);
    int status = -1;
    std::string out = RunProgram(std::move(model), {}, status);
    EXPECT_NE(out.find("\r\nPCI BIOS Version 2.10,  Last bus number(BIOS)=3, "
                       "Configuration mechanism #1 \r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(status, 0);

    // A model without functions stands for a PC whose PCI BIOS is absent: the run stops after the
    // banner with status 128.
    MachineModel empty;
    SetLiveBiosAnswers(empty);
    SetLiveDosAnswers(empty, false);
    out = RunProgram(std::move(empty), {"-v"}, status);
    EXPECT_EQ(out, "PCI device list [ Busroll ] Version 1.48 Kestrix \r\n"
                   "PCI BIOS not found.    Aborted.\r\n");
    EXPECT_EQ(status, 128);
}

TEST(LiveAnswersTest, DosIs710WithMemoryAndJapaneseByTheLocale) {
    for (const bool japanese : {false, true}) {
        MachineModel model;
        // Starts out false so that the check below fails unless SetLiveDosAnswers sets it.
        model.dos.memoryOk = false;
        SetLiveDosAnswers(model, japanese);
        EXPECT_EQ(model.dos.majorVersion, 7);
        EXPECT_EQ(model.dos.minorVersion, 10);
        EXPECT_TRUE(model.dos.memoryOk);
        EXPECT_EQ(model.dos.dbcs, japanese);
    }
}

// The area with the PC-98 word at F8E8:0000 and a $PIR table of one entry
// (size 30h, checksum C9h) at FDF00h.
std::vector<uint8_t> BiosArea(bool pc98) {
    // Index 0 is physical F0000h, so F8E8:0000, which is F8E80h, lies at 0x8E80 and FDF00h at
    // 0xDF00.
    std::vector<uint8_t> area(kBiosAreaSize, 0xFF);
    if (pc98) {
        // Low byte first: the word reads 2198h.
        area[0x8E80] = 0x98;
        area[0x8E81] = 0x21;
    }
    // 30h is 48 bytes, the 32-byte header and one 16-byte entry. The bytes add up to B00h, whose
    // low byte is 0 as the checksum requires.
    const uint8_t table[] = {
        0x24, 0x50, 0x49, 0x52, 0x00, 0x01, 0x30, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0xc9, 0x00, 0x10, 0x60, 0xf8, 0xde, 0x61, 0xf8, 0xde, 0x62, 0xf8,
        0xde, 0x63, 0xf8, 0xde, 0x01, 0x00,
    };
    // The offset must stay a multiple of 16, or the finder passes over the signature.
    std::memcpy(area.data() + 0xDF00, table, sizeof table);
    return area;
}

TEST(LiveAnswersTest, BiosAreaGivesTheRoutingTableAndTheMachineWord) {
    for (const bool pc98 : {false, true}) {
        MachineModel model;
        ServeBiosArea(BiosArea(pc98), model);
        EXPECT_EQ(model.machine, pc98 ? MachineKind::Pc98 : MachineKind::PcAt);
        EXPECT_TRUE(model.routing.supported);
        ASSERT_EQ(model.routing.entries.size(), 1u);
        EXPECT_EQ(model.routing.entries[0],
                  (RoutingTableEntry{0x00, 0x10, 0x60, 0xf8, 0xde, 0x61, 0xf8, 0xde, 0x62, 0xf8,
                                     0xde, 0x63, 0xf8, 0xde, 0x01, 0x00}));
    }
    MachineModel model;
    // Zeros hold neither a $PIR signature nor the PC-98 word, so the machine is a PC/AT without
    // routing.
    ServeBiosArea(std::vector<uint8_t>(kBiosAreaSize, 0x00), model);
    EXPECT_FALSE(model.routing.supported) << "no table: FUNC_NOT_SUPPORTED";
    EXPECT_EQ(model.machine, MachineKind::PcAt);
}

}  // namespace
