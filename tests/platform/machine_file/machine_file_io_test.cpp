// Loading machine files from files and pipes: the same machine as from the
// text in memory, however the reads cut the lines, and the messages when
// the file cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/machine_file/machine_file.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a directory of its own, named after the process id and the test, so that test
// processes running side by side do not share files. TearDown removes it with all it holds, also
// after a failed ASSERT in the test.
class MachineFileIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("busroll-machine-io-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // Binary mode keeps CR LF and NUL bytes as given. The stream is a temporary, so the file
        // is flushed and closed before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path dir_;
};

// A dump of `functions` functions of 256 bytes each, with CR LF line ends.
std::string ManyFunctions(unsigned functions) {
    std::string text = "bios lastbus=255\r\n";
    char line[64];
    for (unsigned f = 0; f < functions; ++f) {
        // The counter is the address itself: f = 3999 = 0x0F9F prints as 0f:13.7, that is bus
        // 0x0F, device 0x13, function 7.
        std::snprintf(line, sizeof line, "%02x:%02x.%u Device %u\r\n", f >> 8, (f >> 3) & 31, f & 7, f);
        text += line;
        for (unsigned row = 0; row < 16; ++row) {
            std::snprintf(line, sizeof line, "%02x:", row * 16);
            text += line;
            for (unsigned i = 0; i < 16; ++i) {
                std::snprintf(line, sizeof line, " %02x", (f * 7 + row * 16 + i) & 0xFF);
                text += line;
            }
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

void ExpectSameMachine(const MachineModel& a, const MachineModel& b) {
    // This must hold before the loop, which dereferences b.Find for addresses taken from a. A
    // failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(a.Functions(), b.Functions());
    for (const BusDevFn address : a.Functions()) {
        const ConfigSpace& x = *a.Find(address);
        const ConfigSpace& y = *b.Find(address);
        ASSERT_EQ(std::memcmp(x.bytes, y.bytes, sizeof x.bytes), 0) << address;
        ASSERT_EQ(std::memcmp(x.given, y.given, sizeof x.given), 0) << address;
    }
    EXPECT_EQ(a.LastBus(), b.LastBus());
}

TEST_F(MachineFileIoTest, FileGivesTheSameMachineAsTheText) {
    const std::string text = ManyFunctions(4000);  // a few megabytes
    const std::string path = Write("many.txt", text);
    MachineModel fromFile;
    MachineModel fromText;
    std::string error;
    ASSERT_TRUE(LoadMachineFile(path, fromFile, error)) << error;
    ASSERT_TRUE(ParseMachineText("many.txt", text, fromText, error)) << error;
    EXPECT_EQ(fromFile.FunctionCount(), 4000u);
    ExpectSameMachine(fromFile, fromText);
    // Checked against the formula of ManyFunctions, as two loads that go wrong alike would still
    // compare equal: function 3999, row 1, byte 1 is 28010 & 0xFF = 0x6A.
    EXPECT_EQ(fromFile.Find(0x0F9F)->bytes[0x11], (3999 * 7 + 0x11) & 0xFF);
}

// The data line's CR LF (and its bytes) fall on every side of a megabyte
// boundary, where a read of the file ends.
TEST_F(MachineFileIoTest, LinesCutByReadsAreWhole) {
    const std::string tail = "00:00.0 x\r\n00: 01 02 03\r\n";
    // the tail ends `shift` bytes past the boundary
    for (int shift = -2; shift <= int(tail.size()) + 2; ++shift) {
        // This makes the text 1 MiB + shift bytes long; the 3 stands for the '#' and the CR LF of
        // the comment. At shift 0 the file ends on the boundary, at 1 the last CR and LF are
        // parted, at 25 the boundary lies just before the header, at 26 inside the comment's CR
        // LF. A negative shift wraps in size_t, but the sum still comes out right.
        const size_t padding = (1u << 20) - tail.size() + shift - 3;
        const std::string text = "#" + std::string(padding, 'c') + "\r\n" + tail;
        const std::string path = Write("cut.txt", text);
        MachineModel model;
        std::string error;
        ASSERT_TRUE(LoadMachineFile(path, model, error)) << shift << ": " << error;
        ASSERT_NE(model.Find(0x0000), nullptr) << shift;
        EXPECT_EQ(model.Find(0x0000)->bytes[2], 0x03) << shift;
        EXPECT_FALSE(model.Find(0x0000)->IsGiven(3)) << shift;
    }
}

TEST_F(MachineFileIoTest, StandardInputMayBeAPipe) {
    const std::string text = ManyFunctions(600);  // more than a pipe holds at once
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Descriptor 0 belongs to the whole process, so the former input is kept and put back before
    // the result is asserted.
    const int savedInput = dup(0);
    dup2(pipeEnds[0], 0);
    // Descriptor 0 is now the only read end, so replacing it later is enough to make a blocked
    // write fail.
    close(pipeEnds[0]);
    // Writing the whole text in this thread before loading would block for ever once the pipe is
    // full. Closing the write end after the loop is what gives the loader its end of file.
    std::thread writer([&] {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t wrote = write(pipeEnds[1], text.data() + done, text.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<size_t>(wrote);
        }
        close(pipeEnds[1]);
    });
    MachineModel model;
    std::string error;
    const bool loaded = LoadMachineFile("-", model, error);
    // closing the read end ends the writer even when loading stopped early
    const sighandler_t formerHandler = signal(SIGPIPE, SIG_IGN);
    // With SIGPIPE ignored, a write without a reader returns -1 and ends the writer's loop;
    // otherwise the signal would end the process. The join comes before the handler is restored,
    // and before the ASSERT, since leaving the test with a joinable thread calls std::terminate.
    dup2(savedInput, 0);
    close(savedInput);
    writer.join();
    signal(SIGPIPE, formerHandler);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(model.FunctionCount(), 600u);
    MachineModel fromText;
    ASSERT_TRUE(ParseMachineText("-", text, fromText, error)) << error;
    ExpectSameMachine(model, fromText);
}

TEST_F(MachineFileIoTest, VeryLongLinesHaveNoLimit) {
    const std::string longText(3u << 20, 'n');
    const std::string text = "00:01.0 " + longText + "\n" +  // a device name
                             "\t" + longText + "\n" +         // a detail line
                             "# " + longText + "\n" +         // a comment
                             "00: 11 22" + std::string(3u << 20, ' ') + "\t\n" +
                             std::string(3u << 20, ' ') + "\n" +  // a blank line
                             "bios" + std::string(3u << 20, ' ') + "lastbus=4\n";
    for (const bool viaFile : {true, false}) {
        MachineModel model;
        std::string error;
        const bool loaded = viaFile ? LoadMachineFile(Write("long.txt", text), model, error)
                                    : ParseMachineText("long.txt", text, model, error);
        ASSERT_TRUE(loaded) << error.substr(0, 200);
        EXPECT_EQ(model.Find(0x0008)->bytes[1], 0x22);
        EXPECT_EQ(model.LastBus(), 4);
    }
}

TEST_F(MachineFileIoTest, NulAtTheEndOfAVeryLongLineIsFound) {
    const std::string longText(3u << 20, 'n');
    for (const std::string& line : {"00:01.0 " + longText, "# " + longText, "\t" + longText}) {
        // The NUL is added as a string of one character, since a literal converted from a C string
        // would end at it.
        const std::string text = "00:00.0 x\n" + line + std::string(1, '\0') + "tail\n00: 01\n";
        MachineModel model;
        std::string error;
        const std::string path = Write("nul.txt", text);
        EXPECT_FALSE(LoadMachineFile(path, model, error));
        EXPECT_EQ(error.substr(0, path.size() + 4), path + ":2: ") << error;
        EXPECT_NE(error.find("NUL"), std::string::npos) << error;
    }
}

TEST_F(MachineFileIoTest, MessagesNameTheFile) {
    MachineModel model;
    std::string error;
    const std::string missing = (dir_ / "missing.txt").string();
    EXPECT_FALSE(LoadMachineFile(missing, model, error));
    EXPECT_EQ(error, missing + ": cannot open: No such file or directory");

    // Linux lets a directory be opened for reading and fails the read itself, hence "cannot read"
    // here and "cannot open" above.
    EXPECT_FALSE(LoadMachineFile(dir_.string(), model, error));
    EXPECT_EQ(error, dir_.string() + ": cannot read: Is a directory");

    const std::string bad = Write("bad.txt", "# a\n\n00: 01\n");
    EXPECT_FALSE(LoadMachineFile(bad, model, error));
    EXPECT_EQ(error, bad + ":3: data line outside a device section");
}

}  // namespace
