// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The register halves of the seam: each names its bits of the 32-bit
// register, and setting one leaves every other bit as it was.
#include "platform/seam/seam.h"

#include <gtest/gtest.h>

namespace {

// Checks the functions that read and set the named parts of the 32-bit registers. Reading is tried
// on fixed patterns, where a wrong shift or width shows as wrong digits. Setting is driven by a
// table: all six registers are filled with ones, one setter runs, and all six are compared, so a
// change to a neighbouring bit or another register fails too.
TEST(RegisterHalvesTest, ReadTheBitsTheProcessorNamesThem) {
    Registers regs;
    regs.eax = 0x12345678;
    regs.ebx = 0x9ABCDEF0;
    regs.ecx = 0x0F1E2D3C;
    regs.edx = 0xCAFEBABE;
    regs.esi = 0x11112222;
    regs.edi = 0x33334444;
    EXPECT_EQ(Ax(regs), 0x5678);
    EXPECT_EQ(Ah(regs), 0x56);
    EXPECT_EQ(Al(regs), 0x78);
    EXPECT_EQ(Bx(regs), 0xDEF0);
    EXPECT_EQ(Bh(regs), 0xDE);
    EXPECT_EQ(Bl(regs), 0xF0);
    EXPECT_EQ(Cx(regs), 0x2D3C);
    EXPECT_EQ(Ch(regs), 0x2D);
    EXPECT_EQ(Cl(regs), 0x3C);
    EXPECT_EQ(Dx(regs), 0xBABE);
    EXPECT_EQ(Si(regs), 0x2222);
    EXPECT_EQ(Di(regs), 0x4444);
}

// Both loops below go through this list; a register left out of it would be neither filled nor
// checked.
uint32_t Registers::*const kGeneralRegisters[] = {&Registers::eax, &Registers::ebx, &Registers::ecx,
                                                  &Registers::edx, &Registers::esi, &Registers::edi};

TEST(RegisterHalvesTest, SettingAHalfKeepsTheRestOfTheRegister) {
    struct Case {
        const char* half;
        // A lambda without captures converts to a plain function pointer, so each row carries its
        // own value to set.
        void (*set)(Registers&);
        uint32_t Registers::*reg;
        // The whole register after the call, starting from all ones: AH set to 12h gives
        // FFFF12FFh. The rows that set 0 show that old bits are cleared, as merely adding bits
        // would leave FFFFFFFFh.
        uint32_t expected;
    } const cases[] = {
        {"AX", [](Registers& r) { SetAx(r, 0xBEEF); }, &Registers::eax, 0xFFFFBEEF},
        {"AH", [](Registers& r) { SetAh(r, 0x12); }, &Registers::eax, 0xFFFF12FF},
        {"AL", [](Registers& r) { SetAl(r, 0x34); }, &Registers::eax, 0xFFFFFF34},
        {"BX", [](Registers& r) { SetBx(r, 0x0000); }, &Registers::ebx, 0xFFFF0000},
        {"BH", [](Registers& r) { SetBh(r, 0x00); }, &Registers::ebx, 0xFFFF00FF},
        {"BL", [](Registers& r) { SetBl(r, 0x00); }, &Registers::ebx, 0xFFFFFF00},
        {"CX", [](Registers& r) { SetCx(r, 0x1234); }, &Registers::ecx, 0xFFFF1234},
        {"CH", [](Registers& r) { SetCh(r, 0x56); }, &Registers::ecx, 0xFFFF56FF},
        {"CL", [](Registers& r) { SetCl(r, 0x78); }, &Registers::ecx, 0xFFFFFF78},
        {"DX", [](Registers& r) { SetDx(r, 0x9ABC); }, &Registers::edx, 0xFFFF9ABC},
        {"SI", [](Registers& r) { SetSi(r, 0xDEF0); }, &Registers::esi, 0xFFFFDEF0},
        {"DI", [](Registers& r) { SetDi(r, 0x0F0F); }, &Registers::edi, 0xFFFF0F0F},
    };
    for (const Case& c : cases) {
        Registers regs;
        for (uint32_t Registers::*reg : kGeneralRegisters) {
            regs.*reg = 0xFFFFFFFF;
        }
        c.set(regs);
        for (uint32_t Registers::*reg : kGeneralRegisters) {
            EXPECT_EQ(regs.*reg, reg == c.reg ? c.expected : 0xFFFFFFFFu) << c.half;
        }
    }
}

}  // namespace
