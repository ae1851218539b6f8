// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The base-address entry of one function: its base address registers and
// expansion ROM, or the windows of a PCI-to-PCI or CardBus bridge. Every
// piece is printed as soon as it is formatted.
#include "report/base_address_listing.h"

#include "names/class_names.h"
#include "platform/seam/dos_services.h"
#include "report/device_line.h"
#include "run/run_state.h"
#include "text/text_output.h"

namespace {

// It has no line break, so the bus number that follows stays on the same line.
char noWindows[] = " (N/A) ";

// One base address register, or nothing when it is 0.
void PrintBaseAddress(uint32_t value) {
    if (value == 0) {
        return;
    }
    // The I/O test must come first: in an I/O register, bits 2 and up belong to the address, so
    // the memory tests would misread them. 0x0000E009 is an I/O register and prints as E008,
    // although its bit 3 is set.
    if (value & kBaseAddressIoSpace) {
        PrintFormatted("  %4.4lX", value & 0x0000FFFC);
    } else if (value & kBaseAddressBelow1Mb) {
        PrintFormatted("  1M=%5.5lX", value & 0x000FFFF0);
    } else if (value & kBaseAddressPrefetchable) {
        PrintFormatted("  %8.8lXP", value & 0xFFFFFFF0);
    } else {
        PrintFormatted("  %8.8lX", value & 0xFFFFFFF0);
    }
}

// A CardBus window counts as open when its base is set and not above its limit.
bool CardBusWindowOpen(uint32_t base, uint32_t limit) {
    // The zero test matters because registers left at 0 would pass as a window from 0 to 0.
    return base <= limit && base != 0;
}

}  // namespace

// The class name starts the entry and the header layout picks what follows it. A layout that none
// of the three tests knows gets the class name alone. The line end here closes the entry for all
// of them, so the last piece of a layout needs none.
void PrintBaseAddressLine() {
    const char* className = DeviceClassName(configHeader, biosInfo);
    PrintDeviceLine("%s", className);
    const uint8_t headerType = HeaderByte(configHeader, kHeaderType);
    if (IsOrdinaryLayout(headerType)) {
        PrintBaseAddresses();
        PrintExpansionRom();
    } else if (IsCardBusLayout(headerType)) {
        PrintCardBusWindows();
    } else if (IsPciToPciBridgeLayout(headerType)) {
        PrintBridgeWindows();
    }
    PrintText(lineEnd);
}

// Registers that hold 0 leave no gap, so a value's place in the line does not tell which register
// it came from.
void PrintBaseAddresses() {
    for (uint8_t i = 0; i < 6; ++i) {
        PrintBaseAddress(HeaderDword(configHeader, static_cast<uint8_t>(kBaseAddress0 + 4 * i)));
    }
}

void PrintExpansionRom() {
    const uint32_t rom = HeaderDword(configHeader, kExpansionRomBaseAddress);
    if (rom == 0) {
        return;
    }
    // Drops the enable bit from the address: 0xFEB00001 prints as ROM=FEB00000, and 0xFEB00000,
    // not enabled, as ROM(FEB00000).
    const uint32_t address = rom & 0xFFFFFF00;
    if (rom & kRomAddressEnable) {
        PrintFormatted("  ROM=%8.8lX", address);
    } else {
        PrintFormatted("  ROM(%8.8lX)", address);
    }
}

void PrintBridgeWindows() {
    const uint16_t memoryBase = HeaderWord(configHeader, kMemoryBase);
    const uint16_t memoryLimit = HeaderWord(configHeader, kMemoryLimit);
    // Equal base and limit still count as open, since the limit names the last 1 MB block inside
    // the window. Base 0xFE00 with limit 0xFE10 prints as FE000000-FE1FFFFF.
    const bool memoryOpen = memoryBase <= memoryLimit;
    if (memoryOpen) {
        PrintFormatted("  MEM=%3.3X00000-%3.3XFFFFF ", memoryBase >> 4, memoryLimit >> 4);
    }
    const uint8_t ioBase = HeaderByte(configHeader, kIoBase);
    const uint8_t ioLimit = HeaderByte(configHeader, kIoLimit);
    if (ioBase <= ioLimit) {
        // In 16 bits, so an I/O Limit of 0xFF shows as 10FFF.
        const uint16_t limitEnd = static_cast<uint16_t>((ioLimit + 1) >> 4);
        PrintFormatted("  I/O=%1.1X000-%1.1XFFF \r\n", ioBase >> 4, limitEnd);
    } else {
        // Reached only with the I/O window closed: an open memory window still needs its line
        // ended, while with both closed the marker is printed instead.
        PrintText(memoryOpen ? lineEnd : noWindows);
    }
    PrintFormatted("  ==> bus[%1d]           ", HeaderByte(configHeader, kSecondaryBusNumber));
    const uint16_t prefetchableBase = HeaderWord(configHeader, kPrefetchableMemoryBase);
    const uint16_t prefetchableLimit = HeaderWord(configHeader, kPrefetchableMemoryLimit);
    // The low four bits give the addressing type and are shifted out: 0xD001 and 0xD7F1 print as
    // D0000000-D7FFFFFF.
    if (prefetchableBase <= prefetchableLimit) {
        PrintFormatted("  MEM=%3.3X00000-%3.3XFFFFF (Prefetchable)", prefetchableBase >> 4,
                       prefetchableLimit >> 4);
    }
}

void PrintCardBusWindows() {
    // Window 0 is printed whatever its registers hold.
    PrintFormatted("  MEM_0=%5.5lX000-%5.5lXFFF ",
                   HeaderDword(configHeader, kCardBusMemoryBase0) >> 12,
                   HeaderDword(configHeader, kCardBusMemoryLimit0) >> 12);
    // The last hex digit is filled in, 0 for the base and F for the limit, so a limit of 0x40FC
    // shows as 40FF.
    PrintFormatted("  I/O_0=%3.3lX0-%3.3lXF\r\n", HeaderDword(configHeader, kCardBusIoBase0) >> 4,
                   HeaderDword(configHeader, kCardBusIoLimit0) >> 4);
    PrintFormatted("  ==> card bus[%1.1d]      ", HeaderByte(configHeader, kCardBusBusNumber));
    const uint32_t memoryBase1 = HeaderDword(configHeader, kCardBusMemoryBase1);
    const uint32_t memoryLimit1 = HeaderDword(configHeader, kCardBusMemoryLimit1);
    // Unlike window 0, window 1 appears only when it is open.
    if (CardBusWindowOpen(memoryBase1, memoryLimit1)) {
        PrintFormatted("  MEM_1=%5.5lX000-%5.5lXFFF ", memoryBase1 >> 12, memoryLimit1 >> 12);
    }
    const uint32_t ioBase1 = HeaderDword(configHeader, kCardBusIoBase1);
    const uint32_t ioLimit1 = HeaderDword(configHeader, kCardBusIoLimit1);
    if (CardBusWindowOpen(ioBase1, ioLimit1)) {
        PrintFormatted("  I/O_1=%3.3lX0-%3.3lXF\r\n", ioBase1 >> 4, ioLimit1 >> 4);
    }
}
