// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// GET_IRQ_ROUTING_OPTIONS on the simulated PC: the two calls, the
// descriptor at ES:DI and the entries written to the data buffer.
#include <gtest/gtest.h>

#include <string>

#include "platform/seam/dos_services.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "platform/seam/seam.h"

namespace {

// The nonzero offset puts the buffer at linear 30010h, so a copy that ignored the descriptor's
// offset would leave the first byte here untouched.
constexpr uint16_t kBufferSegment = 0x3000;
constexpr uint16_t kBufferOffset = 0x0010;
// Must be a value that occurs in neither entry below, because BytesCopied takes the first EEh it
// meets as the end of the copy.
constexpr uint8_t kUntouched = 0xEE;

// Two entries of 16 bytes make the 32 that the calls report by default. The entries differ, from
// their first byte on (00 and 01), so a copy in the wrong order is noticed.
const char kTwoEntries[] =
    "routing entry=00,08,61,f8,de,62,f8,de,63,f8,de,60,f8,de,00,00\n"
    "routing entry=01,10,62,f8,de,63,f8,de,60,f8,de,61,f8,de,01,00\n";

// Laid out as the BIOS reads it at ES:DI: size at 0, offset at 2, segment at 4, six bytes without
// padding. The order of the fields must stay.
struct RouteBuffer {
    uint16_t bufferSize;
    uint16_t dataOffset;
    uint16_t dataSegment;
};

struct Answer {
    bool carry;
    uint8_t ah;
    uint16_t bufferSize;
};

// Makes one call with fresh registers. The BIOS answers in the descriptor itself, so bufferSize is
// read back after the interrupt and the caller's descriptor stays changed. The two forms differ in
// AH, DS and the interrupt number; AL is 0Eh in both.
Answer CallOnce(RouteBuffer& descriptor, bool pc98Form = false) {
    Registers regs;
    regs.ebx = 0;
    regs.dataAtEsDi = &descriptor;
    if (pc98Form) {
        regs.eax = 0xCC0E;
        regs.ds = 0xD800;
        CallInterrupt(0x1F, regs);
    } else {
        regs.eax = 0xB10E;
        regs.ds = 0xF000;
        CallInterrupt(0x1A, regs);
    }
    return {regs.carry, Ah(regs), descriptor.bufferSize};
}

// Has to run before the call that copies, and with the SimulatedPc already in place, since the
// bytes go to that PC's memory.
void FillBuffer(unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) {
        WriteRealByte(kBufferSegment, static_cast<uint16_t>(kBufferOffset + i), kUntouched);
    }
}

// How many bytes of the buffer the BIOS wrote, checking that they are the
// entries' bytes in file order.
unsigned BytesCopied(const MachineModel& model, unsigned span) {
    unsigned copied = 0;
    while (copied < span &&
           ReadRealByte(kBufferSegment, static_cast<uint16_t>(kBufferOffset + copied)) != kUntouched) {
        // Byte 20, for example, is checked against byte 4 of the second entry: 20 / 16 is 1 and 20
        // % 16 is 4.
        const RoutingTableEntry& entry = model.routing.entries.at(copied / 16);
        EXPECT_EQ(ReadRealByte(kBufferSegment, static_cast<uint16_t>(kBufferOffset + copied)),
                  entry[copied % 16])
            << "byte " << copied;
        ++copied;
    }
    return copied;
}

