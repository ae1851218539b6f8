// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The machine model that the simulated PC answers from.
#include "platform/sim/machine_model.h"

#include <cstring>
#include <utility>

// Builds the value from the highest byte down, so each shift pushes the earlier bytes up: with 86h
// at `offset` and 80h after it, width 2 gives 80h, then 8086h. The range is not checked: `offset +
// width` must not pass 256.
uint32_t ConfigSpace::Value(unsigned offset, unsigned width) const {
    uint32_t value = 0;
    for (unsigned i = width; i-- > 0;) {
        value = (value << 8) | bytes[offset + i];
    }
    return value;
}

uint16_t RoutingAnswers::Needed() const {
    if (needed) {
        return *needed;
    }
    // The answer is a 16-bit size, so it stops at FFFFh: 4095 entries give 65520, but 4096 would
    // give 65536 and wrap to 0.
    const size_t bytes = entries.size() * sizeof(RoutingTableEntry);
    return bytes > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(bytes);
}

MachineModel::MachineModel() = default;

ConfigSpace& MachineModel::Add(BusDevFn address) {
    // Find splits a place by kChunkFunctions, so a new chunk starts only when the last is full.
    // The reserve keeps the emplace_back below from reallocating, so references returned earlier
    // stay valid.
    if (count_ % kChunkFunctions == 0) {
        chunks_.emplace_back();
        chunks_.back().reserve(kChunkFunctions);
    }
    ConfigSpace& space = chunks_.back().emplace_back();
    std::memset(space.bytes, 0xFF, sizeof space.bytes);
    std::memset(space.given, 0, sizeof space.given);
    space.failedDwords = 0;
    space.restPending = false;
    space.extendedPending = false;
    space.extended = 0;
    const uint8_t bus = static_cast<uint8_t>(address >> 8);
    if (!slots_[bus]) {
        slots_[bus] = std::make_unique<BusSlots>();  // value-initialized: no function
    }
    (*slots_[bus])[address & 0xFF] = static_cast<uint32_t>(++count_);
    if (bus > highestBus_) {
        highestBus_ = bus;
    }
    return space;
}

ConfigSpace& MachineModel::AddWithRestPending(BusDevFn address) {
    ConfigSpace& space = Add(address);
    space.restPending = true;
    return space;
}

void MachineModel::FillRest(BusDevFn address, ConfigSpace& space) {
    // Cleared before the hook runs, so a read through FindForRead inside the hook does not start
    // the fill again.
    space.restPending = false;  // one try: what cannot be read stays not given
    if (restFill) {
        restFill(address, space);
    }
}

const ConfigSpace* MachineModel::FindForWindow(BusDevFn address, unsigned offset) {
    ConfigSpace* space = Find(address);
    if (space == nullptr) {
        return nullptr;
    }
    // A read up here leaves `restPending` alone, so bytes 40h-FFh may still be unread afterwards.
    // The result is non-null even when no extended byte was given; null means only that the
    // function does not exist.
    if (offset >= kConfigSpaceBytes) {
        if (space->extendedPending) {
            space->extendedPending = false;  // one try, as for the rest
            if (extendedFill) {
                extendedFill(*this, address, *space);
            }
        }
        return space;
    }
    return FindForRead(address, offset, 1);
}

const ConfigPage* MachineModel::Page(const ConfigSpace& space, unsigned offset) const {
    if (space.extended == 0 || offset < kConfigSpaceBytes || offset >= kExtendedEnd) {
        return nullptr;
    }
    // Page 0 is offset 100h, so 2A4h / 256 - 1 gives index 1. Both stored numbers are one too
    // high, so that 0 can mean none.
    const uint32_t place = extended_[space.extended - 1].page[offset / 256 - 1];
    return place == 0 ? nullptr : &pages_[place - 1];
}

bool MachineModel::ExtendedIsGiven(const ConfigSpace& space, unsigned offset) const {
    if (space.extended == 0 || offset < kConfigSpaceBytes || offset >= kExtendedEnd) {
        return false;
    }
    // Offset 123h gives 23h, which is bit 3 of given[4].
    const unsigned at = offset - kConfigSpaceBytes;
    return (extended_[space.extended - 1].given[at >> 3] & (1u << (at & 7))) != 0;
}

