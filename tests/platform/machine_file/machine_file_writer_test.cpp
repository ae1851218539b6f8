// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The machine-file writer: a small machine written out line by line as the
// format says, and every machine file of the tests written and loaded
// again, which must give a machine on which the program prints the same.
#include "platform/machine_file/machine_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"

namespace {

namespace fs = std::filesystem;

// The order of the input is not kept: sections come out by address and the statements after them,
// with values the input left out, such as status, spelled out.
TEST(MachineFileWriterTest, WritesDumpsThenStatements) {
    // 00:02.0 gives 20 bytes, two of them apart; 00:00.0 (revision 0) its
    // first row; 01:00.0 nothing but its header.
    const char kMachine[] =
        "bios version=2.10 mechanism=0x03 lastbus=4\n"
        "dos version=7.10 dbcs=yes memory=fail\n"
        "machine pc98\n"
        "00:02.0 VGA\n"
        "00: 33 10 5a 00 07 00 90 02 a1 00 00 03 00 00 00 00\n"
        "10: 00 00 00 f8\n"
        "3d: 01\n"
        "3f: ff\n"
        "00:00.0 Host bridge\n"
        "00: 33 10 00 00 06 00 00 00 00 00 00 06 00 00 00 00\n"
        "01:00.0 nothing read\n"
        "fail at=00:02.0 offset=0x13\n"
        "routing entry=00,10,41,b8,1e,42,b8,1e,43,b8,1e,44,b8,1e,01,00\n"
        "routing needed=32 filled=16\n";
    const std::string expected =
        "00:00.0 0600: 1033:0000\n"
        "00: 33 10 00 00 06 00 00 00 00 00 00 06 00 00 00 00\n"
        "\n"
        "00:02.0 0300: 1033:005a (rev a1)\n"
        "00: 33 10 5a 00 07 00 90 02 a1 00 00 03 00 00 00 00\n"
        "10: 00 00 00 f8\n"
        "3d: 01\n"
        "3f: ff\n"
        "\n"
        "01:00.0 \n"
        "\n"
        "fail at=00:02.0 offset=0x10\n"
        "bios present=yes version=2.10 mechanism=0x03 lastbus=4 signature=0x20494350 "
        "status=0x00\n"
        "dos version=7.10 dbcs=yes memory=fail\n"
        "machine pc98\n"
        "routing entry=00,10,41,b8,1e,42,b8,1e,43,b8,1e,44,b8,1e,01,00\n"
        "routing first=0x89 needed=32 filled=16 second=ok\n";
    // Names are made from the bytes, not kept: 33 10 and 5a 00, low byte first, give 1033:005a,
    // the bytes at 0x0A and 0x0B give 0300, and a1 at 0x08 the revision, left out when it is 0.
    // Without bytes the name is empty, but the blank that the loader demands after the address
    // stays. The failing offset 0x13 comes back as 0x10, the start of its dword.
    EXPECT_EQ(MachineFileText(MachineFromText(kMachine)), expected);
}

// With the BIOS absent its line holds present=no alone, since the loader takes no other key beside
// it. A machine without a routing statement gets no routing line.
TEST(MachineFileWriterTest, BiosAbsentAndRoutingWithoutEntries) {
    const struct Case {
        const char* machine;
        const char* expected;
    } cases[] = {
        {"bios present=no\n",
         "bios present=no\ndos version=6.22 dbcs=no memory=ok\nmachine pcat\n"},
        // A table without entries still answers the first call.
        {"routing needed=0\n",
         "bios present=yes version=2.10 mechanism=0x01 lastbus=0 signature=0x20494350 "
         "status=0x00\ndos version=6.22 dbcs=no memory=ok\nmachine pcat\n"
         "routing first=0x89 needed=0 filled=0 second=ok\n"},
        {"routing first=0x00 second=fail\n",
         "bios present=yes version=2.10 mechanism=0x01 lastbus=0 signature=0x20494350 "
         "status=0x00\ndos version=6.22 dbcs=no memory=ok\nmachine pcat\n"
         "routing first=0x00 needed=0 filled=0 second=fail\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MachineFileText(MachineFromText(c.machine)), c.expected) << c.machine;
    }
}

// The exit status is added to the output, so two runs that print the same but end differently do
// not compare equal.
std::string Replay(MachineModel model, const std::vector<std::string>& words) {
    SimulatedPc pc(std::move(model));
    pc.SetCommandWords(words);
    const int status = pc.Run();
    return pc.Output() + "\nstatus " + std::to_string(status);
}

std::vector<fs::path> MachineFiles() {
    // Three steps up from this source file lies the tests directory.
    const fs::path tests = fs::path(__FILE__).parent_path().parent_path().parent_path();
    std::vector<fs::path> files;
    for (const fs::path& dir : {tests / "e2e/machines", tests / "platform/machine_file/machines",
                                tests / "../examples", fs::path(BUSROLL_DUMPS_DIR)}) {
        if (!fs::is_directory(dir)) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file() && entry.path().extension() == ".txt") {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

TEST(MachineFileWriterTest, WrittenFilesReplayAsTheirMachines) {
    const std::vector<std::vector<std::string>> optionSets = {
        {}, {"-v"}, {"-b"}, {"-r"}, {"-p"}, {"-c"}, {"-w"}};
    const std::vector<fs::path> files = MachineFiles();
    // Directories that do not exist are skipped, so without this check a wrong path would leave
    // the loop empty and the test passing.
    ASSERT_GT(files.size(), 20u) << "the machine files of the tests were not found";
    for (const fs::path& file : files) {
        MachineModel original;
        std::string error;
        if (!LoadMachineFile(file.string(), original, error)) {
            continue;  // the loader's tests hold the files it refuses
        }
        const std::string text = MachineFileText(original);
        MachineModel replayed;
        ASSERT_TRUE(ParseMachineText("written", text, replayed, error)) << file << ": " << error;
        // Writing must settle after one round: the machine read from the written text gives that
        // same text again.
        EXPECT_EQ(MachineFileText(replayed), text) << file;
        for (const std::vector<std::string>& words : optionSets) {
            MachineModel again;
            // Loaded anew for each option set, because Replay takes the model by move. The result
            // is not checked, as the same file has loaded above.
            LoadMachineFile(file.string(), again, error);
            EXPECT_EQ(Replay(MachineFromText(text), words), Replay(std::move(again), words))
                << file << " " << (words.empty() ? "" : words[0]);
        }
    }
}

}  // namespace
