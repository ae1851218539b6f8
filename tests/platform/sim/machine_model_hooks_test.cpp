// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The two hooks through which a live machine fills the simulated PC: the
// bytes above 3Fh read when the program first asks for them, and mechanism
// #1 writes that go to the hardware and take what it reads back. The
// "hardware" here is a machine model standing in for libpci.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine_file/machine_file.h"
#include "platform/sim/simulated_pc.h"
#include "platform/seam/seam.h"

namespace {

namespace fs = std::filesystem;

// Compares a SimulatedPc whose model leans on hooks with one whose model is complete from the
// start. LiveOver copies each function's header and leaves the rest to restFill, while
// FakeHardware's Hook answers configuration writes. The tests then drive the PC by BIOS calls,
// port accesses or whole program runs, and check both the results and what the hooks recorded. The
// hooks hold references to the test's hardware, list or FakeHardware, so those must be declared
// before the PC and outlive it.
constexpr unsigned kHeaderBytes = 0x40;

// The path starts from this source file, so the result does not depend on the working directory,
// but the source tree must still be where it was compiled. A load error is recorded as a test
// failure and the model is returned as it stands, because an ASSERT cannot be used in a function
// that returns a value.
MachineModel ExamplePc() {
    MachineModel model;
    std::string error;
    const fs::path file = fs::path(__FILE__).parent_path() / "../../../examples/pc-440fx.txt";
    if (!LoadMachineFile(file.string(), model, error)) {
        ADD_FAILURE() << error;
    }
    return model;
}

// A live machine over `hardware`: each function's first 64 bytes at once,
// the rest through the hook, which counts the functions it was asked for.
// With `restReadable` false the rest cannot be read, as for a user who is
// not root.
MachineModel LiveOver(const MachineModel& hardware, bool restReadable,
                      std::vector<BusDevFn>& filled) {
    MachineModel live;
    live.bios = hardware.bios;
    live.dos = hardware.dos;
    live.routing = hardware.routing;
    for (const BusDevFn address : hardware.Functions()) {
        const ConfigSpace& source = *hardware.Find(address);
        ConfigSpace& space = live.AddWithRestPending(address);
        for (unsigned offset = 0; offset < kHeaderBytes; ++offset) {
            // A byte the hardware's model does not give stays not given here, so the two machines
            // also agree on which header reads fail.
            if (source.IsGiven(offset)) {
                space.Give(offset, source.bytes[offset]);
            }
        }
    }
    live.restFill = [&hardware, &filled, restReadable](BusDevFn address, ConfigSpace& space) {
        // Noted before anything is read, so a try that yields nothing is counted too.
        filled.push_back(address);
        const ConfigSpace& source = *hardware.Find(address);
        // With `restReadable` false the loop ends before its first pass: the hook returns with no
        // byte given, and that is how a failed read shows.
        for (unsigned offset = kHeaderBytes; restReadable && offset < 256; ++offset) {
            if (source.IsGiven(offset)) {
                space.Give(offset, source.bytes[offset]);
            }
        }
    };
    return live;
}

// Takes the model by value since the PC consumes it, so each run needs a model of its own. The
// words must be set before Run, which reads them as the command line.
std::string RunProgram(MachineModel model, const std::vector<std::string>& words) {
    SimulatedPc pc(std::move(model));
    pc.SetCommandWords(words);
    pc.Run();
    return pc.Output();
}

// The AX value picks the width: B108h a byte, B109h a word, B10Ah a dword. BX is the bus in the
// high byte, then device and function, so 00:01.0 is 1 << 3 = 0008h; the answer comes back in ECX.
Registers BiosRead(uint16_t ax, uint16_t address, uint16_t offset) {
    Registers regs;
    regs.eax = ax;
    regs.ebx = address;
    regs.edi = offset;
    CallInterrupt(0x1A, regs);
    return regs;
}

constexpr BusDevFn kSouthBridge = 0x0008;  // 00:01.0, the PIIX3 ISA bridge

TEST(RestOfSpaceFillTest, ReadsAboveTheHeaderFillOnceAndOnlyWhenAsked) {
    const MachineModel hardware = ExamplePc();
    std::vector<BusDevFn> filled;
    SimulatedPc pc(LiveOver(hardware, true, filled));
    // The rows share one PC and run in order, so `fillsAfter` is a running total: the 0 after the
    // second row shows that a read ending at 3Fh does not trigger the hook.
    const struct Read {
        uint16_t ax, offset;
        uint32_t value;
        size_t fillsAfter;
    } reads[] = {
        {0xB10A, 0x3C, 0x00000000, 0},  // the last dword of the header
        {0xB109, 0x3E, 0x0000, 0},
        {0xB108, 0x60, 0x0B, 1},        // PIRQ route register 0: the rest is read
        {0xB10A, 0x60, 0x800A0B0B, 1},  // and kept
        {0xB108, 0x63, 0x80, 1},
    };
    for (const Read& read : reads) {
        const Registers regs = BiosRead(read.ax, kSouthBridge, read.offset);
        EXPECT_FALSE(regs.carry) << std::hex << read.offset;
        // A byte read answers in CL and a word read in CX, so the bits above that width are left
        // out of the comparison.
        const uint32_t mask = read.ax == 0xB108 ? 0xFF : read.ax == 0xB109 ? 0xFFFF : 0xFFFFFFFF;
        EXPECT_EQ(regs.ecx & mask, read.value) << std::hex << read.offset;
        EXPECT_EQ(filled.size(), read.fillsAfter) << std::hex << read.offset;
    }
    EXPECT_EQ(filled, std::vector<BusDevFn>{kSouthBridge});
}

TEST(RestOfSpaceFillTest, RestThatCannotBeReadFailsAsABiosReadEveryTime) {
    const MachineModel hardware = ExamplePc();
    std::vector<BusDevFn> filled;
    SimulatedPc pc(LiveOver(hardware, false, filled));
    // The first pass runs the hook and gets nothing. The second must fail the same way without
    // running it again, so the empty result has to be remembered.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Registers regs = BiosRead(0xB108, kSouthBridge, 0x60);
        EXPECT_TRUE(regs.carry);
        EXPECT_EQ(regs.eax >> 8 & 0xFF, 0x87u);  // BAD_REGISTER_NUMBER
    }
    EXPECT_EQ(filled.size(), 1u) << "one try per function";
    EXPECT_FALSE(BiosRead(0xB10A, kSouthBridge, 0x00).carry) << "the header still reads";
}

