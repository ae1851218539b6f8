// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The route to the ECAM window: RSDP, RSDT or XSDT, MCFG.
#include "pci/ecam_window.h"

#include "pci/acpi_layout.h"
#include "platform/seam/block_move.h"
#include "platform/seam/dos_services.h"
#include "platform/seam/seam.h"

EcamWindow ecamWindow;

namespace {

using namespace Acpi;

// The block: the root table at 0, the table it leads to at 1000h, each
// copied as 4 KB and read as long as its header says, at most 4 KB. A
// function's page goes to 0 once the tables are read.
constexpr uint16_t kBlockParagraphs = 0x200;
constexpr uint16_t kSecondTable = 0x1000;
constexpr uint16_t kTableBytes = 0x1000;
constexpr uint16_t kPageBytes = 0x1000;
// What CopyTable gives when the route has failed.
constexpr uint16_t kRouteFailed = 0xFFFF;

uint32_t RealDword(uint16_t segment, uint16_t offset) {
    return static_cast<uint32_t>(ReadRealWord(segment, offset)) |
           static_cast<uint32_t>(ReadRealWord(segment, offset + 2)) << 16;
}

// The sum of `count` bytes from segment:0, as every ACPI checksum is made.
uint8_t RealSum(uint16_t segment, uint16_t count) {
    uint8_t sum = 0;
    for (uint16_t i = 0; i < count; ++i) {
        sum = static_cast<uint8_t>(sum + ReadRealByte(segment, i));
    }
    return sum;
}

bool Fail(EcamStatus status) {
    ecamWindow.status = status;
    return false;
}

// The one copy: `bytes` from `source` to `offset` of the block.
bool Move(uint32_t source, uint16_t offset, uint16_t bytes) {
    const uint16_t segment = static_cast<uint16_t>(ecamWindow.block + (offset >> 4));
    return MoveExtendedMemoryBlock(source, segment, static_cast<uint16_t>(bytes / 2),
                                   ecamWindow.moveError) ||
           Fail(EcamStatus::MoveFailed);
}

// The first RSDP of `paragraphs` paragraphs from `segment` on: "RSD PTR ",
// the first 20 bytes summing to 0, from revision 2 on all of its Length
// bytes (36 to 1 KB) as well. `sawBad` is set for one whose sums are wrong.
uint16_t SearchRsdp(uint16_t segment, uint16_t paragraphs, bool& sawBad) {
    for (; paragraphs != 0; --paragraphs, ++segment) {
        if (RealDword(segment, 0) != Signature("RSD ") || RealDword(segment, 4) != Signature("PTR ")) {
            continue;
        }
        uint32_t length = kRsdpVersion1Bytes;
        if (ReadRealByte(segment, kRsdpRevision) >= kRsdpRevisionWithXsdt) {
            length = RealDword(segment, kRsdpLength);
        }
        if (length >= kRsdpVersion1Bytes && length <= kEbdaSearchBytes &&
            RealSum(segment, kRsdpVersion1Bytes) == 0 &&
            RealSum(segment, static_cast<uint16_t>(length)) == 0) {
            return segment;
        }
        sawBad = true;
    }
    return 0;
}

// The paragraph of the RSDP: in the EBDA's first kilobyte (its segment at
// 40:0Eh, none when 0), else in E0000h-FFFFFh; 0 when there is none.
uint16_t FindRsdp() {
    bool sawBad = false;
    const uint16_t ebda = ReadRealWord(kBiosDataSegment, kEbdaSegmentOffset);
    uint16_t rsdp = ebda == 0 ? 0 : SearchRsdp(ebda, kEbdaSearchBytes / 16, sawBad);
    if (rsdp == 0) {
        rsdp = SearchRsdp(kBiosAreaSegment, 0x2000, sawBad);
    }
    if (rsdp == 0) {
        Fail(sawBad ? EcamStatus::BadRsdp : EcamStatus::NoRsdp);
    }
    return rsdp;
}

// The table at `address` copied to `offset` of the block: its length when
// it has the signature, a length from its header's to 4 KB and bytes that
// sum to 0; 0 for a table of another signature; kRouteFailed, with the
// status, when a copy failed or the table is `damaged`.
uint16_t CopyTable(uint32_t address, uint16_t offset, uint32_t signature, EcamStatus damaged) {
    if (!Move(address, offset, kTableBytes)) {
        return kRouteFailed;
    }
    const uint16_t segment = static_cast<uint16_t>(ecamWindow.block + (offset >> 4));
    if (RealDword(segment, kSignature) != signature) {
        return 0;
    }
    const uint32_t length = RealDword(segment, kLength);
    if (length < kHeaderBytes || length > kTableBytes ||
        RealSum(segment, static_cast<uint16_t>(length)) != 0) {
        Fail(damaged);
        return kRouteFailed;
    }
    return static_cast<uint16_t>(length);
}

// The first allocation for segment group 0 of the MCFG at kSecondTable.
void TakeSegment0(uint16_t length) {
    const uint16_t mcfg = static_cast<uint16_t>(ecamWindow.block + (kSecondTable >> 4));
    for (uint16_t at = kMcfgAllocations; at + kAllocationBytes <= length; at += kAllocationBytes) {
        if (ReadRealWord(mcfg, at + kAllocationSegment) != 0) {
            continue;
        }
        if (RealDword(mcfg, at + kAllocationBase + 4) != 0) {
            Fail(EcamStatus::Above4Gb);
            return;
        }
        ecamWindow.base = RealDword(mcfg, at + kAllocationBase);
        ecamWindow.startBus = ReadRealByte(mcfg, at + kAllocationStartBus);
        ecamWindow.endBus = ReadRealByte(mcfg, at + kAllocationEndBus);
        ecamWindow.status = EcamStatus::Open;
        return;
    }
    Fail(EcamStatus::NoSegment0);
}

uint32_t PageAddress(BusDevFn function) {
    return ecamWindow.base + (static_cast<uint32_t>(function) << kFunctionPageShift);
}

}  // namespace

