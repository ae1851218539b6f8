// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The BIOS area F0000h-FFFFFh read through a memory device, here a file
// standing in for /dev/mem.
#include "platform/linux/dev_mem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/pir_table.h"

namespace {

namespace fs = std::filesystem;

class DevMemTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("busroll-dev-mem-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file standing in for physical memory, `size` bytes long, with
    // `bytes` at F0000h.
    std::string Memory(size_t size, const std::vector<uint8_t>& bytes) {
        const fs::path path = dir_ / ("memory-" + std::to_string(size));
        std::ofstream out(path, std::ios::binary);
        const std::vector<char> below(kBiosAreaStart, 0);
        out.write(below.data(), static_cast<std::streamsize>(std::min<size_t>(size, below.size())));
        if (size > kBiosAreaStart) {
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(std::min(size - kBiosAreaStart, bytes.size())));
        }
        return path.string();
    }

    fs::path dir_;
};

TEST_F(DevMemTest, ReadsF0000hToFFFFFhOrNothing) {
    std::vector<uint8_t> area(kBiosAreaSize);
    for (size_t i = 0; i < area.size(); ++i) {
        area[i] = static_cast<uint8_t>(i * 7 + (i >> 8));  // no two pages alike
    }
    const std::optional<std::vector<uint8_t>> read = ReadBiosArea(Memory(0x100000, area).c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, area);
    EXPECT_FALSE(ReadBiosArea(Memory(0xFFFFF, area).c_str())) << "one byte short";
    EXPECT_FALSE(ReadBiosArea((dir_ / "none").c_str())) << "no memory device";
}

// What else may sit at /dev/mem: it is read only when it is memory (the
// character device, or a regular file as an image of it). A FIFO must not
// block the run in open(); it, a directory and a socket are no memory device.
TEST_F(DevMemTest, OnlyACharacterDeviceOrARegularFileIsRead) {
    std::vector<uint8_t> area(kBiosAreaSize, 0x5A);
    EXPECT_TRUE(ReadBiosArea(Memory(0x100000, area).c_str())) << "regular file";
    const std::optional<std::vector<uint8_t>> zeros = ReadBiosArea("/dev/zero");
    ASSERT_TRUE(zeros) << "character device";
    EXPECT_EQ(*zeros, std::vector<uint8_t>(kBiosAreaSize, 0));

    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&fifo] { return ReadBiosArea(fifo.c_str()); });
    const bool answered = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!answered) {
        close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets the blocked open() return
    }
    EXPECT_TRUE(answered) << "a FIFO held open() until a writer came";
    EXPECT_FALSE(read.get()) << "FIFO";

    EXPECT_FALSE(ReadBiosArea(dir_.c_str())) << "directory";
    const std::string socketPath = (dir_ / "socket").string();
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(ReadBiosArea(socketPath.c_str())) << "socket";
    close(listening);
}

}  // namespace