// The first call passes size 0 and learns the size needed; the second passes a real buffer. The
// size reported and the bytes copied are checked apart: needed=48 reports 48 though the entries
// hold only 32 bytes, and filled=20 copies the first entry and 4 bytes of the second.
TEST(RoutingCallsTest, TwoCallsAnswerAsTheRoutingLineSays) {
    struct Case {
        std::string options;
        uint16_t passed;  // the buffer size of the second call
        Answer first, second;
        unsigned copied;
    } const cases[] = {
        {"", 32, {true, 0x89, 32}, {false, 0x00, 32}, 32},
        {"routing needed=48\n", 48, {true, 0x89, 48}, {false, 0x00, 48}, 32},
        {"routing filled=20\n", 32, {true, 0x89, 32}, {false, 0x00, 20}, 20},
        // never more than the buffer passed, whatever filled says
        {"routing filled=64\n", 24, {true, 0x89, 32}, {false, 0x00, 64}, 24},
        {"routing second=fail\n", 32, {true, 0x89, 32}, {true, 0x89, 32}, 0},
        {"routing first=0x00 needed=0\n", 32, {false, 0x00, 0}, {false, 0x00, 0}, 0},
        {"routing first=0x81\n", 32, {true, 0x81, 32}, {false, 0x00, 32}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        SimulatedPc pc(MachineFromText(kTwoEntries + c.options));
        // 64 bytes are twice what the entries hold, so a copy running past byte 32 is seen too.
        FillBuffer(64);
        RouteBuffer descriptor{0, 0, 0};
        const Answer first = CallOnce(descriptor);
        EXPECT_EQ(first.carry, c.first.carry);
        EXPECT_EQ(first.ah, c.first.ah);
        EXPECT_EQ(first.bufferSize, c.first.bufferSize);
        // Set anew as a whole, because the first call has put its own answer in bufferSize.
        descriptor = {c.passed, kBufferOffset, kBufferSegment};
        const Answer second = CallOnce(descriptor);
        EXPECT_EQ(second.carry, c.second.carry);
        EXPECT_EQ(second.ah, c.second.ah);
        EXPECT_EQ(second.bufferSize, c.second.bufferSize);
        EXPECT_EQ(descriptor.dataSegment, kBufferSegment);
        EXPECT_EQ(BytesCopied(pc.Model(), 64), c.copied);
    }
}

// Carries the answer out of the run, as the function given to Run takes no arguments and returns
// nothing.
uint8_t firstAnswerOfTheRun = 0;

void AskOnceAndTerminate() {
    RouteBuffer descriptor{0, 0, 0};
    firstAnswerOfTheRun = CallOnce(descriptor).ah;
    TerminateWithReturnCode(0);
}

// Within one run a second call would answer 00h, so 89h in both runs shows that the count of calls
// does not outlive a run.
TEST(RoutingCallsTest, EachRunStartsWithTheFirstCall) {
    SimulatedPc pc(MachineFromText(kTwoEntries));
    for (int run = 0; run < 2; ++run) {
        // Cleared so that a run that never made the call cannot pass on the 89h of the run before.
        firstAnswerOfTheRun = 0;
        pc.Run(AskOnceAndTerminate);
        EXPECT_EQ(firstAnswerOfTheRun, 0x89) << run;
    }
}

TEST(RoutingCallsTest, WithoutARoutingLineTheFunctionIsNotSupported) {
    for (const char* machine : {"", "machine pc98\n"}) {
        SimulatedPc pc(MachineFromText(machine));
        RouteBuffer descriptor{0, 0, 0};
        const Answer answer = CallOnce(descriptor, std::string(machine).empty() ? false : true);
        // 81h is the PCI BIOS code for a function not supported. The size stays at the 0 passed
        // in.
        EXPECT_TRUE(answer.carry) << machine;
        EXPECT_EQ(answer.ah, 0x81) << machine;
        EXPECT_EQ(answer.bufferSize, 0) << machine;
    }
}

TEST(RoutingCallsTest, Pc98FormGivesTheSameAnswers) {
    SimulatedPc pc(MachineFromText(std::string("machine pc98\n") + kTwoEntries));
    FillBuffer(64);
    RouteBuffer descriptor{0, 0, 0};
    const Answer first = CallOnce(descriptor, true);
    EXPECT_TRUE(first.carry);
    EXPECT_EQ(first.ah, 0x89);
    EXPECT_EQ(first.bufferSize, 32);
    descriptor = {32, kBufferOffset, kBufferSegment};
    const Answer second = CallOnce(descriptor, true);
    EXPECT_FALSE(second.carry);
    EXPECT_EQ(second.ah, 0x00);
    EXPECT_EQ(BytesCopied(pc.Model(), 64), 32u);
}

TEST(RoutingCallsTest, DescriptorMayLieInMemoryAtEsDi) {
    SimulatedPc pc(MachineFromText(kTwoEntries));
    FillBuffer(64);
    const uint16_t es = 0x2000;
    const uint16_t di = 0x0100;
    const uint8_t descriptor[6] = {0, 0, 0, 0, 0, 0};
    // The descriptor goes in byte by byte and dataAtEsDi stays unset, so the BIOS has to find it
    // through ES and DI.
    for (uint16_t i = 0; i < 6; ++i) {
        WriteRealByte(es, static_cast<uint16_t>(di + i), descriptor[i]);
    }
    Registers regs;
    regs.eax = 0xB10E;
    regs.es = es;
    regs.edi = di;
    CallInterrupt(0x1A, regs);
    EXPECT_EQ(ReadRealWord(es, di), 32);
    // bufferSize stays 32; point the data buffer at the test buffer
    const uint8_t second[6] = {32, 0, kBufferOffset, 0, kBufferSegment & 0xFF, kBufferSegment >> 8};
    // Words are stored low byte first: segment 3000h goes in as 00h, 30h. The offset's high byte
    // is a literal 0, so kBufferOffset has to stay below 100h.
    for (uint16_t i = 0; i < 6; ++i) {
        WriteRealByte(es, static_cast<uint16_t>(di + i), second[i]);
    }
    // Clears what the first call left in the registers, its carry among them.
    regs = Registers{};
    regs.eax = 0xB10E;
    regs.es = es;
    regs.edi = di;
    CallInterrupt(0x1A, regs);
    EXPECT_FALSE(regs.carry);
    EXPECT_EQ(BytesCopied(pc.Model(), 64), 32u);
}

}  // namespace
