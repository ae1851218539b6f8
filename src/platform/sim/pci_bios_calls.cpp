// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated PCI BIOS: INT 1Ah, AH = B1h, over the machine model.
#include "pci/bios_functions.h"
#include "platform/sim/pc_state.h"

namespace {

using namespace PciBios;

void BiosPresent(const MachineModel& model, Registers& regs) {
    const BiosAnswers& bios = model.bios;
    if (!bios.present) {
        ReturnCode(regs, FUNC_NOT_SUPPORTED);
        return;
    }
    SetAh(regs, bios.status);
    SetAl(regs, bios.mechanism);
    SetBh(regs, bios.majorVersion);
    SetBl(regs, bios.minorVersion);
    SetCl(regs, model.LastBus());
    regs.edx = bios.signature;
    regs.carry = false;
}

// The functions whose bytes 09h-0Bh are all given and match, counted in
// ascending bus, device, function order.
void FindClassCode(const MachineModel& model, Registers& regs) {
    const uint32_t classCode = regs.ecx & 0xFFFFFF;
    unsigned index = Si(regs);
    for (const BusDevFn address : model.Functions()) {
        const ConfigSpace* space = model.Find(address);
        if (!space->IsGiven(0x09) || !space->IsGiven(0x0A) ||
            !space->IsGiven(0x0B) || space->Value(0x09, 3) != classCode) {
            continue;
        }
        if (index-- == 0) {
            SetBx(regs, address);
            ReturnCode(regs, SUCCESSFUL);
            return;
        }
    }
    ReturnCode(regs, DEVICE_NOT_FOUND);
}

void AnswerRead(Registers& regs, unsigned width, uint32_t value) {
    if (width == 1) {
        SetCl(regs, static_cast<uint8_t>(value));
    } else if (width == 2) {
        SetCx(regs, static_cast<uint16_t>(value));
    } else {
        regs.ecx = value;
    }
    ReturnCode(regs, SUCCESSFUL);
}

// All `width` bytes at `offset` given (the offset is a multiple of `width`,
// so they lie in one byte of the bit map).
bool AllGiven(const ConfigSpace& space, unsigned offset, unsigned width) {
    const unsigned mask = ((1u << width) - 1) << (offset & 7);
    return (space.given[offset >> 3] & mask) == mask;
}

// A read fails on bytes the file does not give and on `fail` dwords; a
// function that does not exist reads all ones, answered at once (a bus scan
// asks that of most addresses, 129 times for each empty slot).
void ReadConfig(MachineModel& model, Registers& regs, unsigned width) {
    const unsigned offset = Di(regs);
    if (offset > 0xFF || offset % width != 0) {
        ReturnCode(regs, BAD_REGISTER_NUMBER);
        return;
    }
    const ConfigSpace* space = model.FindForRead(Bx(regs), offset, width);
    if (space == nullptr) {
        AnswerRead(regs, width, 0xFFFFFFFF);
        return;
    }
    if (!AllGiven(*space, offset, width) || space->DwordFails(offset)) {
        ReturnCode(regs, BAD_REGISTER_NUMBER);
        return;
    }
    AnswerRead(regs, width, space->Value(offset, width));
}

}  // namespace

void PciBiosCall(PcState& pc, Registers& regs) {
    if (Ah(regs) != PCI_FUNCTION_ID) {
        return;  // the other services of INT 1Ah are not simulated
    }
    switch (Al(regs)) {
    case Low8(PCI_BIOS_PRESENT):
        BiosPresent(pc.model, regs);
        break;
    case Low8(FIND_PCI_CLASS_CODE):
        FindClassCode(pc.model, regs);
        break;
    case Low8(READ_CONFIG_BYTE):
        ReadConfig(pc.model, regs, 1);
        break;
    case Low8(READ_CONFIG_WORD):
        ReadConfig(pc.model, regs, 2);
        break;
    case Low8(READ_CONFIG_DWORD):
        ReadConfig(pc.model, regs, 4);
        break;
    case Low8(GET_IRQ_ROUTING_OPTIONS):
        RoutingOptionsCall(pc, regs);
        break;
    default:
        ReturnCode(regs, FUNC_NOT_SUPPORTED);
        break;
    }
}
