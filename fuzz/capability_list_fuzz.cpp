// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// One function's 256 configuration bytes (as many as the input holds are
// given, or fewer as its next byte says), then eight bytes of dwords whose
// reads fail, then as many of its bytes at 100h-FFFh as the input still
// holds (with an MCFG then, whose window reads them); through the details
// listing. Beyond the checks of every target: no line longer than 79
// characters, the reads above the header only dwords of 40h-FCh, each once,
// and the window copied from at most once for the function's page.
#include <cstring>
#include <set>
#include <string>

#include "fuzz_checks.h"
#include "pci/bios_functions.h"

namespace {

constexpr size_t kImageBytes = 256;
constexpr size_t kExtendedStart = kImageBytes + 1 + 8;
constexpr size_t kExtendedBytes = 0x1000 - 0x100;
constexpr unsigned kLastColumn = 79;

SimulatedPc& Pc() {
    static SimulatedPc pc{MachineModel()};
    static const bool recording = (pc.RecordInterrupts(), true);
    (void)recording;
    return pc;
}

// The function at 00:00.0; the byte after the image, when there is one,
// cuts the bytes given to 64 + that byte (all of them from 192 up).
MachineModel MachineOfImage(const uint8_t* image, size_t size) {
    MachineModel model;
    ConfigSpace& space = model.Add(0x0000);
    size_t given = size < kImageBytes ? size : kImageBytes;
    if (size > kImageBytes && image[kImageBytes] < 192) {
        given = 64 + image[kImageBytes];
    }
    for (unsigned offset = 0; offset < given; ++offset) {
        space.Give(offset, image[offset]);
    }
    std::memcpy(&space.failedDwords, image + kImageBytes + 1, sizeof space.failedDwords);
    if (size > kExtendedStart) {
        const size_t extended = size - kExtendedStart < kExtendedBytes ? size - kExtendedStart
                                                                       : kExtendedBytes;
        for (size_t i = 0; i < extended; ++i) {
            model.GiveExtended(space, static_cast<unsigned>(0x100 + i), image[kExtendedStart + i]);
        }
    }
    return model;
}

// The window of the default MCFG at E0000000h: 00:00.0's page.
void CheckWindowCopies(const std::vector<BlockMove>& moves) {
    unsigned pages = 0;
    for (const BlockMove& move : moves) {
        if (move.source >= 0xE0000000 && move.bytes > 4) {
            ++pages;
        }
        if (!move.done) {
            PropertyBroken("a copy that the BIOS refused", std::to_string(move.target));
        }
    }
    if (pages > 1) {
        PropertyBroken("the function's page copied more than once", std::to_string(pages));
    }
}

void CheckLineLengths(const std::string& output) {
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find("\r\n", start);
        if (end == std::string::npos) {
            end = output.size();
        }
        if (end - start > kLastColumn) {
            PropertyBroken("a line longer than 79 characters", output.substr(start, end - start));
        }
        start = end + 2;
    }
}

void CheckReads(const std::vector<InterruptCall>& calls) {
    std::set<std::pair<uint32_t, uint32_t>> read;
    for (const InterruptCall& call : calls) {
        const uint16_t ax = static_cast<uint16_t>(call.in.eax);
        if (call.vector != kPciBiosInterrupt ||
            (ax != PciBios::READ_CONFIG_BYTE && ax != PciBios::READ_CONFIG_WORD &&
             ax != PciBios::READ_CONFIG_DWORD)) {
            continue;
        }
        const uint32_t offset = call.in.edi & 0xFFFF;
        if (offset < 0x40) {
            continue;
        }
        if (ax != PciBios::READ_CONFIG_DWORD || offset > 0xFC || (offset & 3) != 0) {
            PropertyBroken("a read outside the capability dwords", std::to_string(offset));
        }
        if (!read.insert({call.in.ebx & 0xFFFF, offset}).second) {
            PropertyBroken("a capability dword read twice", std::to_string(offset));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t image[kExtendedStart + kExtendedBytes];
    std::memset(image, 0, sizeof image);
    std::memcpy(image, data, size < sizeof image ? size : sizeof image);
    SimulatedPc& pc = Pc();
    pc.ClearInterrupts();
    RunAndCheck(pc, MachineOfImage(image, size), " -d");
    CheckLineLengths(pc.Output());
    CheckReads(pc.Interrupts());
    CheckWindowCopies(pc.BlockMoves());
    return 0;
}
