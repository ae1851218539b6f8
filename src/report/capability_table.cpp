// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Every capability ID the PCI Code and ID Assignment specification defines,
// 01h to 15h, with its name and the fields the details listing shows
// (docs/capability-listing.md), then the name of every other ID. Register
// bits are numbered in the dword: a register at +2 holds bits 31..16 of
// dword 0.
#include "report/capability_table.h"

#include "report/capability_fields.h"

namespace {

constexpr FieldLayout kPowerManagement[] = {
    // PMC, +2
    Field(kDecimal, 0, 16, 3, "v"),
    Flag(0, 25, "D1"),
    Flag(0, 26, "D2"),
    Field(kNamedSet, 0, 27, 5, "PME\0D0\0D1\0D2\0D3hot\0D3cold"),
    // PMCSR, +4
    Field(kDecimal, 1, 0, 2, "State=D"),
    Flag(1, 3, "NoSoftRst"),
    Flag(1, 8, "PMEEn"),
    Flag(1, 15, "PMESt"),
};

constexpr FieldLayout kAgp[] = {
    Field(kDecimal, 0, 20, 4, "v"),
    Joined(Field(kDecimal, 0, 16, 4, ".")),
    // AGP Status, +4
    Field(kAgpRates, 1, 0, 3, "Rates"),
    Adjusted(kDecimal, 1, 24, 8, 1, "RQ="),
    Flag(1, 9, "SBA"),
    Flag(1, 4, "FW"),
    Flag(1, 5, "4GB"),
    // AGP Command, +8
    Flag(2, 8, "Enable"),
    Field(kAgpRates, 2, 0, 3, "Rate"),
};

// Message Control bit 7, 64-bit, moves the data from +8 to +0Ch.
constexpr FieldLayout kMsi[] = {
    Flag(0, 16, "Enable"),
    Field(kPowerOfTwo, 0, 20, 3, "Vectors="),
    Joined(Field(kPowerOfTwo, 0, 17, 3, "/")),
    Flag(0, 23, "64bit"),
    Flag(0, 24, "Mask"),
    Text("Addr="),
    Unless(0, 23, 1, 0b10, 1),
    Joined(Field(kHexadecimal, 2, 0, 32, "")),
    Joined(Field(kHexadecimal, 1, 0, 32, "")),
    Unless(0, 23, 1, 0b01, 1),
    Field(kHexadecimal, 2, 0, 16, "Data="),
    Unless(0, 23, 1, 0b10, 1),
    Field(kHexadecimal, 3, 0, 16, "Data="),
};

constexpr FieldLayout kVendorSpecific[] = {
    Field(kDecimal, 0, 16, 8, "Len="),
};

constexpr FieldLayout kDebugPort[] = {
    Field(kDecimal, 0, 29, 3, "BAR="),
    Field(kHexadecimal, 0, 16, 13, "Offset="),
};

constexpr FieldLayout kBridgeSubsystem[] = {
    Field(kHexadecimal, 1, 0, 16, ""),
    Joined(Field(kHexadecimal, 1, 16, 16, ":")),
};

// Device/port types (Capabilities 7..4) with a slot (root ports and switch
// downstream ports) and with a link (all but root complex integrated
// endpoints and event collectors).
constexpr uint16_t kPortsWithSlots = 1 << 4 | 1 << 6;
constexpr uint16_t kTypesWithLinks = 0xFFFF & ~(1 << 9 | 1 << 10);
// A 4-bit link speed value in GT/s, 1 to 6 named.
#define LINK_SPEEDS "\0\0" "2.5\0" "5\0" "8\0" "16\0" "32\0" "64\0\0\0\0\0\0\0\0\0"
constexpr FieldLayout kPciExpress[] = {
    Field(kDecimal, 0, 16, 4, "v"),
    Field(kNamed, 0, 20, 4,
          "\0Endpoint\0Legacy\0\0\0RootPort\0Upstream\0Downstream\0ToPCI\0FromPCI\0"
          "RCiEP\0RCEC\0\0\0\0\0"),
    Unless(0, 20, 4, kPortsWithSlots, 1),
    Flag(0, 24, "Slot"),
    // Device Capabilities (+4) and Control (+8)
    Adjusted(kPowerOfTwo, 2, 5, 3, 7, "Payload="),
    Joined(Adjusted(kPowerOfTwo, 1, 0, 3, 7, "/")),
    Adjusted(kPowerOfTwo, 2, 12, 3, 7, "ReadReq="),
    Unless(0, 20, 4, kTypesWithLinks, 14),
    // Link Capabilities (+0Ch) and Status (+12h)
    Field(kNamed, 3, 0, 4, "Link=" LINK_SPEEDS),
    Joined(Field(kDecimal, 3, 4, 6, "GT/s,x")),
    Field(kNamedSet, 3, 10, 2, "ASPM\0L0s\0L1"),
    Field(kDecimal, 3, 24, 8, "Port="),
    Field(kNamedAgain, 4, 16, 4, "Now="),
    Joined(Field(kDecimal, 4, 20, 6, "GT/s,x")),
    Flag(4, 27, "Train"),
    // Slot Capabilities (+14h), when Capabilities bit 8 says there is a slot
    Unless(0, 20, 4, kPortsWithSlots, 4),
    Unless(0, 24, 1, 0b10, 3),
    Field(kDecimal, 5, 19, 13, "SlotNo="),
    // the power limit's value (14..7) times its scale (16..15)
    Field(kDecimal, 5, 7, 8, "Power="),
    Joined(Field(kNamed, 5, 15, 2, "\0W\0x0.1W\0x0.01W\0x0.001W")),
    // Link Capabilities 2 (+2Ch), from version 2 on
    Unless(0, 16, 4, 0xFFFC, 1),
    Field(kNamedSet, 11, 1, 7, "Speeds\0" "2.5\0" "5\0" "8\0" "16\0" "32\0" "64\0" "128"),
};
#undef LINK_SPEEDS

// The BIR in bits 2..0, the offset in 31..3.
constexpr FieldLayout kMsix[] = {
    Flag(0, 31, "Enable"),
    Flag(0, 30, "Masked"),
    Adjusted(kDecimal, 0, 16, 11, 1, "Size="),
    Field(kDecimal, 1, 0, 3, "Table=BAR"),
    Joined(Adjusted(kHexadecimal, 1, 3, 29, 3, "+")),
    Field(kDecimal, 2, 0, 3, "PBA=BAR"),
    Joined(Adjusted(kHexadecimal, 2, 3, 29, 3, "+")),
};

constexpr FieldLayout kAdvancedFeatures[] = {
    Flag(0, 24, "TP"),
    Flag(0, 25, "FLR"),
    Flag(1, 8, "Pending"),
};

constexpr FieldLayout kEnhancedAllocation[] = {
    Field(kDecimal, 0, 16, 6, "Entries="),
};

constexpr CapabilityLayout kCapabilities[] = {
    Capability("Power mgmt", kPowerManagement),
    Capability("AGP", kAgp),
    Capability("Product data"),  // vital product data: never read, that needs a write
    Capability("Slot numbers"),
    Capability("MSI", kMsi),
    Capability("Hot swap"),
    Capability("PCI-X"),
    Capability("HyperTransport"),
    Capability("Vendor", kVendorSpecific),
    Capability("Debug port", kDebugPort),
    Capability("CPCI control"),
    Capability("Hot-plug"),
    Capability("Subsystem", kBridgeSubsystem),
    Capability("AGP 8x"),  // the fields of AGP
    Capability("Secure"),
    Capability("PCI Express", kPciExpress),
    Capability("MSI-X", kMsix),
    Capability("SATA"),
    Capability("Features", kAdvancedFeatures),
    Capability("Allocation", kEnhancedAllocation),
    Capability("Portal bridge"),
    Capability("unknown"),
};
constexpr uint16_t kLayoutCount = sizeof kCapabilities / sizeof kCapabilities[0];
static_assert(kLayoutCount == kLastNamedCapabilityId + 1, "a name for every ID and one for the rest");

constexpr auto kPacked = PackCapabilities<PackedBytes(kCapabilities, kLayoutCount), kLayoutCount>(kCapabilities);

}  // namespace

const char* PackedCapability(uint8_t id) {
    const uint8_t index = id >= 1 && id <= kLastNamedCapabilityId ? id - 1 : kLastNamedCapabilityId;
    return reinterpret_cast<const char*>(kPacked.bytes + kPacked.starts[index]);
}
