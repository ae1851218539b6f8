// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Served files through the simulated DOS's file functions: opened only by
// the DOS open, read only where the program reads, their size asked at a
// seek from the end, their refusals and failures given to the program as
// DOS error codes, and closed by DOS at the end of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine_file/machine_from_text.h"
#include "platform/seam/dos_services.h"
#include "platform/sim/simulated_pc.h"

namespace {

// A served file of bytes in memory that records what the DOS asked of it.
struct Record {
    unsigned opens = 0;
    unsigned closes = 0;
    std::vector<std::pair<uint32_t, uint16_t>> reads;  // position, count
    unsigned sizes = 0;
};

class RecordingFile : public ServedFile {
public:
    RecordingFile(std::string text, Record& record) : bytes(std::move(text)), record_(record) {}

    std::unique_ptr<OpenedFile> Open(uint8_t& dosError) override {
        if (refusal != 0) {
            dosError = refusal;
            return nullptr;
        }
        ++record_.opens;
        return std::make_unique<Opened>(*this);
    }

    uint8_t refusal = 0;
    bool readFails = false;
    bool sizeFails = false;
    std::string bytes;

private:
    struct Opened : OpenedFile {
        explicit Opened(RecordingFile& file) : file(file) {}
        ~Opened() override { ++file.record_.closes; }
        bool Read(uint32_t position, uint8_t* into, uint16_t count, uint16_t& read) override {
            file.record_.reads.emplace_back(position, count);
            if (file.readFails) {
                return false;
            }
            const std::string part =
                position < file.bytes.size() ? file.bytes.substr(position, count) : "";
            std::copy(part.begin(), part.end(), into);
            read = static_cast<uint16_t>(part.size());
            return true;
        }
        bool Size(uint64_t& size) override {
            ++file.record_.sizes;
            size = file.bytes.size();
            return !file.sizeFails;
        }
        RecordingFile& file;
    };

    Record& record_;
};

class ServedFilesTest : public testing::Test {
protected:
    ServedFilesTest()
        : pc_(MachineFromText("")), file_(std::make_shared<RecordingFile>("0123456789", record_)) {
        pc_.PlaceServedFile("A:\\SERVED.BIN", file_);
    }

    Record record_;
    SimulatedPc pc_;
    std::shared_ptr<RecordingFile> file_;
};

TEST_F(ServedFilesTest, OpenedByTheDosOpenAndReadWhereTheProgramReads) {
    EXPECT_EQ(record_.opens, 0u);
    uint16_t handle = 0;
    ASSERT_TRUE(OpenFile("a:\\served.bin", handle));
    EXPECT_EQ(record_.opens, 1u);
    EXPECT_TRUE(record_.reads.empty());
    uint32_t position = 0;
    EXPECT_TRUE(SeekFile(handle, kSeekFromEnd, 0, position));
    EXPECT_EQ(position, 10u);
    EXPECT_TRUE(SeekFile(handle, kSeekFromStart, 3, position));
    EXPECT_TRUE(record_.reads.empty()) << "a seek reads nothing";
    char data[8] = {};
    uint16_t read = 0;
    ASSERT_TRUE(ReadFile(handle, data, FarPointer{}, 4, read));
    EXPECT_EQ(std::string(data, read), "3456");
    // Into real-mode memory, past the end: what is left.
    ASSERT_TRUE(ReadFile(handle, nullptr, FarPointer{0x0000, 0x3000}, 8, read));
    EXPECT_EQ(read, 3);
    EXPECT_EQ(ReadRealByte(0x3000, 0), '7');
    EXPECT_EQ(ReadRealByte(0x3000, 2), '9');
    ASSERT_TRUE(ReadFile(handle, data, FarPointer{}, 8, read));
    EXPECT_EQ(read, 0);
    const std::vector<std::pair<uint32_t, uint16_t>> asked = {{3, 4}, {7, 8}, {10, 8}};
    EXPECT_EQ(record_.reads, asked);
    // The size is the file's as it is at the seek.
    file_->bytes += "ab";
    EXPECT_TRUE(SeekFile(handle, kSeekFromEnd, 0, position));
    EXPECT_EQ(position, 12u);
    CloseFile(handle);
    EXPECT_EQ(record_.closes, 1u);
}

TEST_F(ServedFilesTest, RefusalsAndFailuresReachTheProgramAsDosErrors) {
    struct Case {
        const char* what;
        uint8_t refusal;
        bool readFails, sizeFails;
        uint16_t openAx, readAx, seekAx;  // 0: no error
    } const cases[] = {
        {"file not found", 0x02, false, false, 0x02, 0, 0},
        {"access denied", 0x05, false, false, 0x05, 0, 0},
        {"a read that fails", 0, true, false, 0, 0x05, 0},
        {"a size that cannot be had", 0, false, true, 0, 0, 0x05},
    };
    for (const Case& c : cases) {
        file_->refusal = c.refusal;
        file_->readFails = c.readFails;
        file_->sizeFails = c.sizeFails;
        Registers regs;
        regs.eax = 0x3D00;
        regs.dataAtDsDx = "A:\\SERVED.BIN";
        CallInterrupt(0x21, regs);
        EXPECT_EQ(regs.carry, c.openAx != 0) << c.what;
        if (regs.carry) {
            EXPECT_EQ(Ax(regs), c.openAx) << c.what;
            continue;
        }
        const uint16_t handle = Ax(regs);
        char data[4];
        regs = Registers{};
        regs.eax = 0x3F00;
        regs.ebx = handle;
        regs.ecx = sizeof data;
        regs.dataAtDsDx = data;
        CallInterrupt(0x21, regs);
        EXPECT_EQ(regs.carry, c.readAx != 0) << c.what;
        EXPECT_EQ(Ax(regs), c.readAx != 0 ? c.readAx : 4) << c.what;
        regs = Registers{};
        regs.eax = 0x4202;
        regs.ebx = handle;
        CallInterrupt(0x21, regs);
        EXPECT_EQ(regs.carry, c.seekAx != 0) << c.what;
        EXPECT_EQ(Ax(regs), c.seekAx != 0 ? c.seekAx : 10) << c.what;
        CloseFile(handle);
    }
}

// DOS closes what the program left open when it ends, and the host gets
// its file back then.
TEST_F(ServedFilesTest, TheEndOfARunClosesWhatTheProgramLeftOpen) {
    const int status = pc_.Run([] {
        uint16_t handle = 0;
        OpenFile("A:\\SERVED.BIN", handle);
        OpenFile("A:\\SERVED.BIN", handle);
        TerminateWithReturnCode(3);
    });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(record_.opens, 2u);
    EXPECT_EQ(record_.closes, 2u);
}

}  // namespace
