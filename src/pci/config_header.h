// Shared PCI types: the BIOS address of a function, what the installation
// check reports, and the image of a function's first 64 configuration bytes.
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
    kIoBase = 0x1C,
    kIoLimit = 0x1D,
    kSecondaryStatus = 0x1E,
    kMemoryBase = 0x20,
    kMemoryLimit = 0x22,
    kPrefetchableMemoryBase = 0x24,
    kPrefetchableMemoryLimit = 0x26,
    // layout 2, CardBus bridge
    kCardBusBusNumber = 0x19,
    kCardBusMemoryBase0 = 0x1C,
    kCardBusMemoryLimit0 = 0x20,
    kCardBusMemoryBase1 = 0x24,
    kCardBusMemoryLimit1 = 0x28,
    kCardBusIoBase0 = 0x2C,
    kCardBusIoLimit0 = 0x30,
    kCardBusIoBase1 = 0x34,
    kCardBusIoLimit1 = 0x38,
};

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

// The one global image of the function being scanned, and the BIOS report.
extern ConfigHeader configHeader;
extern BiosInfo biosInfo;
