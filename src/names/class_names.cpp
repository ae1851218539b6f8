// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The class-name table, its fallbacks by base class, and the names shown
// for USB controllers, one LPC bridge and PCI-to-PCI bridges.
#include "names/class_names.h"

#include "names/sorted_table.h"

namespace {

// Class words carry the base class in the high byte and the sub-class in the low byte. The first
// two are the table rows whose names can be swapped at run time; the next three are the classes
// that DeviceClassName refines from other header fields.
constexpr uint16_t kDisplayOther = 0x0380;
constexpr uint16_t kBridgeOther = 0x0680;
constexpr uint16_t kIsaBridge = 0x0601;
constexpr uint16_t kPciToPciBridge = 0x0604;
constexpr uint16_t kUsbController = 0x0C03;
constexpr uint16_t kLpcBridgeDeviceId = 0x1C4A;
constexpr uint16_t kPcieToPciBridgeDeviceId = 0x244E;

// Each name is padded with spaces to ten characters, so swapping one for another leaves the
// listing columns aligned.
const char kPcAtDisplayOther[] = "MM-VIDEO  ";
const char kPcAtBridgeOther[] = "BusBridge ";
const char kPc98DisplayOther[] = "98 VIDEO  ";
const char kPc98BridgeOther[] = "98C-Bus B ";

// Names by base class for class words that the table lacks, for base
// classes 0x00 to 0x0A; every other base class is "Serial BUS".
const char* const kFallbackNames[] = {
    "Serial BUS", "Storage   ", "Network   ", "MM-VIDEO  ", "MM-VIDEO  ", "RAM(M.C.) ",
    "Bus Bridge", "COM port  ", "Peripheral", "Human I/F ", "Docking-St",
};
// Used for base classes 0x0B and up, which lie past the end of kFallbackNames.
const char kOtherFallback[] = "Serial BUS";

// Only the pointer is stored, so the text must outlive the table; the callers pass static arrays.
// Keys stay untouched, which keeps the sort order, and a class word without a row changes nothing.
void SetTableName(uint16_t classWord, const char* name) {
    for (ClassNameEntry& entry : classNameTable) {
        if (entry.classWord == classWord) {
            entry.name = name;
        }
    }
}

// The USB generations that a programming interface names.
struct UsbGeneration {
    uint8_t programmingInterface;
    const char* name;
};

const UsbGeneration kUsbGenerations[] = {
    {0x20, "USB 2.0   "},
    {0x30, "USB 3.0   "},
    {0x31, "USB 3.1   "},
    {0x40, "USB 4.0   "},
};

// A USB controller is named by the generation its programming interface gives.
const char* UsbName(uint8_t programmingInterface) {
    // Interfaces 0x00 to 0x0F share the plain name and never reach the generation table.
    if (programmingInterface <= 0x0F) {
        return "USB       ";
    }
    for (const UsbGeneration& generation : kUsbGenerations) {
        if (generation.programmingInterface == programmingInterface) {
            return generation.name;
        }
    }
    // An interface above 0x0F without a row, such as 0x10, gets the spaced-out name, which tells
    // it apart from the plain one in a listing.
    return "U S B     ";
}

// A BIOS of interface level 3 or later names its bridges as PCI Express ones.
const char* PciToPciName(uint8_t programmingInterface, uint16_t deviceId, uint16_t majorVersion,
                         const char* tableName) {
    const bool level3 = majorVersion >= 3;
    if (programmingInterface == 0x00) {
        return level3 ? "PCIexpress" : "PCI-PCI   ";
    }
    // Interface 0x01 is renamed for this one device ID only; with any other device it keeps the
    // name from the class table.
    if (programmingInterface == 0x01 && deviceId == kPcieToPciBridgeDeviceId) {
        return level3 ? "PCIexp-PCI" : "PCI-PCI   ";
    }
    return tableName;
}

}  // namespace

