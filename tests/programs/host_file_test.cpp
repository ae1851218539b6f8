// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A file of the host served to the simulated DOS: a regular file opened and
// read where asked (a read again from what the first got, within a bound),
// its descriptor closed with its opening; anything else refused with the
// DOS error code and the reason a message gives.
#include "programs/host_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

class HostFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("busroll-host-file-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path dir_;
};

TEST_F(HostFileTest, ARegularFileIsReadWhereAskedAndClosedWithItsOpening) {
    const std::string path = (dir_ / "later.bin").string();
    HostFile file(path);  // nothing is there yet: the file is looked at only when opened
    Write("later.bin", "0123456789");
    const size_t descriptors = OpenDescriptors();
    uint8_t error = 0;
    std::unique_ptr<OpenedFile> opened = file.Open(error);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(OpenDescriptors(), descriptors + 1);
    uint8_t bytes[16] = {};
    uint16_t read = 0;
    ASSERT_TRUE(opened->Read(6, bytes, 16, read));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), read), "6789");
    ASSERT_TRUE(opened->Read(0x10000, bytes, 16, read));  // past the end
    EXPECT_EQ(read, 0);
    // The same place and size again: what the first read got, from memory.
    ASSERT_TRUE(opened->Read(6, bytes, 16, read));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), read), "6789");
    uint64_t size = 0;
    ASSERT_TRUE(opened->Size(size));
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(file.Opens(), 1u);
    EXPECT_EQ(file.Reads(), 2u);
    EXPECT_EQ(file.BytesRead(), 4u);
    EXPECT_EQ(file.Problem(), "");
    opened.reset();
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// What an opening keeps of its reads is bounded (1 MB): past that, a read
// of the same place again goes to the host again.
TEST_F(HostFileTest, TheBytesKeptForReadsAgainAreBounded) {
    constexpr uint16_t kChunk = 0x8000;
    constexpr unsigned kChunks = 64;  // 2 MB
    std::string bytes(kChunk * kChunks, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 / 4096);
    }
    HostFile file(Write("large.bin", bytes));
    uint8_t error = 0;
    const std::unique_ptr<OpenedFile> opened = file.Open(error);
    ASSERT_NE(opened, nullptr);
    std::string chunk(kChunk, '\0');
    for (unsigned pass = 0; pass < 2; ++pass) {
        for (unsigned i = 0; i < kChunks; ++i) {
            uint16_t read = 0;
            ASSERT_TRUE(opened->Read(i * kChunk, reinterpret_cast<uint8_t*>(chunk.data()), kChunk,
                                     read));
            ASSERT_EQ(read, kChunk);
            EXPECT_TRUE(chunk == bytes.substr(size_t{i} * kChunk, kChunk)) << pass << " " << i;
        }
    }
    EXPECT_EQ(file.Reads(), kChunks + kChunks / 2);
    EXPECT_EQ(file.BytesRead(), uint64_t{kChunk} * (kChunks + kChunks / 2));
}

TEST_F(HostFileTest, WhatIsNoRegularFileIsRefused) {
    const std::string plain = Write("plain.bin", "x");
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A writer, so that a blocking open would not hold the test; the open
    // must be refused all the same.
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string unreadable = Write("unreadable.bin", "x");
    chmod(unreadable.c_str(), 0);
    struct Case {
        std::string path;
        uint8_t dosError;
        std::string problem;
    } const cases[] = {
        {(dir_ / "missing").string(), 0x02, "cannot open: No such file or directory"},
        {plain + "/x", 0x02, "cannot open: Not a directory"},
        {dir_.string(), 0x05, "cannot read: Is a directory"},
        {fifo, 0x05, "cannot read: not a regular file"},
        {"/dev/null", 0x05, "cannot read: not a regular file"},
        {geteuid() == 0 ? "" : unreadable, 0x05, "cannot open: Permission denied"},
    };
    const size_t descriptors = OpenDescriptors();
    for (const Case& c : cases) {
        if (c.path.empty()) {
            continue;  // root reads any file
        }
        HostFile file(c.path);
        uint8_t error = 0;
        EXPECT_EQ(file.Open(error), nullptr) << c.path;
        EXPECT_EQ(error, c.dosError) << c.path;
        EXPECT_EQ(file.Problem(), c.problem) << c.path;
        EXPECT_EQ(file.Opens(), 0u) << c.path;
        // Asked again (the program tries beside itself, then the current
        // directory): the first problem is the one kept.
        EXPECT_EQ(file.Open(error), nullptr) << c.path;
        EXPECT_EQ(file.Problem(), c.problem) << c.path;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    close(writer);
}

}  // namespace
