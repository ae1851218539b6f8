// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated DOS's file functions (open, read, seek, close, INT 21h 3Dh,
// 3Fh, 42h, 3Eh) as MS-DOS gives them: handle in AX, carry and AX = the
// error code on failure; and the environment block with the program's path.
#include <gtest/gtest.h>

#include <string>

#include "platform/seam/dos_services.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"

namespace {

class DosFilesTest : public testing::Test {
protected:
    DosFilesTest() : pc_(MachineFromText("")) {
        pc_.PlaceFile("A:\\DATA.BIN", "0123456789");
        pc_.PlaceDirectory("A:\\BIN");
        pc_.PlaceFile("a:\\bin\\tool.dat", "tool");
    }

    Registers Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                   const void* data = nullptr) {
        Registers regs;
        regs.eax = ax;
        regs.ebx = bx;
        regs.ecx = cx;
        regs.edx = dx;
        regs.dataAtDsDx = data;
        CallInterrupt(0x21, regs);
        return regs;
    }

    SimulatedPc pc_;
};

TEST_F(DosFilesTest, OpenGivesAHandleOrTheErrorCode) {
    struct Case {
        const char* path;
        uint8_t al;
        bool carry;
        uint16_t ax;
    } const cases[] = {
        {"A:\\DATA.BIN", 0x00, false, 5},
        {"data.bin", 0x00, false, 6},  // the current directory is A:\ ; a second handle
        {"\\Bin\\Tool.Dat", 0x00, false, 7},
        {"A:\\MISSING.BIN", 0x00, true, 0x02},  // file not found
        {"A:\\BIN", 0x00, true, 0x05},          // a directory: access denied
        {"A:\\DATA.BIN", 0x02, true, 0x05},     // read and write: this disk is read-only
    };
    for (const Case& c : cases) {
        const Registers regs = Call(static_cast<uint16_t>(0x3D00 | c.al), 0, 0, 0, c.path);
        EXPECT_EQ(regs.carry, c.carry) << c.path;
        EXPECT_EQ(Ax(regs), c.ax) << c.path;
    }
}

TEST_F(DosFilesTest, ReadGoesOnFromWhereTheFileStandsAndStopsAtItsEnd) {
    uint16_t handle = 0;
    ASSERT_TRUE(OpenFile("A:\\DATA.BIN", handle));
    char data[8] = {};
    uint16_t read = 0;
    EXPECT_TRUE(ReadFile(handle, data, FarPointer{}, 4, read));
    EXPECT_EQ(read, 4);
    EXPECT_EQ(std::string(data, 4), "0123");
    // Into real-mode memory at DS:DX.
    EXPECT_TRUE(ReadFile(handle, nullptr, FarPointer{0x0010, 0x3000}, 8, read));
    EXPECT_EQ(read, 6);  // what is left
    std::string memory;
    for (uint16_t i = 0; i < 6; ++i) {
        memory.push_back(static_cast<char>(ReadRealByte(0x3000, static_cast<uint16_t>(0x10 + i))));
    }
    EXPECT_EQ(memory, "456789");
    EXPECT_TRUE(ReadFile(handle, data, FarPointer{}, 8, read));
    EXPECT_EQ(read, 0);  // at the end: no error, nothing read
    ASSERT_EQ(pc_.FileReads().size(), 3u);
    EXPECT_EQ(pc_.FileReads()[1].position, 4u);
    EXPECT_EQ(pc_.FileReads()[1].count, 8u);
}

TEST_F(DosFilesTest, SeekFromStartCurrentAndEnd) {
    uint16_t handle = 0;
    ASSERT_TRUE(OpenFile("A:\\DATA.BIN", handle));
    uint32_t position = 0;
    EXPECT_TRUE(SeekFile(handle, kSeekFromEnd, 0, position));
    EXPECT_EQ(position, 10u);
    EXPECT_TRUE(SeekFile(handle, kSeekFromStart, 7, position));
    EXPECT_EQ(position, 7u);
    char data[4] = {};
    uint16_t read = 0;
    EXPECT_TRUE(ReadFile(handle, data, FarPointer{}, 4, read));
    EXPECT_EQ(std::string(data, read), "789");
    // From the current place, backwards: CX:DX = -5.
    Registers regs = Call(0x4201, handle, 0xFFFF, 0xFFFB);
    EXPECT_FALSE(regs.carry);
    EXPECT_EQ(Ax(regs), 5);
    EXPECT_EQ(Dx(regs), 0);
    // Past the end is allowed; before the start is not.
    EXPECT_TRUE(SeekFile(handle, kSeekFromStart, 0x12345, position));
    EXPECT_EQ(position, 0x12345u);
    regs = Call(0x4200 | 0x02, handle, 0xFFFF, 0xFFFF);  // end - 1 is fine
    EXPECT_FALSE(regs.carry);
    regs = Call(0x4200, handle, 0xFFFF, 0xFFFF);  // start - 1
    EXPECT_TRUE(regs.carry);
    regs = Call(0x4203, handle);  // no such origin
    EXPECT_TRUE(regs.carry);
    EXPECT_EQ(Ax(regs), 0x01);
}

TEST_F(DosFilesTest, ClosedAndUnknownHandlesAreInvalid) {
    uint16_t handle = 0;
    ASSERT_TRUE(OpenFile("A:\\DATA.BIN", handle));
    CloseFile(handle);
    for (uint16_t bad : {handle, uint16_t{0}, uint16_t{4}, uint16_t{99}}) {
        for (uint16_t ax : {0x3E00, 0x3F00, 0x4200}) {
            const Registers regs = Call(ax, bad, 1);
            EXPECT_TRUE(regs.carry) << ax << " " << bad;
            EXPECT_EQ(Ax(regs), 0x06) << ax << " " << bad;  // invalid handle
        }
    }
    // The handle is given again.
    uint16_t again = 0;
    ASSERT_TRUE(OpenFile("A:\\DATA.BIN", again));
    EXPECT_EQ(again, handle);
}

TEST_F(DosFilesTest, ANewRunStartsWithNoFileOpen) {
    uint16_t handle = 0;
    ASSERT_TRUE(OpenFile("A:\\DATA.BIN", handle));
    pc_.Run([] {});
    EXPECT_TRUE(Call(0x3E00, handle).carry);
    EXPECT_TRUE(pc_.FileReads().empty());
}

TEST_F(DosFilesTest, TheEnvironmentBlockEndsWithTheProgramsPath) {
    EXPECT_EQ(GetDosVersion(), 6);
    struct Case {
        std::string path;
    } const cases[] = {{"A:\\BUSROLL.COM"}, {"A:\\TOOLS\\PCI\\BUSROLL.COM"}, {""}};
    for (const Case& c : cases) {
        pc_.SetProgramPath(c.path);
        const uint16_t environment = EnvironmentSegment();
        ASSERT_NE(environment, 0);
        // The strings, each ended by NUL, then an empty one.
        uint16_t offset = 0;
        while (ReadRealByte(environment, offset) != 0 || ReadRealByte(environment, offset + 1) != 0) {
            ++offset;
        }
        offset += 2;
        if (c.path.empty()) {
            EXPECT_EQ(ReadRealWord(environment, offset), 0);  // no path after it
            continue;
        }
        EXPECT_EQ(ReadRealWord(environment, offset), 1);
        std::string path;
        for (offset += 2; ReadRealByte(environment, offset) != 0; ++offset) {
            path.push_back(static_cast<char>(ReadRealByte(environment, offset)));
        }
        EXPECT_EQ(path, c.path);
    }
}

}  // namespace