// Lookups rely on the sort order, so a new row goes in its sorted place and kClassNameCount rises
// with it. A count larger than the rows would leave zeroed entries with null names at the end, out
// of order. The table is not const because SetTableName rewrites two rows.
ClassNameEntry classNameTable[kClassNameCount] = {
    {0x0000, "0000h(VGA)"},
    {0x0100, "SCSI H/A  "},
    {0x0101, "IDE ctrl. "},
    {0x0102, "FDD ctrl. "},
    {0x0104, "RAID ctrl."},
    {0x0106, "AHCI/SATA "},
    {0x0180, "Storage   "},
    {0x0200, "EtherNet  "},
    {0x0201, "Network   "},
    {0x0202, "FDDI net  "},
    {0x0203, "Network   "},
    {0x0280, "Network   "},
    {0x0300, "VGA-VIDEO "},
    {0x0301, "XGA-VIDEO "},
    {0x0302, "3Dprocess "},
    {kDisplayOther, kPcAtDisplayOther},
    {0x0400, "MM-VIDEO  "},
    {0x0401, "MM-AUDIO  "},
    {0x0402, "MultiMedia"},
    {0x0403, "HD audio  "},
    {0x0480, "MultiMedia"},
    {0x0500, "RAM(M.C.) "},
    {0x0501, "Flash ROM "},
    {0x0600, "HOST BUS  "},
    {0x0601, "ISA bridge"},
    {0x0602, "PCI--EISA "},
    {0x0603, "PCI--MCA  "},
    {0x0604, "PCI--PCI  "},
    {0x0605, "PCMCIA-B  "},
    {0x0607, "Cardbus-B "},
    {kBridgeOther, kPcAtBridgeOther},
    {0x0700, "Serial    "},
    {0x0701, "Parallel  "},
    {0x0702, "MP-serial "},
    {0x0780, "COM port  "},
    {0x0800, "Peripheral"},
    {0x0801, "Peripheral"},
    {0x0802, "Peripheral"},
    {0x0803, "Peripheral"},
    {0x0804, "Peripheral"},
    {0x0880, "Peripheral"},
    {0x0900, "Keyboard  "},
    {0x0901, "Tablet    "},
    {0x0902, "Mouse     "},
    {0x0903, "Scanner   "},
    {0x0904, "Game port "},
    {0x0980, "Input Dev "},
    {0x0A00, "Docking-St"},
    {0x0C00, "IEEE1394  "},
    {0x0C02, "Ser. Stor."},
    {0x0C03, "USB       "},
    {0x0C05, "SM bus    "},
    {0x0D00, "IrDA ctrl "},
    {0x0E00, "I/O ctrl. "},
    {0x0F00, "Sat.comm. "},
    {0x0F01, "Sat.comm. "},
    {0x0F03, "Sat.comm. "},
    {0x0F04, "Sat.comm. "},
    {0xFFFF, "  ***     "},
};

// An exact row wins, and the base class decides only when there is none: 0x0105 has no row and
// gives "Storage   " through base class 0x01, while 0x0C04 has base class 12, beyond the eleven
// fallbacks, and gives "Serial BUS".
const char* ClassName(uint16_t classWord) {
    const char* name =
        FindSortedName(classNameTable, kClassNameCount, &ClassNameEntry::classWord, classWord);
    if (name != nullptr) {
        return name;
    }
    const uint16_t baseClass = classWord >> 8;
    return baseClass < sizeof kFallbackNames / sizeof kFallbackNames[0] ? kFallbackNames[baseClass]
                                                                        : kOtherFallback;
}

// Starts from the class word's name and replaces it only where the programming interface, device
// ID or BIOS major version says more.
const char* DeviceClassName(const ConfigHeader& header, const BiosInfo& info) {
    const uint16_t classWord = HeaderWord(header, kClassWord);
    const uint8_t programmingInterface = HeaderByte(header, kProgrammingInterface);
    const uint16_t deviceId = HeaderWord(header, kDeviceId);
    // Looked up before the switch because the bridge cases also return it when their finer tests
    // do not match.
    const char* name = ClassName(classWord);
    switch (classWord) {
    case kUsbController: return UsbName(programmingInterface);
    case kIsaBridge: return deviceId == kLpcBridgeDeviceId ? "LPC Bridge" : name;
    case kPciToPciBridge:
        return PciToPciName(programmingInterface, deviceId, info.majorVersion, name);
    default: return name;
    }
}

// Changes the shared table, so every later lookup of these two class words gives the PC-98 names
// until UsePcAtClassNames is called.
void UsePc98ClassNames() {
    SetTableName(kDisplayOther, kPc98DisplayOther);
    SetTableName(kBridgeOther, kPc98BridgeOther);
}

// Restores the same strings the table is initialised with, so calling it without a prior switch
// changes nothing.
void UsePcAtClassNames() {
    SetTableName(kDisplayOther, kPcAtDisplayOther);
    SetTableName(kBridgeOther, kPcAtBridgeOther);
}
