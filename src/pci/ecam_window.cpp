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

// The block: a system table at 0, the table it leads to at 1000h; each of
// at most 4 KB. A function's page goes to 0 once the tables are read.
constexpr uint16_t kBlockParagraphs = 0x200;
constexpr uint16_t kSecondTable = 0x1000;
constexpr uint16_t kLargestTable = 0x1000;
constexpr uint16_t kPageBytes = 0x1000;

uint32_t RealDword(uint16_t segment, uint16_t offset) {
    return static_cast<uint32_t>(ReadRealWord(segment, offset)) |
           static_cast<uint32_t>(ReadRealWord(segment, offset + 2)) << 16;
}

uint8_t RealSum(uint16_t segment, uint16_t offset, uint16_t count) {
    uint8_t sum = 0;
    for (uint16_t i = 0; i < count; ++i) {
        sum = static_cast<uint8_t>(sum + ReadRealByte(segment, offset + i));
    }
    return sum;
}

bool Fail(EcamStatus status) {
    ecamWindow.status = status;
    return false;
}

bool Move(uint32_t source, uint16_t offset, uint16_t bytes) {
    const uint16_t segment = static_cast<uint16_t>(ecamWindow.block + (offset >> 4));
    return MoveExtendedMemoryBlock(source, segment, static_cast<uint16_t>((bytes + 1) / 2),
                                   ecamWindow.moveError) ||
           Fail(EcamStatus::MoveFailed);
}

// The RSDP at paragraph `segment`: "RSD PTR ", the first 20 bytes summing
// to 0, and from revision 2 on all of its `Length` bytes as well.
enum class RsdpCheck : uint8_t { None, Bad, Good };

RsdpCheck CheckRsdp(uint16_t segment) {
    if (RealDword(segment, 0) != Signature("RSD ") || RealDword(segment, 4) != Signature("PTR ")) {
        return RsdpCheck::None;
    }
    uint16_t length = kRsdpVersion1Bytes;
    if (ReadRealByte(segment, kRsdpRevision) >= kRsdpRevisionWithXsdt) {
        const uint32_t given = RealDword(segment, kRsdpLength);
        length = given < kRsdpVersion2Bytes || given > kEbdaSearchBytes ? 0 : static_cast<uint16_t>(given);
    }
    return length != 0 && RealSum(segment, 0, kRsdpVersion1Bytes) == 0 &&
                   RealSum(segment, 0, length) == 0
               ? RsdpCheck::Good
               : RsdpCheck::Bad;
}

// The first good RSDP in `paragraphs` paragraphs from `segment` on;
// `sawBad` is set when one with a wrong checksum was passed.
uint16_t SearchRsdp(uint16_t segment, uint16_t paragraphs, bool& sawBad) {
    for (; paragraphs != 0; --paragraphs, ++segment) {
        const RsdpCheck check = CheckRsdp(segment);
        if (check == RsdpCheck::Good) {
            return segment;
        }
        sawBad = sawBad || check == RsdpCheck::Bad;
    }
    return 0;
}

// The paragraph of the RSDP: in the EBDA's first kilobyte, else in
// E0000h-FFFFFh; 0 when there is none.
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

// A system table from `address` to `offset` of the block: its header, then
// all of it; the signature, a length from the header's to 4 KB, and the
// checksum must be right. The length is left in `length`.
enum class TableCheck : uint8_t { Good, Other, Damaged, MoveFailed };

TableCheck CopyTable(uint32_t address, uint16_t offset, uint32_t signature, uint16_t& length) {
    if (!Move(address, offset, kHeaderBytes)) {
        return TableCheck::MoveFailed;
    }
    const uint16_t segment = static_cast<uint16_t>(ecamWindow.block + (offset >> 4));
    if (RealDword(segment, kSignature) != signature) {
        return TableCheck::Other;
    }
    const uint32_t size = RealDword(segment, kLength);
    if (size < kHeaderBytes || size > kLargestTable) {
        return TableCheck::Damaged;
    }
    length = static_cast<uint16_t>(size);
    if (!Move(address, offset, length)) {
        return TableCheck::MoveFailed;
    }
    return RealSum(segment, 0, length) == 0 ? TableCheck::Good : TableCheck::Damaged;
}

// The root table that the RSDP names: the XSDT from revision 2 on when it
// lies below 4 GB, else the RSDT.
bool CopyRootTable(uint16_t rsdp, uint16_t& entryBytes, uint16_t& length) {
    uint32_t address = RealDword(rsdp, kRsdpRsdtAddress);
    uint32_t signature = kRsdtSignature;
    EcamStatus damaged = EcamStatus::BadRsdt;
    entryBytes = kRsdtEntryBytes;
    if (ReadRealByte(rsdp, kRsdpRevision) >= kRsdpRevisionWithXsdt) {
        const uint32_t xsdt = RealDword(rsdp, kRsdpXsdtAddress);
        if (xsdt != 0 && RealDword(rsdp, kRsdpXsdtAddress + 4) == 0) {
            address = xsdt;
            signature = kXsdtSignature;
            damaged = EcamStatus::BadXsdt;
            entryBytes = kXsdtEntryBytes;
        }
    }
    const TableCheck check = CopyTable(address, 0, signature, length);
    return check == TableCheck::Good || (check != TableCheck::MoveFailed && Fail(damaged));
}

// The MCFG among the root table's entries, copied to kSecondTable; entries
// at 4 GB and above are passed by.
bool CopyMcfg(uint16_t entryBytes, uint16_t rootLength, uint16_t& length) {
    for (uint16_t at = kHeaderBytes; at + entryBytes <= rootLength; at += entryBytes) {
        if (entryBytes == kXsdtEntryBytes && RealDword(ecamWindow.block, at + 4) != 0) {
            continue;
        }
        switch (CopyTable(RealDword(ecamWindow.block, at), kSecondTable, kMcfgSignature, length)) {
        case TableCheck::Good:
            return true;
        case TableCheck::Other:
            continue;
        case TableCheck::Damaged:
            return Fail(EcamStatus::BadMcfg);
        default:
            return false;
        }
    }
    return Fail(EcamStatus::NoMcfg);
}

// The first allocation for segment group 0.
bool TakeSegment0(uint16_t length) {
    const uint16_t mcfg = static_cast<uint16_t>(ecamWindow.block + (kSecondTable >> 4));
    for (uint16_t at = kMcfgAllocations; at + kAllocationBytes <= length; at += kAllocationBytes) {
        if (ReadRealWord(mcfg, at + kAllocationSegment) != 0) {
            continue;
        }
        if (RealDword(mcfg, at + kAllocationBase + 4) != 0) {
            return Fail(EcamStatus::Above4Gb);
        }
        ecamWindow.base = RealDword(mcfg, at + kAllocationBase);
        ecamWindow.startBus = ReadRealByte(mcfg, at + kAllocationStartBus);
        ecamWindow.endBus = ReadRealByte(mcfg, at + kAllocationEndBus);
        ecamWindow.status = EcamStatus::Open;
        return true;
    }
    return Fail(EcamStatus::NoSegment0);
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
    uint16_t entryBytes = 0;
    uint16_t rootLength = 0;
    uint16_t mcfgLength = 0;
    if (rsdp != 0 && CopyRootTable(rsdp, entryBytes, rootLength) &&
        CopyMcfg(entryBytes, rootLength, mcfgLength)) {
        TakeSegment0(mcfgLength);
    }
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
