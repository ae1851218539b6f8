// Host side of the seam: the simulated PC's DOS.
// The simulated DOS: the INT 21h services that the program uses.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sim/pc_state.h"

namespace {

constexpr uint8_t kInvalidFunction = 0x01;
constexpr uint8_t kInsufficientMemory = 0x08;

// Print string: the text up to its '$', from the program's data or DS:DX.
void PrintString(PcState& pc, Registers& regs) {
    if (regs.dataAtDsDx != nullptr) {
        const char* text = static_cast<const char*>(regs.dataAtDsDx);
        AppendOutput(pc, std::string_view(text, std::strchr(text, '$') - text));
    } else {
        std::string text;
        for (uint16_t offset = Dx(regs);; ++offset) {
            const char c = static_cast<char>(pc.memory.Read(regs.ds, offset));
            if (c == '$') {
                break;
            }
            text.push_back(c);
        }
        AppendOutput(pc, text);
    }
    SetAl(regs, '$');
}

// Get true version: BL = major, BH = minor.
void TrueVersion(const PcState& pc, Registers& regs) {
    const DosAnswers& dos = pc.model.dos;
    SetBh(regs, dos.minorVersion);
    SetBl(regs, dos.majorVersion);
}

// DBCS lead-byte table: pairs of first and last lead byte, then a zero word.
void LeadByteTable(PcState& pc, Registers& regs) {
    static const uint8_t kShiftJis[] = {0x81, 0x9F, 0xE0, 0xFC, 0x00, 0x00};
    static const uint8_t kNone[] = {0x00, 0x00};
    const uint8_t* table = pc.model.dos.dbcs ? kShiftJis : kNone;
    const size_t size = pc.model.dos.dbcs ? sizeof kShiftJis : sizeof kNone;
    for (size_t i = 0; i < size; ++i) {
        pc.memory.Write(kDosDataSegment, static_cast<uint16_t>(kLeadByteTableOffset + i), table[i]);
    }
    regs.ds = kDosDataSegment;
    SetSi(regs, kLeadByteTableOffset);
    SetAl(regs, 0);
}

// A real DOS hands out a block as it finds it, holding what an earlier
// program left there. Stale bytes stand in for that: never 0 and changing
// from byte to byte, so that a program that counts on a cleared block is
// caught.
// The byte at linear address L holds L % 255 + 1; written 4 KB at a time.
void FillWithStaleBytes(RealMemory& memory, uint16_t segment, uint16_t paragraphs) {
    constexpr uint16_t kPiece = 256;  // paragraphs, 4 KB
    uint8_t stale[kPiece * 16];
    uint8_t next = static_cast<uint8_t>((static_cast<uint32_t>(segment) << 4) % 255 + 1);
    for (uint32_t done = 0; done < paragraphs; done += kPiece) {
        const uint32_t piece = paragraphs - done < kPiece ? paragraphs - done : kPiece;
        for (uint32_t i = 0; i < piece * 16; ++i) {
            stale[i] = next;
            next = next == 255 ? 1 : static_cast<uint8_t>(next + 1);
        }
        memory.WriteBlock(static_cast<uint16_t>(segment + done), 0, stale, piece * 16);
    }
}

// Allocate memory: blocks one after another above the program, up to the
// end of conventional memory. Every block of up to 4097 paragraphs (the
// largest routing-table block) is given: when such a block no longer fits,
// the memory above the program is given out again from its start, as if
// the earlier blocks had been released. On failure BX is the largest block
// left. The block holds stale bytes.
void AllocateMemory(PcState& pc, Registers& regs) {
    constexpr uint16_t kAlwaysGiven = 4097;
    const uint16_t paragraphs = Bx(regs);
    if (paragraphs <= kAlwaysGiven && paragraphs > kEndOfConventionalMemory - pc.nextFreeSegment) {
        pc.nextFreeSegment = kFirstFreeSegment;
    }
    const uint16_t left = kEndOfConventionalMemory - pc.nextFreeSegment;
    if (!pc.model.dos.memoryOk || paragraphs > left) {
        SetAx(regs, kInsufficientMemory);
        SetBx(regs, pc.model.dos.memoryOk ? left : 0);
        regs.carry = true;
        return;
    }
    FillWithStaleBytes(pc.memory, pc.nextFreeSegment, paragraphs);
    SetAx(regs, pc.nextFreeSegment);
    pc.nextFreeSegment = static_cast<uint16_t>(pc.nextFreeSegment + paragraphs);
    regs.carry = false;
}

// Terminate with return code: back to the Run that started the program.
[[noreturn]] void Terminate(PcState& pc, const Registers& regs) {
    pc.exitCode = Al(regs);
    if (pc.terminate == nullptr) {
        std::fprintf(stderr, "simulated PC: the program terminated (code %u) outside Run\n",
                     pc.exitCode);
        std::abort();
    }
    std::longjmp(*pc.terminate, 1);
}

}  // namespace

void DosCall(PcState& pc, Registers& regs) {
    switch (Ah(regs)) {
    case 0x09:
        PrintString(pc, regs);
        return;
    case 0x48:
        AllocateMemory(pc, regs);
        return;
    case 0x4C:
        Terminate(pc, regs);
    default:
        break;
    }
    if (Ax(regs) == 0x3306) {
        TrueVersion(pc, regs);
    } else if (Ax(regs) == 0x6300) {
        LeadByteTable(pc, regs);
    } else {
        SetAx(regs, kInvalidFunction);
        regs.carry = true;
    }
}
