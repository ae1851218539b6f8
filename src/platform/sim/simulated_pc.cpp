// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated PC.
#include "platform/sim/simulated_pc.h"

#include <csetjmp>

#include "pci/bios_functions.h"
#include "platform/sim/pc_state.h"

namespace {

constexpr uint16_t kTailLength = 0x80;
constexpr uint16_t kTail = 0x81;
constexpr uint16_t kPrefixSize = 0x100;
constexpr size_t kLongestTail = 126;  // what DOS keeps before the CR
constexpr size_t kOutputBlock = 1 << 20;

// The start of a program segment prefix: INT 20h, and the segment just
// past the memory that DOS gave the program.
void SetUpProgramSegmentPrefix(RealMemory& memory) {
    memory.Write(kProgramSegment, 0x00, 0xCD);
    memory.Write(kProgramSegment, 0x01, 0x20);
    memory.WriteWord(kProgramSegment, 0x02, kEndOfConventionalMemory);
}

// The environment block: one string, the empty string that ends them, the
// count of strings after it and the program's path.
void SetUpEnvironment(RealMemory& memory, const std::string& programPath) {
    std::string block = "COMSPEC=A:\\COMMAND.COM";
    block.push_back('\0');
    block.push_back('\0');
    if (!programPath.empty()) {
        block.push_back('\1');
        block.push_back('\0');
        block += programPath;
        block.push_back('\0');
    }
    block.resize(kEnvironmentParagraphs * 16u, '\0');
    memory.WriteBlock(kEnvironmentSegment, 0, reinterpret_cast<const uint8_t*>(block.data()),
                      static_cast<uint32_t>(block.size()));
    memory.WriteWord(kProgramSegment, 0x2C, kEnvironmentSegment);
}

}  // namespace

SimulatedPc::SimulatedPc(MachineModel model) : state_(std::make_unique<PcState>(std::move(model))) {
    RealMemory& memory = state_->memory;
    SetUpProgramSegmentPrefix(memory);
    SetProgramPath("A:\\BUSROLL.COM");
    SetTail("", 0);
    memory.WriteWord(kPc98RomSegment, 0x0000,
                     state_->model.machine == MachineKind::Pc98 ? kPc98MachineWord : 0x0000);
    state_->previous = ExchangeCurrentPc(state_.get());
}

SimulatedPc::~SimulatedPc() {
    // Unlink this PC wherever it stands, so that destroying PCs in any order
    // never leaves the seam on a PC that is gone.
    PcState* newest = ExchangeCurrentPc(nullptr);
    if (newest == state_.get()) {
        newest = state_->previous;
    } else {
        for (PcState* pc = newest; pc != nullptr; pc = pc->previous) {
            if (pc->previous == state_.get()) {
                pc->previous = state_->previous;
                break;
            }
        }
    }
    ExchangeCurrentPc(newest);
}

void SimulatedPc::SetCommandWords(const std::vector<std::string>& words) {
    std::string tail;
    if (!words.empty()) {
        for (const std::string& word : words) {
            tail += ' ';
            tail += word;
        }
    }
    if (tail.size() > kLongestTail) {
        tail.resize(kLongestTail);
    }
    SetTail(tail, tail.size());
}

void SimulatedPc::SetRawCommandTail(std::string_view bytes) {
    bytes = bytes.substr(0, kPrefixSize - kTail);
    const size_t carriageReturn = bytes.find('\r');
    SetTail(bytes, carriageReturn == std::string_view::npos ? bytes.size() : carriageReturn);
}

// The tail's bytes at 81h, a CR after them when there is room, the rest of
// the prefix cleared, and `length` at 80h.
void SimulatedPc::SetTail(std::string_view bytes, size_t length) {
    RealMemory& memory = state_->memory;
    for (uint16_t offset = kTail; offset < kPrefixSize; ++offset) {
        memory.Write(kProgramSegment, offset, 0);
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint16_t offset = static_cast<uint16_t>(kTail + i);
        memory.Write(kProgramSegment, offset, static_cast<uint8_t>(bytes[i]));
    }
    if (length == bytes.size() && kTail + bytes.size() < kPrefixSize) {
        memory.Write(kProgramSegment, static_cast<uint16_t>(kTail + bytes.size()), '\r');
    }
    memory.Write(kProgramSegment, kTailLength, static_cast<uint8_t>(length));
}

void SimulatedPc::PlaceFile(const std::string& path, std::string bytes) {
    state_->files[DosPathKey(path)] = DosFile{std::move(bytes), false, nullptr};
}

void SimulatedPc::PlaceDirectory(const std::string& path) {
    state_->files[DosPathKey(path)] = DosFile{"", true, nullptr};
}

void SimulatedPc::PlaceServedFile(const std::string& path, std::shared_ptr<ServedFile> file) {
    state_->files[DosPathKey(path)] = DosFile{"", false, std::move(file)};
}

void SimulatedPc::SetProgramPath(const std::string& path) {
    state_->programPath = path;
    SetUpEnvironment(state_->memory, path);
}

const std::vector<FileRead>& SimulatedPc::FileReads() const {
    return state_->fileReads;
}

int SimulatedPc::Run(void (*entry)()) {
    PcState& pc = *state_;
    pc.handles.clear();
    pc.fileReads.clear();
    // A new process: DOS has taken back the blocks of the last one, and the
    // routing fetch starts again with its first call.
    pc.nextFreeSegment = kFirstFreeSegment;
    pc.routingCalls = 0;
    // The seam serves this PC while it runs, whichever PC came last.
    PcState* const former = ExchangeCurrentPc(&pc);
    std::vector<PortWrite>* const formerLog =
        ExchangePortWriteLog(recordPortWrites_ ? &portWrites_ : nullptr);
    std::jmp_buf terminate;
    pc.terminate = &terminate;
    if (setjmp(terminate) == 0) {
        entry();
        pc.exitCode = 0;  // an entry that returns ends as with code 0
    }
    pc.terminate = nullptr;
    // DOS closes the files that the program left open; served files are
    // given back to the host now, not at the next run.
    pc.handles.clear();
    ExchangePortWriteLog(formerLog);
    ExchangeCurrentPc(former);
    return pc.exitCode;
}

const std::string& SimulatedPc::Output() const {
    return state_->output;
}

void SimulatedPc::ClearOutput() {
    state_->output.clear();
}

void SimulatedPc::SetOutputSink(std::function<void(std::string_view)> sink) {
    state_->outputSink = std::move(sink);
}

MachineModel& SimulatedPc::Model() {
    return state_->model;
}

void SimulatedPc::RecordInterrupts() {
    state_->recordInterrupts = true;
}

const std::vector<InterruptCall>& SimulatedPc::Interrupts() const {
    return state_->interrupts;
}

void AppendOutput(PcState& pc, std::string_view bytes) {
    pc.output.append(bytes);
    if (pc.outputSink && pc.output.size() >= kOutputBlock) {
        pc.outputSink(pc.output);
        pc.output.clear();
    }
}
