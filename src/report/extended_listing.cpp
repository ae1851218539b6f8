// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The extended list: the walk from 100h along the Next pointers of the
// extended capability headers, in the function's page copied whole. Every
// pointer is checked before its dword is read; the 960 dwords of 100h-FFFh
// hold at most 960 capabilities, so a 961st would be one listed before, and
// every list ends after at most 960 lines and one more.
#include "report/extended_listing.h"

#include "pci/bus_dev_fn.h"
#include "pci/ecam_window.h"
#include "report/capability_fields.h"
#include "report/extended_table.h"
#include "run/run_state.h"
#include "text/text_output.h"

namespace {

constexpr uint16_t kPageBytes = 0x1000;
constexpr uint16_t kExtendedDwords = (kPageBytes - kFirstExtendedOffset) / 4;

// The route's reasons, from EcamStatus::NoMemory on.
const char kRouteReasons[] =
    "no DOS memory\0no RSDP\0bad RSDP\0INT 15h AH=87h failed\0bad RSDT\0bad XSDT\0no MCFG\0"
    "bad MCFG\0no segment 0\0base above 4 GB\0first dword differs";

// One bit for each dword of 100h-FFCh: a capability listed there.
uint8_t listed[kExtendedDwords / 8];
bool windowChecked;

BusDevFn ScannedFunction() {
    return MakeBusDevFn(scanState.bus, scanState.device, scanState.function);
}

void PrintRouteLine() {
    const uint8_t reason =
        static_cast<uint8_t>(static_cast<uint8_t>(ecamWindow.status) -
                             static_cast<uint8_t>(EcamStatus::NoMemory));
    PrintFormatted("No extended capabilities: %s\r\n", NthText(kRouteReasons, reason));
}

// Marks the capability at `offset`; false when it was listed before.
bool List(uint16_t offset) {
    const uint16_t index = static_cast<uint16_t>((offset - kFirstExtendedOffset) >> 2);
    const uint8_t bit = static_cast<uint8_t>(1u << (index & 7));
    const bool before = (listed[index >> 3] & bit) != 0;
    listed[index >> 3] = static_cast<uint8_t>(listed[index >> 3] | bit);
    return !before;
}

void PrintListEnd(uint16_t where, uint16_t next, const char* why) {
    PrintFormatted("    [%3.3X] next %3.3Xh %s, list ends\r\n", where, next, why);
}

void WalkExtendedList() {
    for (uint16_t i = 0; i < sizeof listed; ++i) {
        listed[i] = 0;
    }
    uint16_t where = kFirstExtendedOffset;
    List(where);
    for (;;) {
        const uint32_t header = BlockDword(where);
        if (header == 0 && where == kFirstExtendedOffset) {
            return;  // no extended capability
        }
        if (header == 0 || header == 0xFFFFFFFF) {
            PrintFormatted("    [%3.3X] header %8.8X, list ends\r\n", where, header);
            return;
        }
        if (!PrintExtendedCapability(where, header)) {
            return;
        }
        // Bits 1..0 of the pointer are reserved: masked, as the standard says.
        const uint16_t next = static_cast<uint16_t>(header >> 20 & 0xFFC);
        if (next == 0) {
            return;
        }
        if (next < kFirstExtendedOffset) {
            PrintListEnd(where, next, "below 100h");
            return;
        }
        if (!List(next)) {
            PrintListEnd(where, next, "listed before");
            return;
        }
        where = next;
    }
}

}  // namespace

void OpenExtendedSpace() {
    windowChecked = false;
    FindEcamWindow();
    if (ecamWindow.status != EcamStatus::Open) {
        PrintRouteLine();
    }
}

void CheckExtendedSpace() {
    const BusDevFn function = ScannedFunction();
    if (windowChecked || !WindowReaches(function)) {
        return;
    }
    windowChecked = true;
    CheckFirstDword(function, configHeader.dword[0]);
    if (ecamWindow.status != EcamStatus::Open) {
        PrintRouteLine();
    }
}

void PrintExtendedLines() {
    const BusDevFn function = ScannedFunction();
    if (ecamWindow.status != EcamStatus::Open) {
        return;
    }
    if (!WindowReaches(function)) {
        PrintFormatted("    [100] bus %2.2Xh not in the MCFG window\r\n", scanState.bus);
        return;
    }
    if (!CopyFunctionPage(function, kPageBytes)) {
        PrintRouteLine();
        return;
    }
    WalkExtendedList();
}
