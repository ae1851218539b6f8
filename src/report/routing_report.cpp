// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The IRQ routing report: the four PIRQ route registers of the south
// bridge, then one line per device of the PCI BIOS's IRQ routing table.
#include "report/routing_report.h"

#include "run/run_state.h"
#include "names/class_names.h"
#include "pci/bus_dev_fn.h"
#include "pci/pci_bios.h"
#include "platform/seam/dos_services.h"
#include "pci/routing_table.h"
#include "report/interrupt_line.h"
#include "text/text_output.h"

const char* const kLinkNames[5] = {" ---  ", "PIRQ#0", "PIRQ#1", "PIRQ#2", "PIRQ#3"};

namespace {

constexpr uint16_t kPirqRouteControl = 0x60;  // PIRQA# to PIRQD# at 0x60 to 0x63
constexpr uint16_t kPirqNotRouted = 0x0080;
constexpr uint8_t kFirstLinkRegisterValue = 0x60;
// No standard bounds the bus of an entry: this is the report's own
// plausibility check, kept as it has always been. Boards of the BIOS 2.1
// era carry few buses, so an entry beyond bus 10 is taken as a sign that
// the buffer holds something other than routing entries, and the rest of
// it is not shown.
constexpr uint16_t kLastTableBus = 10;
constexpr uint16_t kNoSouthBridgeStatus = 128;

char title[] = "[ IRQ routing by PCI-C(ISA) bridge ]\r\n";
char noSouthBridge[] = "Can't display IRQ routing because no south-bridges are found. \r\n";
// "On this machine the interrupt routing table of PCI BIOS 2.1 cannot be
// obtained.", in Shift-JIS.
char tableNotUsable[] =
    "\x82\xb1\x82\xcc\x83\x7d\x83\x56\x83\x93\x82\xc5\x82\xcd"
    " PCI BIOS 2.1"
    "\x82\xc9\x82\xe6\x82\xe9\x8a\x84\x82\xe8\x8d\x9e\x82\xdd\x83\x8b\x81\x5b\x83\x65\x83\x42"
    "\x83\x93\x83\x4f\x83\x65\x81\x5b\x83\x75\x83\x8b\x82\xcd\x8e\xe6\x93\xbe\x82\xc5\x82\xab"
    "\x82\xdc\x82\xb9\x82\xf1"
    ".\r\n";
char onboard[] = "Onboard\r\n";

// A link value that is neither 0 nor one of the four route registers (still
// above 4 after the reduction) names no link this report knows; its column
// shows question marks in the same six characters, so the line keeps its
// alignment and the odd value stays visible.
const char kUnknownLink[] = "  ??  ";

void PrintPirqRoutes() {
    for (uint16_t n = 0; n < 4; ++n) {
        const uint16_t value = ReadConfigByte(southBridge, kPirqRouteControl + n);
        if (value == kPirqNotRouted) {
            PrintFormatted("PIRQ#%d ==> ***\r\n", static_cast<int16_t>(n));
        } else {
            // A failed read (0xFFFF) shows as IRQ -1.
            PrintFormatted("PIRQ#%d ==> IRQ %d \r\n", static_cast<int16_t>(n),
                           static_cast<int16_t>(value));
        }
    }
}

// Link values 60h to 63h name the route registers 0 to 3 (1 to 4 after
// the reduction); 0 is an unconnected pin.
const char* LinkName(uint8_t value) {
    const uint8_t reduced =
        value >= kFirstLinkRegisterValue
            ? static_cast<uint8_t>(value - kFirstLinkRegisterValue + 1)
            : value;
    return reduced <= 4 ? kLinkNames[reduced] : kUnknownLink;
}

// Prints the line of one table entry; false when the entry cannot belong
// to a well-formed table (device 0, or a bus above 10) and nothing was printed.
bool PrintRoutingEntry(const RoutingEntry& entry) {
    const BusDevFn function =
        static_cast<BusDevFn>(entry.byte[kEntryBusDevFn] | entry.byte[kEntryBusDevFn + 1] << 8);
    uint16_t bus = 0;
    uint16_t device = 0;
    uint16_t functionNumber = 0;
    SplitBusDevFn(function, bus, device, functionNumber);
    if (device == 0 || bus > kLastTableBus) {
        return false;
    }
    const uint16_t line = ReadConfigByte(function, kInterruptLine);
    const uint16_t classWord = ReadConfigWord(function, kClassWord);
    PrintFormatted("[%2d]:[%2d]   %s  %2s   %s   %s   %s   %s   ", static_cast<int16_t>(bus),
                   static_cast<int16_t>(device), ClassName(classWord), InterruptLineText(line),
                   LinkName(entry.byte[kEntryLinkA]), LinkName(entry.byte[kEntryLinkB]),
                   LinkName(entry.byte[kEntryLinkC]), LinkName(entry.byte[kEntryLinkD]));
    const uint8_t slot = entry.byte[kEntrySlotNumber];
    if (slot == 0) {
        PrintText(onboard);
    } else {
        PrintFormatted("PCI SLOT#%d\r\n", static_cast<int16_t>(slot));
    }
    return true;
}

void PrintRoutingTable() {
    uint16_t count = 0;
    const FarPointer table = GetIrqRoutingOptions(pc98Machine, count);
    PrintFormatted("\r\nBus :Device   Class    IRQ   INT#A    INT#B    INT#C    INT#D    SLOT\r\n");
    if (table.segment == 0 && table.offset == 0) {
        PrintText(tableNotUsable);
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (!PrintRoutingEntry(ReadRoutingEntry(table, i))) {
            PrintText(tableNotUsable);
            return;
        }
    }
}

}  // namespace

uint16_t PrintRoutingReport() {
    PrintText(title);
    if (southBridge == kNoFunction) {
        PrintText(noSouthBridge);
        return kNoSouthBridgeStatus;
    }
    PrintPirqRoutes();
    // GET_IRQ_ROUTING_OPTIONS is a PCI BIOS 2.1 function (the not-usable
    // text names that level). Firmware of interface level 3 or later
    // describes its interrupt routing through ACPI instead, so the old call
    // is not relied on there and the table is not asked for.
    if (biosInfo.majorVersion >= 3) {
        return 0;
    }
    PrintRoutingTable();
    return 0;
}
