// Real lspci dumps load as they stand, and for every machine file of the
// tests lspci's own dump reader (lspci -F) lists the same functions as the
// loader: the statements are lines that lspci ignores.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/machine_file/machine_file.h"

namespace {

namespace fs = std::filesystem;

// The real dumps, in the folder of the CMake cache variable BUSROLL_DUMPS_DIR
// (by default the shared folder beside the repository); a clone elsewhere has none.
fs::path SharedDumps() {
    return fs::path(BUSROLL_DUMPS_DIR);
}

// The machine files of these tests, next to this source file.
fs::path TestMachines() {
    return fs::path(__FILE__).parent_path() / "machines";
}

std::vector<fs::path> TextFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".txt") {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

MachineModel LoadOrFail(const fs::path& path) {
    MachineModel model;
    std::string error;
    EXPECT_TRUE(LoadMachineFile(path.string(), model, error)) << error;
    return model;
}

std::string Address(BusDevFn address) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x.%x", address >> 8, (address >> 3) & 31, address & 7);
    return text;
}

TEST(MachineDumpsTest, SharedDumpsLoadAsTheyStand) {
    if (!fs::is_directory(SharedDumps())) {
        GTEST_SKIP() << "the dumps folder " << SharedDumps() << " is absent (BUSROLL_DUMPS_DIR)";
    }
    struct Case {
        const char* file;
        size_t functions;
        uint32_t otherDomains;
        BusDevFn sample;
        uint8_t vendorLow, deviceHigh;
        unsigned given;
    } const cases[] = {
        {"tree-asus-p6t6.txt", 53, 0, 0x0000, 0x86, 0x34, 256},      // 4096-byte dumps
        {"tree-fujitsu-p8010.txt", 22, 0, 0x0000, 0x86, 0x2A, 256},
        {"bridge-ctl-vga16.txt", 2, 0, 0x00E0, 0x86, 0x9D, 256},     // lspci -vvvxxx
        {"tree-fsl-p2020.txt", 2, 4, 0x0400, 0x57, 0x00, 256},       // three domains
    };
    for (const Case& c : cases) {
        const fs::path path = SharedDumps() / c.file;
        if (!fs::exists(path)) {
            ADD_FAILURE() << "missing " << path;
            continue;
        }
        const MachineModel model = LoadOrFail(path);
        EXPECT_EQ(model.FunctionCount(), c.functions) << c.file;
        EXPECT_EQ(model.otherDomainFunctions, c.otherDomains) << c.file;
        const ConfigSpace* space = model.Find(c.sample);
        ASSERT_NE(space, nullptr) << c.file;
        EXPECT_EQ(space->bytes[0], c.vendorLow) << c.file;
        EXPECT_EQ(space->bytes[3], c.deviceHigh) << c.file;
        unsigned given = 0;
        for (unsigned offset = 0; offset < 256; ++offset) {
            given += space->IsGiven(offset);
        }
        EXPECT_EQ(given, c.given) << c.file;
    }
}

TEST(MachineDumpsTest, TestMachineFilesSayWhatTheirStatementsSay) {
    const MachineModel statements = LoadOrFail(TestMachines() / "statements.txt");
    EXPECT_EQ(statements.FunctionCount(), 6u);
    EXPECT_EQ(statements.LastBus(), 1);
    EXPECT_EQ(statements.routing.entries.size(), 2u);
    EXPECT_EQ(statements.routing.Needed(), 32);
    ASSERT_NE(statements.Find(0x003B), nullptr);
    EXPECT_TRUE(statements.Find(0x003B)->DwordFails(0x40));
    EXPECT_EQ(statements.Find(0x0039)->bytes[0x40], 0x07);  // after the comment

    const MachineModel domains = LoadOrFail(TestMachines() / "domains.txt");
    EXPECT_EQ(domains.FunctionCount(), 2u);
    EXPECT_EQ(domains.otherDomainFunctions, 3u);

    const MachineModel pc98 = LoadOrFail(TestMachines() / "pc98.txt");
    EXPECT_EQ(pc98.machine, MachineKind::Pc98);
    EXPECT_TRUE(pc98.dos.dbcs);
}

// The BB:DD.F addresses of domain 0000 that `lspci -n -F FILE` lists;
// false when lspci rejects the file.
bool LspciFunctions(const fs::path& file, std::set<std::string>& functions, std::string& output) {
    const std::string command = "lspci -n -F '" + file.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        output += line;
        const std::string text = line;
        const std::string address = text.substr(0, text.find(' '));
        if (address.size() == 7) {
            functions.insert(address);
        } else if (address.size() == 12 && address.compare(0, 5, "0000:") == 0) {
            functions.insert(address.substr(5));
        }
    }
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveLspci() {
    return std::system("command -v lspci >/dev/null 2>&1") == 0;
}

TEST(MachineDumpsTest, LspciListsTheSameFunctions) {
    if (!HaveLspci()) {
        GTEST_SKIP() << "lspci (pciutils) is not installed";
    }
    std::vector<fs::path> files = TextFiles(TestMachines());
    ASSERT_GE(files.size(), 5u);
    for (const fs::path& dump : TextFiles(SharedDumps())) {
        files.push_back(dump);
    }
    for (const fs::path& file : files) {
        std::set<std::string> listed;
        std::string output;
        ASSERT_TRUE(LspciFunctions(file, listed, output)) << file << "\n" << output;
        EXPECT_EQ(output.find("dump:"), std::string::npos) << file << "\n" << output;
        std::set<std::string> loaded;
        for (const BusDevFn address : LoadOrFail(file).Functions()) {
            loaded.insert(Address(address));
        }
        EXPECT_FALSE(loaded.empty()) << file;
        EXPECT_EQ(loaded, listed) << file;
    }
}

// The example machines and the machines of the end-to-end runs stay
// readable by lspci too. Some end-to-end files are snippets that load only
// after the board they are joined to (a `fail` names a function of it):
// lspci must still read them without complaint. The one file that shows
// the loader's leniency (blanks after the last byte, no final line end) is
// left out.
TEST(MachineDumpsTest, LspciReadsTheExampleAndEndToEndMachinesAlike) {
    if (!HaveLspci()) {
        GTEST_SKIP() << "lspci (pciutils) is not installed";
    }
    const fs::path tests = fs::path(__FILE__).parent_path().parent_path().parent_path();
    std::vector<fs::path> files = TextFiles(tests.parent_path() / "examples");
    for (const fs::path& machine : TextFiles(tests / "e2e" / "machines")) {
        if (machine.filename() != "forms-lenient.txt") {
            files.push_back(machine);
        }
    }
    ASSERT_GE(files.size(), 20u);
    for (const fs::path& file : files) {
        std::set<std::string> listed;
        std::string output;
        ASSERT_TRUE(LspciFunctions(file, listed, output)) << file << "\n" << output;
        EXPECT_EQ(output.find("dump:"), std::string::npos) << file << "\n" << output;
        MachineModel model;
        std::string error;
        if (!LoadMachineFile(file.string(), model, error)) {
            EXPECT_NE(error.find("fail at= names a function"), std::string::npos) << error;
            continue;
        }
        std::set<std::string> loaded;
        for (const BusDevFn address : model.Functions()) {
            loaded.insert(Address(address));
        }
        EXPECT_EQ(loaded, listed) << file;
    }
}

}  // namespace
