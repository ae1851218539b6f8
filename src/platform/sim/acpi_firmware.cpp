// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated firmware's ACPI tables: an RSDP of the ACPI 1.0 form in the
// BIOS area, and in extended memory an RSDT that lists the MCFG (when the
// machine has one) and the MCFG itself, all with valid checksums. A live
// machine's own MCFG is served as the system gave it.
#include <algorithm>
#include <cstring>

#include "pci/acpi_layout.h"
#include "platform/sim/pc_state.h"

namespace {

using namespace Acpi;

// Where the firmware puts them: the RSDP on a 16-byte boundary of the BIOS
// area, the tables at one of two places in extended memory, whichever the
// ECAM window leaves free.
constexpr uint32_t kRsdpAddress = 0xF6B30;
constexpr uint32_t kTablesLow = 0x00FE0000;
constexpr uint32_t kTablesHigh = 0xBFFE0000;
constexpr char kFirmwareOemId[] = "BUSSIM";
constexpr char kFirmwareTableId[] = "BUSROLL ";

void PutDword(std::vector<uint8_t>& bytes, size_t at, uint64_t value, unsigned width = 4) {
    for (unsigned i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint8_t ChecksumFor(const uint8_t* bytes, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return static_cast<uint8_t>(-sum);
}

// A table of `length` bytes with its header filled; the checksum is set
// once the body is in place.
std::vector<uint8_t> TableWithHeader(uint32_t signature, size_t length, uint8_t revision) {
    std::vector<uint8_t> table(length, 0);
    PutDword(table, kSignature, signature);
    PutDword(table, kLength, length);
    table[kRevision] = revision;
    std::memcpy(&table[kOemId], kFirmwareOemId, 6);
    std::memcpy(&table[kOemTableId], kFirmwareTableId, 8);
    PutDword(table, kOemRevision, 1);
    PutDword(table, kCreatorId, Signature("BSIM"));
    PutDword(table, kCreatorRevision, 1);
    return table;
}

void SetChecksum(std::vector<uint8_t>& table) {
    table[kChecksum] = 0;
    table[kChecksum] = ChecksumFor(table.data(), table.size());
}

// One allocation, for segment group 0.
std::vector<uint8_t> MadeMcfg(const McfgAnswers& mcfg) {
    std::vector<uint8_t> table =
        TableWithHeader(kMcfgSignature, kMcfgAllocations + kAllocationBytes, 1);
    PutDword(table, kMcfgAllocations + kAllocationBase, mcfg.base, 8);
    table[kMcfgAllocations + kAllocationStartBus] = mcfg.startBus;
    table[kMcfgAllocations + kAllocationEndBus] = mcfg.endBus;
    SetChecksum(table);
    return table;
}

// Whether [from, from + count) meets the ECAM window.
bool MeetsWindow(const McfgAnswers& mcfg, uint32_t from, size_t count) {
    if (!mcfg.present) {
        return false;
    }
    const uint64_t start = mcfg.base + uint64_t{mcfg.startBus} * kBusBytes;
    const uint64_t end = mcfg.base + (uint64_t{mcfg.endBus} + 1) * kBusBytes;
    return from < end && from + count > start;
}

void PlaceRsdp(RealMemory& memory, uint32_t rsdtAddress, bool present) {
    uint8_t rsdp[kRsdpVersion1Bytes] = {};
    if (present) {
        std::memcpy(rsdp, kRsdpSignature, kRsdpSignatureBytes);
        std::memcpy(rsdp + kRsdpOemId, kFirmwareOemId, 6);
        rsdp[kRsdpRevision] = 0;  // ACPI 1.0: an RSDT, no XSDT
        for (unsigned i = 0; i < 4; ++i) {
            rsdp[kRsdpRsdtAddress + i] = static_cast<uint8_t>(rsdtAddress >> (8 * i));
        }
        rsdp[kRsdpChecksum] = ChecksumFor(rsdp, sizeof rsdp);
    }
    memory.WriteBlock(static_cast<uint16_t>(kRsdpAddress >> 4), kRsdpAddress & 15, rsdp,
                      sizeof rsdp);
}

// The machine's MCFG: its own, else one made from its mcfg answers, else none.
std::vector<uint8_t> McfgTable(const MachineModel& model) {
    if (!model.ownMcfgTable.empty()) {
        return model.ownMcfgTable;
    }
    const McfgAnswers mcfg = model.Mcfg();
    return mcfg.present ? MadeMcfg(mcfg) : std::vector<uint8_t>();
}

size_t RsdtLength(const std::vector<uint8_t>& mcfgTable) {
    return kHeaderBytes + (mcfgTable.empty() ? 0 : kRsdtEntryBytes);
}

// The RSDT, then the MCFG, at pc.acpiTablesBase.
void MakeTables(PcState& pc, const std::vector<uint8_t>& mcfgTable) {
    const MachineModel& model = pc.model;
    const size_t rsdtLength = RsdtLength(mcfgTable);
    std::vector<uint8_t> rsdt = TableWithHeader(kRsdtSignature, rsdtLength, 1);
    if (!mcfgTable.empty()) {
        PutDword(rsdt, kHeaderBytes, pc.acpiTablesBase + rsdtLength);
    }
    SetChecksum(rsdt);
    pc.acpiTables.clear();
    if (model.acpi) {
        pc.acpiTables = std::move(rsdt);
        pc.acpiTables.insert(pc.acpiTables.end(), mcfgTable.begin(), mcfgTable.end());
    }
}

}  // namespace

void BuildFirmwareTables(PcState& pc) {
    const std::vector<uint8_t> mcfgTable = McfgTable(pc.model);
    const size_t total = RsdtLength(mcfgTable) + mcfgTable.size();
    pc.acpiTablesBase =
        MeetsWindow(pc.model.Mcfg(), kTablesLow, total) ? kTablesHigh : kTablesLow;
    MakeTables(pc, mcfgTable);
    PlaceRsdp(pc.memory, pc.acpiTablesBase, pc.model.acpi);
}

void RemakeFirmwareTables(PcState& pc) {
    MakeTables(pc, McfgTable(pc.model));
}
