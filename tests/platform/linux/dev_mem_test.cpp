// The BIOS area F0000h-FFFFFh read through a memory device, here a file
// standing in for /dev/mem.
#include "platform/linux/dev_mem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace
