// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The banner line, the refusal of the Windows NT family's DOS box, the
// maker tag, and the test for an NEC PC-98.
#include "driver/start_up.h"

#include "names/class_names.h"
#include "pci/bios_functions.h"
#include "platform/seam/dos_services.h"
#include "platform/seam/seam.h"


namespace {

constexpr uint16_t kWindowsNtDosBox = 0x3205;  // true version 5.50

const char kBannerTitle[] = "PCI device list [ Busroll ] Version 1.48$";
const char kPlainMakerTag[] = " Kestrix \r\n$";
// " Kestrix(" and the three Shift-JIS characters of "laboratory" (ken-kyuu-sho).
const char kDoubleByteMakerTag[] = " Kestrix(\x8c\xa4\x8b\x86\x8f\x8a)\r\n$";
const char kRefusalMessage[] =
    "\r\nIllegal MS-DOS version.\r\n"
    "This program cannot run on Windows NT/2000/XP command prompt.\r\n$";

// A non-zero first word of the lead-byte table: a double-byte code page
// such as Shift-JIS is active.
bool LeadByteTableInUse() {
    const FarPointer table = GetDbcsLeadByteTable();
    return ReadRealWord(table.segment, table.offset) != 0;
}

}  // namespace

bool IsPc98() {
    pc98Machine = ReadRealWord(kPc98RomSegment, 0) == kPc98MachineWord;
    return pc98Machine;
}

void StartUp() {
    PrintDollarText(kBannerTitle);
    if (GetTrueVersion() == kWindowsNtDosBox) {
        PrintDollarText(kRefusalMessage);
        TerminateWithReturnCode(128);
    }
    if (LeadByteTableInUse() && IsPc98()) {
        PrintDollarText(kDoubleByteMakerTag);
    } else {
        PrintDollarText(kPlainMakerTag);
    }
    if (IsPc98()) {
        UsePc98ClassNames();
    }
}