TEST(RestOfSpaceFillTest, ListingsNeedNoRestAndTheRoutingReportOnlyTheSouthBridges) {
    const MachineModel hardware = ExamplePc();
    const struct Case {
        std::vector<std::string> words;
        std::vector<BusDevFn> filled;
    } cases[] = {
        {{}, {}},
        {{"-v"}, {}},
        {{"-b"}, {}},
        {{"-r"}, {kSouthBridge}},
    };
    for (const Case& c : cases) {
        std::vector<BusDevFn> filled;
        const std::string live = RunProgram(LiveOver(hardware, true, filled), c.words);
        EXPECT_EQ(live, RunProgram(ExamplePc(), c.words)) << "the same machine, the same output";
        EXPECT_EQ(filled, c.filled) << (c.words.empty() ? "" : c.words[0]);
    }
}

TEST(RestOfSpaceFillTest, UnreadableRestGivesWhatA64ByteDumpGives) {
    const MachineModel hardware = ExamplePc();
    MachineModel headersOnly;
    headersOnly.bios = hardware.bios;
    headersOnly.dos = hardware.dos;
    headersOnly.routing = hardware.routing;
    for (const BusDevFn address : hardware.Functions()) {
        // Add, not AddWithRestPending: here the bytes from 40h up are missing from the start and
        // there is no hook to ask.
        ConfigSpace& space = headersOnly.Add(address);
        for (unsigned offset = 0; offset < kHeaderBytes; ++offset) {
            space.Give(offset, hardware.Find(address)->bytes[offset]);
        }
    }
    std::vector<BusDevFn> filled;
    const std::string live = RunProgram(LiveOver(hardware, false, filled), {"-r"});
    EXPECT_EQ(live, RunProgram(std::move(headersOnly), {"-r"}));
    // Equal outputs alone would not show that the report got as far as the routes, so one line is
    // checked by its text.
    EXPECT_NE(live.find("PIRQ#0 ==> IRQ -1 \r\n"), std::string::npos) << live;
}

