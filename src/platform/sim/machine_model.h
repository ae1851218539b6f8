// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The machine that a machine file describes: the PCI functions of domain
// 0000 with their configuration bytes, and what the PCI BIOS, DOS and the
// PC-98 ROM answer. The simulated PC reads and changes it in memory only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pci/bios_functions.h"
#include "pci/config_header.h"

// The 256 configuration bytes of one function, which of them the file
// gives, and which dwords a BIOS read must fail on. Its bytes at 100h and
// above (the extended configuration space) the machine model keeps apart.
struct ConfigSpace {
    uint8_t bytes[256];    // bytes not given hold 0xFF
    uint8_t given[32];     // one bit per byte
    uint64_t failedDwords;  // bit k: the dword at offset 4k
    bool restPending;       // a live machine has not read the bytes above 3Fh yet
    bool extendedPending;   // a live machine has not read the bytes at 100h-FFFh yet
    uint32_t extended;      // 0: no byte at 100h or above given; else 1 + its record

    bool IsGiven(unsigned offset) const { return given[offset >> 3] & (1u << (offset & 7)); }
    void Give(unsigned offset, uint8_t value) {
        bytes[offset] = value;
        given[offset >> 3] |= static_cast<uint8_t>(1u << (offset & 7));
    }
    bool DwordFails(unsigned offset) const { return (failedDwords >> (offset >> 2)) & 1; }
    // Little-endian value of `width` bytes at `offset`.
    uint32_t Value(unsigned offset, unsigned width) const;
};

// PCI_BIOS_PRESENT. `lastBus` unset: the highest bus of any function.
struct BiosAnswers {
    bool present = true;
    uint8_t majorVersion = 0x02;  // BH, binary-coded decimal
    uint8_t minorVersion = 0x10;  // BL
    uint8_t mechanism = 0x01;     // AL
    std::optional<uint8_t> lastBus;
    uint32_t signature = PciBios::PCI_SIGNATURE;  // EDX
    uint8_t status = 0x00;            // AH
};

struct DosAnswers {
    uint8_t majorVersion = 6;   // BL of get-true-version
    uint8_t minorVersion = 22;  // BH
    bool dbcs = false;          // a Shift-JIS lead-byte table
    bool memoryOk = true;       // allocate memory succeeds
};

enum class MachineKind { PcAt, Pc98 };

// The firmware's ACPI MCFG table: the memory-mapped configuration window
// (ECAM) of PCI segment group 0, which holds bus B at base + B * 1 MB for
// the buses startBus to endBus.
struct McfgAnswers {
    bool present = true;
    uint32_t base = 0xE0000000;
    uint8_t startBus = 0;
    uint8_t endBus = 255;
};

// 256 bytes of a function's extended configuration space.
struct ConfigPage {
    uint8_t bytes[256];
};

using RoutingTableEntry = std::array<uint8_t, 16>;

// GET_IRQ_ROUTING_OPTIONS: the entries and how its two calls answer.
struct RoutingAnswers {
    bool supported = false;  // any routing line makes the function exist
    std::vector<RoutingTableEntry> entries;
    uint8_t first = 0x89;             // AH of the first call
    std::optional<uint16_t> needed;   // unset: 16 bytes per entry
    bool secondOk = true;
    std::optional<uint16_t> filled;   // unset: `needed`

    uint16_t Needed() const;
    uint16_t Filled() const { return filled ? *filled : Needed(); }
};

// A live machine reads the bytes above the first 64 of a function when a
// read first needs them (most functions never are asked for them): the
// hook gives what it can read and leaves the rest not given.
using RestOfSpaceFill = std::function<void(BusDevFn, ConfigSpace&)>;
// A live machine's mechanism #1 write: writes the dword to the hardware and
// gives what the hardware reads back, or nothing when it was not written.
using ConfigWriteThrough =
    std::function<std::optional<uint32_t>(BusDevFn, unsigned offset, uint32_t value)>;
class MachineModel;
// A live machine reads a function's bytes at 100h-FFFh when the ECAM window
// is first read there: the hook gives them with the model's GiveExtended
// (the model it is handed: a model moves into the PC that runs it).
using ExtendedSpaceFill = std::function<void(MachineModel&, BusDevFn, ConfigSpace&)>;
// A live machine reads its firmware's MCFG when a program first copies
// extended memory (INT 15h AH = 87h), which no listing but the one that
// reaches the ECAM window does: the hook sets `mcfg` and `ownMcfgTable`.
using McfgFill = std::function<void(MachineModel&)>;

class MachineModel {
public:
    MachineModel();