void FindEcamWindow() {
    if (!AllocateMemory(kBlockParagraphs, ecamWindow.block)) {
        Fail(EcamStatus::NoMemory);
        return;
    }
    const uint16_t rsdp = FindRsdp();
    if (rsdp == 0) {
        return;
    }
    // The root table: from revision 2 on the XSDT when it lies below 4 GB
    // (its entries 8 bytes), else the RSDT (4 bytes).
    uint32_t root = RealDword(rsdp, kRsdpRsdtAddress);
    uint32_t signature = kRsdtSignature;
    EcamStatus damaged = EcamStatus::BadRsdt;
    uint16_t entryBytes = kRsdtEntryBytes;
    const uint32_t xsdt = RealDword(rsdp, kRsdpXsdtAddress);
    if (ReadRealByte(rsdp, kRsdpRevision) >= kRsdpRevisionWithXsdt && xsdt != 0 &&
        RealDword(rsdp, kRsdpXsdtAddress + 4) == 0) {
        root = xsdt;
        signature = kXsdtSignature;
        damaged = EcamStatus::BadXsdt;
        entryBytes = kXsdtEntryBytes;
    }
    const uint16_t rootLength = CopyTable(root, 0, signature, damaged);
    if (rootLength == 0) {
        Fail(damaged);
    }
    if (rootLength == 0 || rootLength == kRouteFailed) {
        return;
    }
    // The MCFG among its entries; one at 4 GB or above is passed by.
    for (uint16_t at = kHeaderBytes; at + entryBytes <= rootLength; at += entryBytes) {
        if (entryBytes == kXsdtEntryBytes && RealDword(ecamWindow.block, at + 4) != 0) {
            continue;
        }
        const uint16_t length =
            CopyTable(RealDword(ecamWindow.block, at), kSecondTable, kMcfgSignature,
                      EcamStatus::BadMcfg);
        if (length == kRouteFailed) {
            return;
        }
        if (length != 0) {
            TakeSegment0(length);
            return;
        }
    }
    Fail(EcamStatus::NoMcfg);
}

bool WindowReaches(BusDevFn function) {
    const uint8_t bus = static_cast<uint8_t>(function >> 8);
    // The page's last byte below 4 GB: base + offset + FFFh does not wrap.
    return ecamWindow.status == EcamStatus::Open && bus >= ecamWindow.startBus &&
           bus <= ecamWindow.endBus && PageAddress(function) >= ecamWindow.base &&
           PageAddress(function) + (kPageBytes - 1) >= PageAddress(function);
}

bool CopyFunctionPage(BusDevFn function, uint16_t bytes) {
    return Move(PageAddress(function), 0, bytes);
}

void CheckFirstDword(BusDevFn function, uint32_t firstDword) {
    if (CopyFunctionPage(function, 4) && BlockDword(0) != firstDword) {
        Fail(EcamStatus::Disagrees);
    }
}

uint32_t BlockDword(uint16_t offset) {
    return RealDword(ecamWindow.block, offset);
}

void ResetEcamWindow() {
    ecamWindow = EcamWindow{};
}
