// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The tree listing. The scan marks every present function in a bitmap;
// after it the tree is drawn from bus 0 down, each function's header read
// again through the PCI BIOS, and a bridge's secondary bus drawn under it
// when the bridge's bus numbers make sense. Every bus is drawn once at
// most, so no function is drawn twice and no walk goes round.
#include "report/tree_listing.h"

#include "pci/bus_dev_fn.h"
#include "pci/pci_bios.h"
#include "platform/seam/dos_services.h"
#include "report/identify_listing.h"
#include "run/run_state.h"
#include "text/text_output.h"

namespace {

// The BIOS reaches 256 buses of 32 devices of 8 functions: one bit for each
// is 8 KB of the 64 KB segment, and holds every function any machine has.
constexpr uint16_t kDevFnCount = 256;  // device and function numbers a bus
constexpr uint16_t kBusCount = 256;
// A level of the tree is two characters of line art; bridges are followed
// 16 levels down at most, so that a line keeps room for its names.
constexpr uint16_t kCellWidth = 2;
constexpr uint16_t kDeepestColumn = 16 * kCellWidth;
static_assert(kDeepestColumn < kLineArtSize);
constexpr uint8_t kPciToPciLayout = 1;
constexpr uint8_t kCardBusLayout = 2;

char unreachedLine[] = "Reached by no bridge:\r\n";
const char kNotAboveNote[] = "not above";
const char kOverlapNote[] = "overlaps";
const char kTooDeepNote[] = "too deep";

struct TreeTables {
    // Bit f of byte b: the function whose BusDevFn is 8 b + f is present.
    uint8_t present[kBusCount * kDevFnCount / 8];
    // For each bus, the secondary bus of the innermost bridge followed whose
    // bus range holds it (so a followed bridge's secondary bus holds its
    // own number), 0 (the root's) for a bus that none holds.
    uint8_t rangeOf[kBusCount];
};
TreeTables tables;
// The line that goes before the next function's line, once.
char* lineBefore;

bool IsKept(BusDevFn address) {
    return tables.present[address >> 3] & (1 << (address & 7));
}

// The header of a kept function, read again, and its place for the prefix.
void ReadKeptFunction(BusDevFn address) {
    SplitBusDevFn(address, scanState.bus, scanState.device, scanState.function);
    ReadConfigHeader(address, configHeader);
    // Only function 0's Header Type tells a multi-function device; the scan
    // tried other functions only then.
    scanState.multiFunction =
        scanState.function | (HeaderByte(configHeader, kHeaderType) & kHeaderTypeMultiFunction);
}

// Prints the line art of a function's line: the cells of the levels above
// and its own, "+-" when more functions of its bus follow it, else "\-". The
// own cell then becomes what its continuation lines and the levels under
// it show: "| " or blanks.
void PrintLineArt(uint16_t column, bool more) {
    lineArt[column] = '\0';
    if (column == 0) {
        return;  // bus 0 and the buses that no bridge reaches: no art
    }
    char* cell = lineArt + column - kCellWidth;
    const char* cells = more ? "+-| " : "\\-  ";
    cell[0] = cells[0];
    cell[1] = cells[1];
    PrintText(lineArt);
    cell[0] = cells[2];
    cell[1] = cells[3];
}

// Why the bridge on `bus`, at `column`, is not followed to its secondary bus
// (its bus range runs from there to the subordinate bus, or is the
// secondary bus alone when the subordinate is below it); null when it is.
// Every bus of the range must lie in the range that the bridge's own bus
// lies in, and in no range of a bridge followed under that one: so the
// secondary bus of a bridge followed before is refused too.
const char* BridgeNote(uint16_t bus, uint16_t secondary, uint16_t subordinate, uint16_t column) {
    if (secondary <= bus) {
        return kNotAboveNote;
    }
    uint16_t held = secondary;
    do {
        if (tables.rangeOf[held] != tables.rangeOf[bus]) {
            return kOverlapNote;
        }
    } while (++held <= subordinate);
    return column == kDeepestColumn ? kTooDeepNote : nullptr;
}

void DrawBus(uint16_t bus, uint16_t column);

// The line of a kept function, and under it, when it is a PCI-to-PCI or
// CardBus bridge, its secondary bus with the bridge's range taken as its
// own, or the note that says why not.
void DrawFunction(BusDevFn address, bool more, uint16_t column) {
    if (lineBefore != nullptr) {
        PrintText(lineBefore);
        lineBefore = nullptr;
    }
    ReadKeptFunction(address);
    PrintLineArt(column, more);
    PrintIdentifyLine();
    const uint8_t layout = HeaderByte(configHeader, kHeaderType) & kHeaderTypeLayoutMask;
    if (layout != kPciToPciLayout && layout != kCardBusLayout) {
        return;
    }
    // Both bridge layouts hold their bus numbers at the same offsets.
    const uint16_t secondary = HeaderByte(configHeader, kSecondaryBusNumber);
    const uint16_t subordinate = HeaderByte(configHeader, kSubordinateBusNumber);
    const char* note = BridgeNote(address >> 8, secondary, subordinate, column);
    if (note != nullptr) {
        PrintFormatted("%s\\-(bus %d: %s)\r\n", lineArt, secondary, note);
        return;
    }
    uint16_t held = secondary;
    do {
        tables.rangeOf[held] = static_cast<uint8_t>(secondary);
    } while (++held <= subordinate);
    DrawBus(secondary, column + kCellWidth);
}

// The functions of `bus`, each with what hangs under it. A function's line
// waits for the next kept one, which tells whether more follow.
void DrawBus(uint16_t bus, uint16_t column) {
    BusDevFn address = static_cast<BusDevFn>(bus << 8);
    // None waits while `waiting` is on the next bus (bus 0 after bus 255):
    // every BusDevFn is an address, ff:1f.7's FFFFh too.
    BusDevFn waiting = static_cast<BusDevFn>(address + 0x100);
    for (;;) {
        const bool busEnds = (address >> 8) != bus;  // bus 255 ends at 0000h
        if (busEnds || IsKept(address)) {
            if ((waiting >> 8) == bus) {
                DrawFunction(waiting, !busEnds, column);
            }
            if (busEnds) {
                return;
            }
            waiting = address;
        }
        ++address;
    }
}

}  // namespace

void PrintTreeHeader() {
    tables = TreeTables{};
    PrintIdentifyHeader();
}

void KeepTreeFunction() {
    // Byte 32 B + D holds device D of bus B, bit F its function F.
    tables.present[scanState.bus << 5 | scanState.device] |=
        static_cast<uint8_t>(1 << scanState.function);
}

void PrintTree() {
    DrawBus(0, 0);
    // Then, after one line, each bus that no followed bridge leads to (a
    // followed bridge's secondary bus holds its own number). None is drawn
    // twice: the buses drawn under it, and the secondary buses of the
    // bridges followed there, all have higher numbers than it.
    lineBefore = unreachedLine;
    for (uint16_t bus = 1; bus < kBusCount; ++bus) {
        if (tables.rangeOf[bus] != bus) {
            DrawBus(bus, 0);
        }
    }
    lineBefore = nullptr;
    lineArt[0] = '\0';
}
