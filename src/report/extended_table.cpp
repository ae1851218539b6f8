// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Every extended capability ID the PCI Code and ID Assignment specification
// defines, 0000h to 0034h, with its name and the fields the details listing
// shows (docs/capability-listing.md), then the name of every other ID. Dword
// 0 is the capability's header; a register at +6 holds bits 31..16 of dword 1.
#include "report/extended_table.h"

namespace {

// The Uncorrectable (+4) and Correctable (+10h) Error Status registers, and
// the First Error Pointer (+18h bits 4..0). Reserved bits have no name.
constexpr FieldLayout kAdvancedErrorReporting[] = {
    Field(kNamedSet, 1, 4, 23,
          "UESta\0DLP\0SDES\0\0\0\0\0\0\0TLP\0FCP\0CTO\0CA\0UC\0RO\0MTLP\0ECRC\0UR\0ACSV\0"
          "UIE\0MCBT\0AOEB\0TPB\0PTEB"),
    Field(kNamedSet, 4, 0, 16, "CESta\0RE\0\0\0\0\0\0BTLP\0BDLLP\0RRO\0\0\0\0RTO\0ANFE\0CIE\0HLO"),
    Field(kHexadecimal, 6, 0, 5, "FirstErr="),
};

// The serial number's upper dword (+8), then its lower (+4).
constexpr FieldLayout kDeviceSerialNumber[] = {
    Field(kHexadecimal, 2, 0, 32, "Serial="),
    Joined(Field(kHexadecimal, 1, 0, 32, "")),
};

// The VSEC header (+4); the vendor is the function's own, on its identify
// line.
constexpr FieldLayout kVendorSpecific[] = {
    Field(kHexadecimal, 1, 0, 16, "ID="),
    Field(kDecimal, 1, 16, 4, "Rev="),
    Field(kDecimal, 1, 20, 12, "Length="),
};

// The ACS Capability (+4) and Control (+6) registers, by the letters of
// their bits: source validation, translation blocking, P2P request and
// completion redirect, upstream forwarding, P2P egress control, direct
// translated P2P.
constexpr FieldLayout kAccessControlServices[] = {
    Field(kNamedSet, 1, 0, 7, "Cap\0V\0B\0R\0C\0U\0E\0T"),
    Field(kNamedSet, 1, 16, 7, "Ctl\0V\0B\0R\0C\0U\0E\0T"),
};

// The ARI Capability (+4) and Control (+6) registers.
constexpr FieldLayout kAlternativeRoutingId[] = {
    Field(kDecimal, 1, 8, 8, "NextFn="),
    Flag(1, 0, "MFVC"),
    Flag(1, 1, "ACS"),
    Field(kDecimal, 1, 20, 3, "Group="),
};

// SR-IOV Control (+8), InitialVFs and TotalVFs (+0Ch), NumVFs (+10h), First
// VF Offset and VF Stride (+14h), VF Device ID (+1Ah).
constexpr FieldLayout kSingleRootIov[] = {
    Flag(2, 0, "Enable"),
    Field(kDecimal, 3, 0, 16, "InitialVFs="),
    Field(kDecimal, 3, 16, 16, "TotalVFs="),
    Field(kDecimal, 4, 0, 16, "VFs="),
    Field(kDecimal, 5, 0, 16, "Offset="),
    Field(kDecimal, 5, 16, 16, "Stride="),
    Field(kHexadecimal, 6, 16, 16, "VFDevice="),
};

// Each entry: the Capability register (+4 + 8n, supported sizes in bits
// 31..4, bit 4 for 1 MB) and the Control register (+8 + 8n: the BAR in bits
// 2..0, the size in 13..8; the first entry's bits 7..5 count the entries).
// One entry shows always, the others as the count says.
constexpr FieldLayout BarIndex(uint8_t entry) {
    return Field(kDecimal, static_cast<uint8_t>(2 + 2 * entry), 0, 3, "BAR");
}
constexpr FieldLayout BarSize(uint8_t entry) {
    return Joined(Field(kSize, static_cast<uint8_t>(2 + 2 * entry), 8, 6, "="));
}
constexpr FieldLayout BarSizes(uint8_t entry) {
    return Joined(Field(kSizeSet, static_cast<uint8_t>(1 + 2 * entry), 4, 28, "/"));
}
// Shows the three fields of entry `entry` (from 0) when the count is past it.
constexpr FieldLayout UnlessEntry(uint8_t entry) {
    return Unless(2, 5, 3, static_cast<uint16_t>(0xFF & ~((2u << entry) - 1)), 3);
}
constexpr FieldLayout kResizableBar[] = {
    BarIndex(0), BarSize(0), BarSizes(0),
    UnlessEntry(1), BarIndex(1), BarSize(1), BarSizes(1),
    UnlessEntry(2), BarIndex(2), BarSize(2), BarSizes(2),
    UnlessEntry(3), BarIndex(3), BarSize(3), BarSizes(3),
    UnlessEntry(4), BarIndex(4), BarSize(4), BarSizes(4),
    UnlessEntry(5), BarIndex(5), BarSize(5), BarSizes(5),
};

// Max Snoop Latency (+4) and Max No-Snoop Latency (+6).
constexpr FieldLayout kLatencyToleranceReporting[] = {
    Field(kLatency, 1, 0, 13, "MaxSnoop="),
    Field(kLatency, 1, 16, 13, "MaxNoSnoop="),
};

// L1 PM Substates Capabilities (+4) and Control 1 (+8).
constexpr FieldLayout kL1PmSubstates[] = {
    Field(kNamedSet, 1, 0, 5, "Supports\0PM-L1.2\0PM-L1.1\0ASPM-L1.2\0ASPM-L1.1\0L1SS"),
    Field(kNamedSet, 2, 0, 4, "Enabled\0PM-L1.2\0PM-L1.1\0ASPM-L1.2\0ASPM-L1.1"),
};

// DVSEC Header 1 (+4) and 2 (+8).
constexpr FieldLayout kDesignatedVendorSpecific[] = {
    Field(kHexadecimal, 1, 0, 16, "Vendor="),
    Field(kHexadecimal, 2, 0, 16, "ID="),
    Field(kDecimal, 1, 16, 4, "Rev="),
    Field(kDecimal, 1, 20, 12, "Length="),
};

// The names as the PCI Express standards abbreviate them, or shorter.
constexpr CapabilityLayout kCapabilities[] = {
    Capability("Null"),
    Capability("AER", kAdvancedErrorReporting),
    Capability("VC"),
    Capability("DSN", kDeviceSerialNumber),
    Capability("PwrBudget"),
    Capability("RCLink"),
    Capability("RCILink"),
    Capability("RCEC"),
    Capability("MFVC"),
    Capability("VC9"),
    Capability("RCRB"),
    Capability("VSEC", kVendorSpecific),
    Capability("CAC"),
    Capability("ACS", kAccessControlServices),
    Capability("ARI", kAlternativeRoutingId),
    Capability("ATS"),
    Capability("SR-IOV", kSingleRootIov),
    Capability("MR-IOV"),
    Capability("Multicast"),
    Capability("PRI"),
    Capability("AMD"),
    Capability("ReBAR", kResizableBar),
    Capability("DPA"),
    Capability("TPH"),
    Capability("LTR", kLatencyToleranceReporting),
    Capability("SecPCIe"),
    Capability("PMUX"),
    Capability("PASID"),
    Capability("LNR"),
    Capability("DPC"),
    Capability("L1PMSS", kL1PmSubstates),
    Capability("PTM"),
    Capability("M-PCIe"),
    Capability("FRS"),
    Capability("RTR"),
    Capability("DVSEC", kDesignatedVendorSpecific),
    Capability("VFReBAR"),
    Capability("DLF"),
    Capability("PL16G"),
    Capability("LMR"),
    Capability("HierID"),
    Capability("NPEM"),
    Capability("PL32G"),
    Capability("AltProt"),
    Capability("SFI"),
    Capability("ShadowFn"),
    Capability("DOE"),
    Capability("Device3"),
    Capability("IDE"),
    Capability("PL64G"),
    Capability("FlitLog"),
    Capability("FlitPerf"),
    Capability("FlitErrInj"),
    Capability("unknown"),
};
constexpr uint16_t kLayoutCount = sizeof kCapabilities / sizeof kCapabilities[0];
static_assert(kLayoutCount == kLastNamedExtendedId + 2, "a name for every ID and one for the rest");

constexpr auto kPacked = PackCapabilities<PackedBytes(kCapabilities, kLayoutCount), kLayoutCount>(kCapabilities);

}  // namespace

const char* PackedExtendedCapability(uint16_t id) {
    const uint16_t index = id <= kLastNamedExtendedId ? id : kLastNamedExtendedId + 1;
    return reinterpret_cast<const char*>(kPacked.bytes + kPacked.starts[index]);
}