// A page holds 0x00 wherever no byte was given: its bytes are those to read.
uint8_t MachineModel::ExtendedByte(const ConfigSpace& space, unsigned offset) const {
    const ConfigPage* page = Page(space, offset);
    return page != nullptr ? page->bytes[offset % 256] : 0x00;
}

// The pointer is to the start of the page, whatever the low bits of `offset`; the caller adds
// them.
const uint8_t* MachineModel::ExtendedPageBytes(const ConfigSpace& space, unsigned offset) const {
    const ConfigPage* page = Page(space, offset);
    return page != nullptr ? page->bytes : nullptr;
}

// `offset` must be 100h-FFFh: it is not checked, and a lower one would wrap in the subtraction
// below.
void MachineModel::GiveExtended(ConfigSpace& space, unsigned offset, uint8_t value) {
    if (space.extended == 0) {
        extended_.emplace_back();  // value-initialized: nothing given, no page
        space.extended = static_cast<uint32_t>(extended_.size());
    }
    ExtendedPages& extended = extended_[space.extended - 1];
    const unsigned at = offset - kConfigSpaceBytes;
    // Marked before the zero test, so that a given 00h still counts as given though no page holds
    // it.
    extended.given[at >> 3] = static_cast<uint8_t>(extended.given[at >> 3] | 1u << (at & 7));
    uint32_t& place = extended.page[offset / 256 - 1];
    if (place == 0) {
        // Only a missing page lets a zero be skipped; once the page exists, the zero must
        // overwrite what is there.
        if (value == 0) {
            return;  // a page of zeros so far needs no values
        }
        pages_.emplace_back();  // value-initialized: all zeros
        place = static_cast<uint32_t>(pages_.size());
    }
    pages_[place - 1].bytes[offset % 256] = value;
}

bool MachineModel::GiveExtendedRow(ConfigSpace& space, unsigned offset, const uint8_t* bytes) {
    if (space.extended == 0) {
        extended_.emplace_back();
        space.extended = static_cast<uint32_t>(extended_.size());
    }
    ExtendedPages& extended = extended_[space.extended - 1];
    // Sixteen bytes are two whole bytes of the bitmap: offset 120h gives given[4] and given[5].
    const unsigned at = (offset - kConfigSpaceBytes) >> 3;
    // Both are tested before either is set, so a refused row changes nothing.
    if (extended.given[at] != 0 || extended.given[at + 1] != 0) {
        return false;
    }
    extended.given[at] = 0xFF;
    extended.given[at + 1] = 0xFF;
    uint32_t& place = extended.page[offset / 256 - 1];
    if (place == 0) {
        bool zeros = true;
        for (unsigned i = 0; i < 16; ++i) {
            zeros = zeros && bytes[i] == 0;
        }
        if (zeros) {
            return true;
        }
        pages_.emplace_back();
        place = static_cast<uint32_t>(pages_.size());
    }
    std::memcpy(pages_[place - 1].bytes + offset % 256, bytes, 16);
    return true;
}

McfgAnswers MachineModel::Mcfg() const {
    if (mcfg) {
        return *mcfg;
    }
    McfgAnswers defaults;
    defaults.present = GivesExtendedBytes();
    return defaults;
}

bool MachineModel::FillMcfg() {
    if (!mcfgFill) {
        return false;
    }
    // The local copy keeps the hook alive while it runs. A moved-from std::function has an
    // unspecified state, hence the explicit null, which also makes a nested call return false.
    const McfgFill fill = std::move(mcfgFill);
    mcfgFill = nullptr;  // one try, as for the bytes of a function
    fill(*this);
    // True means the hook ran, even if it set nothing; MoveBlock then remakes the firmware tables.
    return true;
}

std::vector<BusDevFn> MachineModel::Functions() const {
    std::vector<BusDevFn> addresses;
    addresses.reserve(count_);
    for (size_t bus = 0; bus < slots_.size(); ++bus) {
        if (!slots_[bus]) {
            continue;
        }
        for (size_t devfn = 0; devfn < slots_[bus]->size(); ++devfn) {
            if ((*slots_[bus])[devfn] != 0) {
                // The bus is the high byte, so walking buses and then slots yields ascending
                // addresses: bus 2, slot 18h is 0218h.
                addresses.push_back(static_cast<BusDevFn>(bus << 8 | devfn));
            }
        }
    }
    return addresses;
}