// Fake hardware for writes: a register that keeps the Parity Error
// Response bit (6) cleared whatever is written, as a function without
// parity checking does, and that records every write.
struct FakeHardware {
    struct Write {
        BusDevFn address;
        unsigned offset;
        uint32_t value;
    };
    std::vector<Write> writes;
    bool accepts = true;

    // The lambda captures `this`, so it sees `accepts` as it is at the time of each write, and the
    // object must not move while a model holds the hook. An empty optional means the write was
    // refused.
    ConfigWriteThrough Hook() {
        return [this](BusDevFn address, unsigned offset, uint32_t value) -> std::optional<uint32_t> {
            writes.push_back({address, offset, value});
            if (!accepts) {
                return std::nullopt;
            }
            // What a later read returns, not what was written: 02000147h loses 40h and becomes
            // 02000107h.
            return value & ~0x40u;
        };
    }
};

// The address has bit 31 as enable, then bus, device, function and register: 80000806h is bus 0,
// device 1, function 0. The low two bits do not select anything, so register 06h reaches the dword
// at 04h. The address stays latched, so the read needs no second write to CF8h.
uint32_t WriteAndReadBack(uint32_t address, uint32_t value) {
    OutPortDword(0x0CF8, address);
    OutPortDword(0x0CFC, value);
    IoPause();
    return InPortDword(0x0CFC);
}

TEST(ConfigWriteThroughTest, WriteReachesTheHardwareAndTheModelTakesItsReadBack) {
    FakeHardware hardware;
    MachineModel model = ExamplePc();
    model.writeThrough = hardware.Hook();
    SimulatedPc pc(std::move(model));
    // 00:01.0, register 06h: the dword at 04h is written.
    EXPECT_EQ(WriteAndReadBack(0x80000806, 0x02000147), 0x02000107u);
    // One entry also shows that reading the register back did not go through the write hook.
    ASSERT_EQ(hardware.writes.size(), 1u);
    EXPECT_EQ(hardware.writes[0].address, kSouthBridge);
    EXPECT_EQ(hardware.writes[0].offset, 0x04u);
    EXPECT_EQ(hardware.writes[0].value, 0x02000147u);
    EXPECT_EQ(BiosRead(0xB10A, kSouthBridge, 0x04).ecx, 0x02000107u) << "the BIOS reads it too";
}

TEST(ConfigWriteThroughTest, RefusedWriteLeavesTheRegisterAndAbsentFunctionsGetNone) {
    FakeHardware hardware;
    hardware.accepts = false;
    MachineModel model = ExamplePc();
    model.writeThrough = hardware.Hook();
    SimulatedPc pc(std::move(model));
    // The old value, whose upper half 0200h would have become 0000h had the write been taken.
    EXPECT_EQ(WriteAndReadBack(0x80000804, 0x00000147), 0x02000007u);
    EXPECT_EQ(WriteAndReadBack(0x801F0004, 0x00000147), 0xFFFFFFFFu) << "bus 1f: no function";
    ASSERT_EQ(hardware.writes.size(), 1u) << "only the existing function's write is tried";
}

TEST(ConfigWriteThroughTest, RefusedActionsListTheRegistersAsTheyAre) {
    const std::string unchanged = RunProgram(ExamplePc(), {});
    for (const char* action : {"-p", "-n", "-c", "-s", "-w"}) {
        FakeHardware hardware;
        hardware.accepts = false;
        MachineModel model = ExamplePc();
        model.writeThrough = hardware.Hook();
        EXPECT_EQ(RunProgram(std::move(model), {action}), unchanged) << action;
        // Without this the equal listing could also mean that the action never tried to write.
        EXPECT_FALSE(hardware.writes.empty()) << action;
    }
}

TEST(ConfigWriteThroughTest, ListingShowsWhatTheHardwareKept) {
    FakeHardware hardware;
    MachineModel model = ExamplePc();
    model.writeThrough = hardware.Hook();
    const std::string live = RunProgram(std::move(model), {"-p"});
    EXPECT_EQ(live, RunProgram(ExamplePc(), {})) << "bit 6 set, but the hardware kept it clear";
    // The counterpart without a hook: the same action does change the listing, so the equality
    // above comes from the hardware's answer.
    EXPECT_NE(RunProgram(ExamplePc(), {"-p"}), live) << "the machine file's model takes bit 6";
}

}  // namespace
