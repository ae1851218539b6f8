// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The seam over the simulated PC: every call goes to the PC that is current.
#include <cstdio>
#include <cstdlib>

#include "pci/bios_functions.h"
#include "platform/seam/dos_functions.h"
#include "platform/seam/extended_memory.h"
#include "platform/sim/pc_state.h"
#include "platform/seam/seam.h"

namespace {

// Not owned: each SimulatedPc owns its state, and PcState::previous links the older ones.
PcState* current = nullptr;
std::vector<PortWrite>* portWriteLog = nullptr;

}  // namespace

// Aborting here spares the seam's functions a null check of their own.
PcState& CurrentPc() {
    if (current == nullptr) {
        std::fprintf(stderr, "simulated PC: the seam was called with no SimulatedPc in place\n");
        std::abort();
    }
    return *current;
}

// Only the pointer changes; linking `previous` is left to the caller. Null is allowed: the
// destructor parks it here while it unlinks its PC.
PcState* ExchangeCurrentPc(PcState* pc) {
    PcState* former = current;
    current = pc;
    return former;
}

void CallInterrupt(uint8_t vector, Registers& regs) {
    PcState& pc = CurrentPc();
    // Copied before the dispatch, since the handlers answer in the same registers.
    if (pc.recordInterrupts) {
        pc.interrupts.push_back(InterruptCall{vector, regs});
    }
    switch (vector) {
    case kPciBiosInterrupt:
        PciBiosCall(pc, regs);
        break;
    case kPc98BiosInterrupt:
        Pc98BiosCall(pc, regs);
        break;
    case kDosInterrupt:
        DosCall(pc, regs);
        break;
    case kSystemServicesInterrupt:
        SystemServicesCall(pc, regs);
        break;
    default:
        break;  // no handler: the registers come back as they went in
    }
}

// SimulatedPc::Run puts its log here, or null, and restores the former one afterwards, so a run
// inside another leaves the outer log in place.
std::vector<PortWrite>* ExchangePortWriteLog(std::vector<PortWrite>* log) {
    std::vector<PortWrite>* former = portWriteLog;
    portWriteLog = log;
    return former;
}

void OutPortDword(uint16_t port, uint32_t value) {
    // Logged before the port is looked at, so writes to ports other than 0CF8h and 0CFCh are
    // recorded too.
    if (portWriteLog != nullptr) {
        portWriteLog->push_back(PortWrite{port, value});
    }
    ConfigPortWrite(CurrentPc(), port, value);
}

uint32_t InPortDword(uint16_t port) {
    return ConfigPortRead(CurrentPc(), port);
}

// A simulated port access is a plain function call, so there is no bus to wait for.
void IoPause() {}

uint8_t ReadRealByte(uint16_t segment, uint16_t offset) {
    return CurrentPc().memory.Read(segment, offset);
}

uint16_t ReadRealWord(uint16_t segment, uint16_t offset) {
    return CurrentPc().memory.ReadWord(segment, offset);
}

void WriteRealByte(uint16_t segment, uint16_t offset, uint8_t value) {
    CurrentPc().memory.Write(segment, offset, value);
}

// The 16-bit count stays below 64 KB, so a fill that wraps never reaches its own start again.
void FillRealBytes(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count) {
    CurrentPc().memory.Fill(segment, offset, value, count);
}

// The same for every simulated PC, so this works with none in place.
uint16_t ProgramSegmentPrefix() {
    return kProgramSegment;
}
