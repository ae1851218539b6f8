// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Shared PCI types and the configuration header's vocabulary: the BIOS
// address of a function, what the installation check reports, the image of
// a function's first 64 configuration bytes, and the offsets, bits and
// layouts of its registers as the PCI standards name them.
#pragma once
#include <stdint.h>

// Bus in bits 15..8, device in 7..3, function in 2..0; 0xFFFF: none found.
using BusDevFn = uint16_t;
constexpr BusDevFn kNoFunction = 0xFFFF;

struct BiosInfo {
    uint16_t majorVersion;  // binary-coded decimal, as BH
    uint16_t minorVersion;  // binary-coded decimal, as BL
    uint16_t mechanism;     // 1, 2, or 0
    uint16_t lastBus;
};

// The configuration mechanisms as bits: the installation check reports
// them so in AL, and the mechanism values 1 and 2 are those bits too.
constexpr uint16_t kConfigMechanism1 = 0x01;
constexpr uint16_t kConfigMechanism2 = 0x02;

// Dword k holds the configuration dword at offset 4k.
struct ConfigHeader {
    uint32_t dword[16];
};

// Register offsets, named as the PCI standards name them.
enum ConfigRegister : uint8_t {
    // every layout
    kVendorId = 0x00,
    kDeviceId = 0x02,
    kCommand = 0x04,
    kStatus = 0x06,
    kRevisionId = 0x08,
    kProgrammingInterface = 0x09,
    kClassWord = 0x0A,  // Sub-Class (0x0A) low, Base Class (0x0B) high
    kCacheLineSize = 0x0C,
    kHeaderType = 0x0E,
    kInterruptLine = 0x3C,
    kInterruptPin = 0x3D,
    // layout 0, ordinary function
    kBaseAddress0 = 0x10,
    kSubsystemVendorId = 0x2C,
    kSubsystemId = 0x2E,
    kExpansionRomBaseAddress = 0x30,
    // layout 1, PCI-to-PCI bridge
    kSecondaryBusNumber = 0x19,
    kSubordinateBusNumber = 0x1A,
    kIoBase = 0x1C,
    kIoLimit = 0x1D,
    kSecondaryStatus = 0x1E,
    kMemoryBase = 0x20,
    kMemoryLimit = 0x22,
    kPrefetchableMemoryBase = 0x24,
    kPrefetchableMemoryLimit = 0x26,
    // layout 2, CardBus bridge
    kCardBusBusNumber = 0x19,
    kCardBusSubordinateBusNumber = 0x1A,
    kCardBusMemoryBase0 = 0x1C,
    kCardBusMemoryLimit0 = 0x20,
    kCardBusMemoryBase1 = 0x24,
    kCardBusMemoryLimit1 = 0x28,
    kCardBusIoBase0 = 0x2C,
    kCardBusIoLimit0 = 0x30,
    kCardBusIoBase1 = 0x34,
    kCardBusIoLimit1 = 0x38,
};

// Command register bits.
constexpr uint16_t kCommandIoSpace = 0x0001;
constexpr uint16_t kCommandMemorySpace = 0x0002;
constexpr uint16_t kCommandBusMaster = 0x0004;
constexpr uint16_t kCommandMemoryWriteAndInvalidate = 0x0010;
constexpr uint16_t kCommandParityErrorResponse = 0x0040;
constexpr uint16_t kCommandSerrEnable = 0x0100;

// Status (and Secondary Status) register error bits.
constexpr uint16_t kStatusMasterDataParityError = 0x0100;
constexpr uint16_t kStatusSignaledSystemError = 0x4000;
constexpr uint16_t kStatusDetectedParityError = 0x8000;

// Header Type: the layout in bits 6..0, a multi-function device in bit 7.
constexpr uint8_t kHeaderTypeLayoutMask = 0x7F;
constexpr uint8_t kHeaderTypeMultiFunction = 0x80;
enum HeaderLayout : uint8_t {
    kOrdinaryLayout = 0x00,
    kPciToPciBridgeLayout = 0x01,
    kCardBusBridgeLayout = 0x02,
};

// Base address registers: bit 0 tells I/O space from memory space; a
// memory register gives its type in bits 2..1 and prefetchability in bit 3.
constexpr uint32_t kBaseAddressIoSpace = 0x01;
constexpr uint32_t kBaseAddressBelow1Mb = 0x02;  // type 01b: below 1 MB
constexpr uint32_t kBaseAddressPrefetchable = 0x08;
// Expansion ROM base address: bit 0 enables the ROM's decoding.
constexpr uint32_t kRomAddressEnable = 0x01;

// The Header Type tests of the scan and the listings. A failed read (0xFFFF)
// and an empty slot (0xFF) have bit 7 set, so both count as multi-function.
inline bool IsMultiFunctionDevice(uint16_t headerType) {
    return (headerType & kHeaderTypeMultiFunction) != 0;
}
// The listings read fewer bits than the layout has, as they always have:
// an ordinary function has layout bits 2..0 all 0, a PCI-to-PCI bridge has
// bit 0 set (0x01 and 0x81, and the odd layouts that no standard defines),
// and a CardBus bridge is the whole layout 2.
constexpr uint8_t kHeaderTypeLowLayoutBits = 0x07;
inline bool IsOrdinaryLayout(uint8_t headerType) {
    return (headerType & kHeaderTypeLowLayoutBits) == kOrdinaryLayout;
}
inline bool IsPciToPciBridgeLayout(uint8_t headerType) {
    return (headerType & kPciToPciBridgeLayout) != 0;
}
inline bool IsCardBusLayout(uint8_t headerType) {
    return (headerType & kHeaderTypeLayoutMask) == kCardBusBridgeLayout;
}

// Fields of the image, lowest byte first. Offsets must lie inside the
// 64 bytes and be aligned to the field's width.
inline uint32_t HeaderDword(const ConfigHeader& header, uint8_t offset) {
    return header.dword[offset >> 2];
}
inline uint16_t HeaderWord(const ConfigHeader& header, uint8_t offset) {
    return static_cast<uint16_t>(header.dword[offset >> 2] >> ((offset & 2) * 8));
}
inline uint8_t HeaderByte(const ConfigHeader& header, uint8_t offset) {
    return static_cast<uint8_t>(header.dword[offset >> 2] >> ((offset & 3) * 8));
}

