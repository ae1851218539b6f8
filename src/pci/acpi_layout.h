// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The ACPI tables that lead to the PCI Express configuration window, as the
// ACPI specification and the PCI Firmware Specification lay them out: the
// RSDP, the header every system description table starts with, the RSDT
// and XSDT entries, and the MCFG with its allocations. The one vocabulary of
// these layouts: the program, the simulated firmware, BUSDUMP.COM and the
// Linux machine all name them from here.
#pragma once
#include <stdint.h>

namespace Acpi {

// The Root System Description Pointer: "RSD PTR " on a 16-byte boundary in
// the first kilobyte of the EBDA or in E0000h-FFFFFh. Its first 20 bytes
// (ACPI 1.0) sum to 0; from revision 2 on, all `Length` bytes do as well.
constexpr char kRsdpSignature[] = "RSD PTR ";
constexpr uint16_t kRsdpSignatureBytes = 8;
constexpr uint16_t kRsdpChecksum = 8;
constexpr uint16_t kRsdpOemId = 9;
constexpr uint16_t kRsdpRevision = 15;
constexpr uint16_t kRsdpRsdtAddress = 16;   // 32 bits
constexpr uint16_t kRsdpLength = 20;        // revision 2 on: 32 bits
constexpr uint16_t kRsdpXsdtAddress = 24;   // revision 2 on: 64 bits
constexpr uint16_t kRsdpExtendedChecksum = 32;
constexpr uint16_t kRsdpVersion1Bytes = 20;
constexpr uint16_t kRsdpVersion2Bytes = 36;
constexpr uint8_t kRsdpRevisionWithXsdt = 2;
// Where it is looked for: the EBDA's segment is the word at 40:0Eh.
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kEbdaSegmentOffset = 0x000E;
constexpr uint16_t kEbdaSearchBytes = 1024;
constexpr uint16_t kBiosAreaSegment = 0xE000;  // E0000h-FFFFFh
constexpr uint16_t kRsdpAlignment = 16;

// The header of every system description table: its signature, its length
// (header included) and a checksum that makes all its bytes sum to 0.
constexpr uint16_t kSignature = 0;
constexpr uint16_t kLength = 4;
constexpr uint16_t kRevision = 8;
constexpr uint16_t kChecksum = 9;
constexpr uint16_t kOemId = 10;
constexpr uint16_t kOemTableId = 16;
constexpr uint16_t kOemRevision = 24;
constexpr uint16_t kCreatorId = 28;
constexpr uint16_t kCreatorRevision = 32;
constexpr uint16_t kHeaderBytes = 36;

// Signatures as the dword their four bytes make, first byte lowest.
constexpr uint32_t Signature(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}
constexpr uint32_t kRsdtSignature = Signature("RSDT");
constexpr uint32_t kXsdtSignature = Signature("XSDT");
constexpr uint32_t kMcfgSignature = Signature("MCFG");
// After the header the RSDT holds 32-bit table addresses, the XSDT 64-bit ones.
constexpr uint16_t kRsdtEntryBytes = 4;
constexpr uint16_t kXsdtEntryBytes = 8;

// The MCFG: the header, 8 reserved bytes, then one 16-byte allocation for
// each range of buses with a memory-mapped configuration window (ECAM).
constexpr uint16_t kMcfgAllocations = 44;
constexpr uint16_t kAllocationBytes = 16;
constexpr uint16_t kAllocationBase = 0;      // 64 bits: the address of bus 0
constexpr uint16_t kAllocationSegment = 8;   // PCI segment group
constexpr uint16_t kAllocationStartBus = 10;
constexpr uint16_t kAllocationEndBus = 11;

// In the window, bus B, device D, function F is the 4 KB page at
// base + B << 20 + D << 15 + F << 12; a function's BusDevFn shifted left
// by 12 is its place from the base.
constexpr uint16_t kFunctionPageShift = 12;
constexpr uint32_t kBusBytes = 0x100000;

}  // namespace Acpi
