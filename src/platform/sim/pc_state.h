// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Inside the simulated PC: its state and the services that the seam
// dispatches to. Only the files of the simulated PC include this.
#pragma once
#include <stdint.h>

#include <csetjmp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sim/machine_model.h"
#include "platform/sim/real_memory.h"
#include "platform/sim/simulated_pc.h"
#include "platform/seam/seam.h"

// Where things lie in the simulated real-mode memory.
constexpr uint16_t kDosDataSegment = 0x0070;       // holds the DBCS lead-byte table
constexpr uint16_t kEnvironmentSegment = 0x0600;   // the program's environment block
constexpr uint16_t kEnvironmentParagraphs = 0x0100;
constexpr uint16_t kLeadByteTableOffset = 0x0000;
constexpr uint16_t kProgramSegment = 0x0800;       // the program segment prefix
constexpr uint16_t kProgramParagraphs = 0x1000;    // a .COM program takes 64 KB
constexpr uint16_t kFirstFreeSegment = kProgramSegment + kProgramParagraphs;
constexpr uint16_t kEndOfConventionalMemory = 0xA000;

// A file that DOS opened for the program: which one, where it stands and,
// for a served file, its opening.
struct OpenDosFile {
    std::string path;
    uint32_t position = 0;
    bool open = false;
    std::unique_ptr<OpenedFile> served;
};

struct PcState {
    explicit PcState(MachineModel machine) : model(std::move(machine)) {}

    MachineModel model;
    RealMemory memory;
    std::string output;
    std::function<void(std::string_view)> outputSink;
    uint32_t configAddress = 0;  // the last dword written to 0CF8h
    uint16_t nextFreeSegment = kFirstFreeSegment;  // where the next block goes
    unsigned routingCalls = 0;
    std::jmp_buf* terminate = nullptr;  // set while a program runs
    uint8_t exitCode = 0;
    PcState* previous = nullptr;  // the PC behind the seam before this one
    std::map<std::string, DosFile> files;  // by full upper-case path
    std::vector<OpenDosFile> handles;       // handle 5 is the first
    std::string programPath;               // in the environment block
    std::vector<FileRead> fileReads;       // of the run, in order
    std::string servedBytes;               // what the last read of a served file gave
    bool recordInterrupts = false;
    std::vector<InterruptCall> interrupts;  // as they went in, when recorded
};

// The PC that the seam reaches now; exchanging returns the former one.
PcState& CurrentPc();
PcState* ExchangeCurrentPc(PcState* pc);

// INT 1Ah with AH = B1h: the PCI BIOS.
void PciBiosCall(PcState& pc, Registers& regs);
// INT 1Fh: on a PC-98, AX = CC0Eh reaches GET_IRQ_ROUTING_OPTIONS.
void Pc98BiosCall(PcState& pc, Registers& regs);
// GET_IRQ_ROUTING_OPTIONS, either form.
void RoutingOptionsCall(PcState& pc, Registers& regs);
// INT 21h: the DOS services.
void DosCall(PcState& pc, Registers& regs);
// The mechanism #1 ports 0CF8h and 0CFCh.
void ConfigPortWrite(PcState& pc, uint16_t port, uint32_t value);
uint32_t ConfigPortRead(PcState& pc, uint16_t port);
// Printed bytes go to the output (and on to the sink in large blocks).
void AppendOutput(PcState& pc, std::string_view bytes);

// A DOS path as the simulated disk keys it: upper case, on drive A:, from
// its root (a name without a directory is in the current one, A:\).
std::string DosPathKey(std::string_view path);

// The return code of a BIOS or DOS call: AH, and carry set unless it is 0.
inline void ReturnCode(Registers& regs, uint8_t code) {
    SetAh(regs, code);
    regs.carry = code != 0;
}