    // The function at `address`, or null when it does not exist. Inline
    // always (a bus scan asks this of every address it reads), so that it is
    // built as the calling file is.
    [[gnu::always_inline]] ConfigSpace* Find(BusDevFn address) {
        const uint32_t slot = Slot(address);
        if (slot == 0) {
            return nullptr;
        }
        const size_t place = slot - 1;
        return &chunks_[place / kChunkFunctions][place % kChunkFunctions];
    }
    [[gnu::always_inline]] const ConfigSpace* Find(BusDevFn address) const {
        return const_cast<MachineModel*>(this)->Find(address);
    }
    // The function as a read of `width` bytes at `offset` finds it: the
    // first read above 3Fh of a function whose rest is pending fills it.
    [[gnu::always_inline]] const ConfigSpace* FindForRead(BusDevFn address, unsigned offset,
                                                          unsigned width) {
        ConfigSpace* space = Find(address);
        if (space != nullptr && space->restPending && offset + width > kHeaderBytes) {
            FillRest(address, *space);
        }
        return space;
    }
    // The function as the ECAM window finds it at `offset`: the first read
    // above 3Fh fills the rest as for a BIOS read, the first at 100h or above
    // the extended space through `extendedFill`.
    const ConfigSpace* FindForWindow(BusDevFn address, unsigned offset);
    // A function whose bytes above 3Fh come through `restFill` on demand.
    ConfigSpace& AddWithRestPending(BusDevFn address);
    // A new function with no byte given; `address` must not exist yet.
    ConfigSpace& Add(BusDevFn address);
    size_t FunctionCount() const { return count_; }
    // Existing functions in ascending bus, device, function order.
    std::vector<BusDevFn> Functions() const;
    // The BIOS's last bus: as given, else the highest bus number of any
    // function (0 when there is none).
    uint8_t LastBus() const { return bios.lastBus ? *bios.lastBus : highestBus_; }

    // The extended configuration space (offsets 100h-FFFh) of a function.
    bool ExtendedIsGiven(const ConfigSpace& space, unsigned offset) const;
    // The byte at `offset`, 0x00 when it is not given.
    uint8_t ExtendedByte(const ConfigSpace& space, unsigned offset) const;
    // The 256 bytes from `offset` (a multiple of 256, 100h to F00h) as
    // ExtendedByte gives them, or null when they are all 0x00.
    const uint8_t* ExtendedPageBytes(const ConfigSpace& space, unsigned offset) const;
    void GiveExtended(ConfigSpace& space, unsigned offset, uint8_t value);
    // Sixteen bytes at `offset` (a multiple of 16, 100h to FF0h) at once;
    // false, giving none, when one of them is given already.
    bool GiveExtendedRow(ConfigSpace& space, unsigned offset, const uint8_t* bytes);
    // Whether any function gives a byte at 100h or above.
    bool GivesExtendedBytes() const { return !extended_.empty(); }
    // The MCFG as stated, else the default: one, with the defaults of
    // McfgAnswers, when some function gives a byte at 100h or above.
    McfgAnswers Mcfg() const;
    // The MCFG through `mcfgFill`, read once: true when it was read now.
    bool FillMcfg();

    BiosAnswers bios;
    DosAnswers dos;
    MachineKind machine = MachineKind::PcAt;
    RoutingAnswers routing;
    // The MCFG as a machine file's mcfg line or the live machine states it;
    // unset: Mcfg() gives the default.
    std::optional<McfgAnswers> mcfg;
    // The firmware has ACPI tables: an RSDP in the BIOS area and an RSDT (a
    // PC without them is one that predates ACPI).
    bool acpi = true;
    // A live machine's own MCFG table, served as it is; empty: the simulated
    // firmware makes one from Mcfg().
    std::vector<uint8_t> ownMcfgTable;
    // Non-zero: every INT 15h AH = 87h fails with this AH, as some memory
    // managers answer it.
    uint8_t blockMoveError = 0;
    // Functions of other PCI domains that the file gave and the model leaves out.
    uint32_t otherDomainFunctions = 0;
    // Set for a live machine only; a machine file's model changes in memory.
    RestOfSpaceFill restFill;
    ConfigWriteThrough writeThrough;
    ExtendedSpaceFill extendedFill;
    McfgFill mcfgFill;

private:
    static constexpr unsigned kHeaderBytes = 0x40;
    static constexpr unsigned kConfigSpaceBytes = 0x100;
    static constexpr unsigned kExtendedEnd = 0x1000;
    static constexpr size_t kChunkFunctions = 256;
    // The bytes above 3Fh through `restFill`, tried once.
    void FillRest(BusDevFn address, ConfigSpace& space);
    using BusSlots = std::array<uint32_t, 256>;
    // slots_[bus][device and function]: 0 for none, else 1 + the function's
    // place in chunks_. A bus without functions has no table, so that a
    // machine of a few buses touches a few kilobytes.
    std::array<std::unique_ptr<BusSlots>, 256> slots_;
    [[gnu::always_inline]] uint32_t Slot(BusDevFn address) const {
        const BusSlots* bus = slots_[address >> 8].get();
        return bus == nullptr ? 0 : (*bus)[address & 0xFF];
    }
    // Fixed-size chunks, so that growing never moves the bytes of the
    // functions already there and never holds two copies at once.
    std::vector<std::vector<ConfigSpace>> chunks_;
    size_t count_ = 0;
    // The extended spaces: per function that gives any of those bytes, which
    // are given, and the place of each of its 15 pages of values (0: none,
    // else 1 + the place in pages_). A page is kept only once a byte of it
    // is not 0, so that the zeros that fill most of a dump cost no page.
    // Deques, so that growing moves nothing.
    static constexpr unsigned kExtendedPages = 15;
    struct ExtendedPages {
        uint8_t given[kExtendedPages * 32];
        uint32_t page[kExtendedPages];
    };
    std::deque<ExtendedPages> extended_;
    std::deque<ConfigPage> pages_;
    const ConfigPage* Page(const ConfigSpace& space, unsigned offset) const;
    uint8_t highestBus_ = 0;
};
