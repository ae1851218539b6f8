// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Every capability ID the PCI Code and ID Assignment specification defines,
// 01h to 15h, with its name and the fields the details listing shows
// (docs/capability-listing.md), then the name of every other ID. Register
// bits are numbered in the dword: a register at +2 holds bits 31..16 of
// dword 0.
#include "report/capability_table.h"

namespace {

constexpr FieldSpec kPowerManagement[] = {
    // PMC, +2
    Field(kDecimal, 0, 16, 3, "v"),
    Flag(0, 25, "D1"),
    Flag(0, 26, "D2"),
    Field(kNamedSet, 0, 27, 5, "PME=\0D0\0D1\0D2\0D3hot\0D3cold"),
    // PMCSR, +4
    Field(kDecimal, 1, 0, 2, "State=D"),
    Flag(1, 3, "NoSoftReset"),
    Flag(1, 8, "PMEEnable"),
    Flag(1, 15, "PMEStatus"),
};

constexpr FieldSpec kAgp[] = {
    Field(kDecimal, 0, 20, 4, "v"),
    Joined(Field(kDecimal, 0, 16, 4, ".")),
    // AGP Status, +4
    Field(kAgpRates, 1, 0, 3, "Rates="),
    Adjusted(kDecimal, 1, 24, 8, 1, "Queue="),
    Flag(1, 9, "SBA"),
    Flag(1, 4, "FW"),
    Flag(1, 5, "4GB"),
    // AGP Command, +8
    Flag(2, 8, "Enable"),
    Field(kAgpRates, 2, 0, 3, "Rate="),
};

constexpr FieldSpec kSlotNumbering[] = {
    Field(kDecimal, 0, 16, 5, "Slots="),
    Flag(0, 21, "First"),
    Field(kDecimal, 0, 24, 8, "Chassis="),
};

// Message Control bit 7, 64-bit, places the data at +0Ch.
constexpr FieldSpec kMsi[] = {
    Flag(0, 16, "Enable"),
    Field(kPowerOfTwo, 0, 20, 3, "Vectors="),
    Joined(Field(kPowerOfTwo, 0, 17, 3, "/")),
    Flag(0, 23, "64bit"),
    Flag(0, 24, "Masking"),
    Unless(0, 23, 1, 0b01, 2),
    Field(kHexadecimal, 1, 0, 32, "Address="),
    Field(kHexadecimal, 2, 0, 16, "Data="),
    Unless(0, 23, 1, 0b10, 3),
    Field(kHexadecimal, 2, 0, 32, "Address="),
    Joined(Field(kHexadecimal, 1, 0, 32, "")),
    Field(kHexadecimal, 3, 0, 16, "Data="),
};

// The capability type: bits 7..5 of +3 when bits 7..6 are 00, else 7..3.
constexpr FieldSpec kHyperTransport[] = {
    Unless(0, 30, 2, 0b0001, 1),
    Field(kHexadecimal, 0, 29, 3, "Type="),
    Unless(0, 30, 2, 0b1110, 1),
    Field(kHexadecimal, 0, 27, 5, "Type="),
};

constexpr FieldSpec kVendorSpecific[] = {
    Field(kDecimal, 0, 16, 8, "Length="),
};

constexpr FieldSpec kDebugPort[] = {
    Field(kDecimal, 0, 29, 3, "BAR="),
    Field(kHexadecimal, 0, 16, 13, "Offset="),
};

constexpr FieldSpec kBridgeSubsystem[] = {
    Field(kHexadecimal, 1, 0, 16, ""),
    Joined(Field(kHexadecimal, 1, 16, 16, ":")),
};

// Device/port types (Capabilities 7..4) with a slot (root and switch
// downstream ports) and with a link (all but root complex integrated
// endpoints and event collectors).
constexpr uint16_t kPortsWithSlots = 1 << 4 | 1 << 6;
constexpr uint16_t kTypesWithLinks = 0xFFFF & ~(1 << 9 | 1 << 10);
constexpr FieldSpec kPciExpress[] = {
    Field(kDecimal, 0, 16, 4, "v"),
    Field(kNamed, 0, 20, 4,
          "\0Endpoint\0Legacy\0\0\0RootPort\0Upstream\0Downstream\0ToPCI\0FromPCI\0RCEndpoint\0"
          "RCCollector\0\0\0\0\0"),
    Unless(0, 20, 4, kPortsWithSlots, 1),
    Flag(0, 24, "Slot"),
    // Device Capabilities (+4) and Control (+8)
    Adjusted(kPowerOfTwo, 2, 5, 3, 7, "Payload="),
    Joined(Adjusted(kPowerOfTwo, 1, 0, 3, 7, "/")),
    Adjusted(kPowerOfTwo, 2, 12, 3, 7, "ReadRequest="),
    Unless(0, 20, 4, kTypesWithLinks, 13),
    // Link Capabilities (+0Ch) and Status (+12h)
    Field(kLinkSpeed, 3, 0, 4, "MaxLink="),
    Joined(Field(kDecimal, 3, 4, 6, "GT/s,x")),
    Field(kNamedSet, 3, 10, 2, "ASPM=\0L0s\0L1"),
    Field(kDecimal, 3, 24, 8, "Port="),
    Field(kLinkSpeed, 4, 16, 4, "Link="),
    Joined(Field(kDecimal, 4, 20, 6, "GT/s,x")),
    Flag(4, 27, "Training"),
    // Slot Capabilities (+14h), when Capabilities bit 8 says there is a slot
    Unless(0, 20, 4, kPortsWithSlots, 3),
    Unless(0, 24, 1, 0b10, 2),
    Field(kDecimal, 5, 19, 13, "SlotNo="),
    Field(kWatts, 5, 7, 10, "Power="),
    // Link Capabilities 2 (+2Ch), from version 2 on
    Unless(0, 16, 4, 0xFFFC, 1),
    Field(kLinkSpeedSet, 11, 1, 7, "Speeds="),
};

constexpr FieldSpec kMsix[] = {
    Flag(0, 31, "Enable"),
    Flag(0, 30, "Masked"),
    Adjusted(kDecimal, 0, 16, 11, 1, "Size="),
    // BIR in bits 2..0, the offset in 31..3
    Field(kDecimal, 1, 0, 3, "Table=BAR"),
    Joined(Adjusted(kHexadecimal, 1, 3, 29, 3, "+")),
    Field(kDecimal, 2, 0, 3, "PBA=BAR"),
    Joined(Adjusted(kHexadecimal, 2, 3, 29, 3, "+")),
};

constexpr FieldSpec kAdvancedFeatures[] = {
    Flag(0, 24, "TP"),
    Flag(0, 25, "FLR"),
    Flag(1, 8, "Pending"),
};

constexpr FieldSpec kEnhancedAllocation[] = {
    Field(kDecimal, 0, 16, 6, "Entries="),
};

constexpr CapabilitySpec kCapabilities[] = {
    Capability("Power management", kPowerManagement),
    Capability("AGP", kAgp),
    Capability("Vital product data"),  // never read: that needs a write
    Capability("Slot numbering", kSlotNumbering),
    Capability("MSI", kMsi),
    Capability("CompactPCI hot swap"),
    Capability("PCI-X"),
    Capability("HyperTransport", kHyperTransport),
    Capability("Vendor specific", kVendorSpecific),
    Capability("Debug port", kDebugPort),
    Capability("CompactPCI resource control"),
    Capability("PCI hot-plug controller"),
    Capability("Bridge subsystem", kBridgeSubsystem),
    Capability("AGP 8x"),  // the fields of AGP
    Capability("Secure device"),
    Capability("PCI Express", kPciExpress),
    Capability("MSI-X", kMsix),
    Capability("SATA index/data pair"),
    Capability("Advanced features", kAdvancedFeatures),
    Capability("Enhanced allocation", kEnhancedAllocation),
    Capability("Flattening portal bridge"),
    Capability("unknown"),
};
constexpr uint16_t kSpecs = sizeof kCapabilities / sizeof kCapabilities[0];
static_assert(kSpecs == kLastNamedCapabilityId + 1, "a name for every ID and one for the rest");

constexpr auto kPacked = PackCapabilities<PackedBytes(kCapabilities, kSpecs)>(kCapabilities, kSpecs);

}  // namespace

const char* PackedCapability(uint8_t id) {
    uint16_t index = id >= 1 && id <= kLastNamedCapabilityId ? id - 1 : kLastNamedCapabilityId;
    const uint8_t* at = kPacked.bytes;
    for (; index > 0; --index) {
        at = reinterpret_cast<const uint8_t*>(NthText(reinterpret_cast<const char*>(at), 1));
        while (*at != kEndOfFields) {
            at = SkipField(at);
        }
        ++at;
    }
    return reinterpret_cast<const char*>(at);
}
