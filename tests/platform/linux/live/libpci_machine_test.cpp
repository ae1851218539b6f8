// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine through libpci, read here with libpci's dump method from
// files written by the test (the same library calls as on sysfs): domain
// 0000 only, 64 bytes at once and the rest on demand, the BIOS area from a
// memory device that may be missing, and a machine without PCI at all.
#include "platform/linux/libpci_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pci/ecam_window.h"
#include "platform/linux/live_machine.h"
#include "platform/linux/pir_table.h"
#include "platform/sim/simulated_pc.h"
#include "run/run_state.h"

namespace {

namespace fs = std::filesystem;

// `lspci -xxx` rows 00h-30h as given, the rows above them all zero except
// `row60` (omitted: a 64-byte `lspci -x` dump).
std::string Dump(const char* header, const char* rows, const char* row60 = nullptr) {
    std::string text = std::string(header) + "\n" + rows;
    if (row60 != nullptr) {
        for (unsigned row = 0x40; row < 0x100; row += 0x10) {
            char offset[8];
            std::snprintf(offset, sizeof offset, "%02x:", row);
            text += offset;
            text += row == 0x60 ? row60 : " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
            text += "\n";
        }
    }
    return text + "\n";
}

// A 440FX-like PC: the network card first (libpci keeps the dump's order),
// the host bridge with 64 bytes, the PIIX3 with 256 (PIRQ A-D routed to
// IRQ 11, 11, 10 and not at all), and two functions of other domains.
const std::string kMachine =
    Dump("00:03.0 Ethernet controller",
         "00: ec 10 39 81 07 00 90 02 10 00 00 02 00 00 00 00\n"
         "10: 01 c0 00 00 00 00 00 f0 00 00 00 00 00 00 00 00\n"
         "20: 00 00 00 00 00 00 00 00 00 00 00 00 ec 10 39 81\n"
         "30: 00 00 00 00 50 00 00 00 00 00 00 00 0b 01 20 40\n",
         " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") +
    Dump("00:00.0 Host bridge",
         "00: 86 80 37 12 06 01 00 00 02 00 00 06 00 00 00 00\n"
         "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
         "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
         "30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n") +
    Dump("00:01.0 ISA bridge",
         "00: 86 80 00 70 07 00 00 02 00 00 01 06 00 00 80 00\n"
         "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
         "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
         "30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
         " 0b 0b 0a 80 00 00 00 00 00 00 00 00 00 00 00 00") +
    Dump("0001:05:00.0 Ethernet controller in another segment",
         "00: ec 10 39 81 07 00 90 02 10 00 00 02 00 00 00 00\n") +
    Dump("0002:00:00.0 Host bridge of a third segment",
         "00: 86 80 37 12 06 01 00 00 02 00 00 06 00 00 00 00\n");

constexpr const char kBanner[] = "PCI device list [ Busroll ] Version 1.48 Kestrix \r\n";
constexpr const char kBiosLine[] =
    "PCI BIOS Version 2.10,  Last bus number(BIOS)=0, Configuration mechanism #1 \r\n";
constexpr const char kRoutingStart[] =
    "\r\n[ IRQ routing by PCI-C(ISA) bridge ]\r\n"
    "PIRQ#0 ==> IRQ 11 \r\nPIRQ#1 ==> IRQ 11 \r\nPIRQ#2 ==> IRQ 10 \r\nPIRQ#3 ==> ***\r\n"
    "\r\nBus :Device   Class    IRQ   INT#A    INT#B    INT#C    INT#D    SLOT\r\n";
// The table-not-usable text in Shift-JIS.
constexpr const char kNoTable[] =
    "\x82\xb1\x82\xcc\x83}\x83V\x83\x93\x82\xc5\x82\xcd PCI BIOS 2.1\x82\xc9\x82\xe6\x82\xe9"
    "\x8a\x84\x82\xe8\x8d\x9e\x82\xdd\x83\x8b\x81[\x83" "e\x83" "B\x83\x93\x83O\x83" "e\x81["
    "\x83u\x83\x8b\x82\xcd\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\r\n";

class LibpciMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("busroll-libpci-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // The firmware's MCFG of these machines, never the system's own.
        mcfgPath_ = (dir_ / "MCFG").string();
        sources_.mcfgTable = mcfgPath_.c_str();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // The live machine read from the dump `text`, F0000h-FFFFFh from
    // `memory` (a path that may not exist).
    void Load(const std::string& text, const std::string& memory = "/nonexistent/mem",
              bool root = false) {
        sources_.pci = {"dump", {{"dump.name", Write("dump.txt", text)}}};
        memory_ = memory;
        sources_.memoryDevice = memory_.c_str();
        LibpciRules rules;
        rules.root = root;
        LoadLiveMachine(pci_, sources_, rules, model_);
    }

    // The program's output on the loaded machine; its standard-error lines
    // go to `err`.
    std::string Run(const std::vector<std::string>& words, int& status, std::string& err) {
        SimulatedPc pc(std::move(model_));
        pc.SetCommandWords(words);
        testing::internal::CaptureStderr();
        status = pc.Run();
        err = testing::internal::GetCapturedStderr();
        return pc.Output();
    }

    fs::path dir_;
    std::string mcfgPath_;
    std::string memory_;
    LiveSources sources_;
    LibpciMachine pci_;
    MachineModel model_;
};

TEST_F(LibpciMachineTest, DomainZeroInOrderWithTheFirst64BytesRead) {
    Load(kMachine);
    EXPECT_EQ(model_.Functions(), (std::vector<BusDevFn>{0x0000, 0x0008, 0x0018}));
    EXPECT_EQ(model_.otherDomainFunctions, 2u);
    EXPECT_EQ(model_.LastBus(), 0) << "bus 05 of segment 0001 is not in reach";
    for (const BusDevFn address : model_.Functions()) {
        const ConfigSpace& space = *model_.Find(address);
        EXPECT_TRUE(space.IsGiven(0x00) && space.IsGiven(0x3F)) << address;
        EXPECT_FALSE(space.IsGiven(0x40)) << address << ": the rest waits until it is asked for";
        EXPECT_TRUE(space.restPending) << address;
    }
    EXPECT_EQ(model_.Find(0x0018)->Value(0x3C, 2), 0x010Bu);
}

TEST_F(LibpciMachineTest, RestComesOnDemandWhereTheDumpHasIt) {
    Load(kMachine);
    EXPECT_EQ(model_.FindForRead(0x0008, 0x60, 4)->Value(0x60, 4), 0x800A0B0Bu);
    EXPECT_TRUE(model_.Find(0x0008)->IsGiven(0xFF));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(model_.FindForRead(0x0000, 0x40, 1)->IsGiven(0x40)) << "a 64-byte function";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("needs root"), std::string::npos);
}

TEST_F(LibpciMachineTest, WithoutTheMemoryDeviceTheRoutingTableCannotBeHad) {
    Load(kMachine);
    EXPECT_FALSE(model_.routing.supported);
    int status = -1;
    std::string err;
    const std::string out = Run({"-r"}, status, err);
    EXPECT_EQ(out, std::string(kBanner) + kBiosLine + kRoutingStart + kNoTable);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "") << "root or not, the south bridge's registers could be read";
}

TEST_F(LibpciMachineTest, PirTableOfTheMemoryDeviceIsServed) {
    // Physical memory up to FFFFFh with a table at FE000h: one entry, the
    // network card (device 3) in slot 1 on links 60h-63h.
    std::string memory(0x100000, '\0');
    const char kTable[] = {
        '$', 'P', 'I', 'R', 0x00, 0x01, 0x30, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, static_cast<char>(0xc1), 0x00, 0x18, 0x60, static_cast<char>(0xf8),
        static_cast<char>(0xde), 0x61, static_cast<char>(0xf8), static_cast<char>(0xde), 0x62,
        static_cast<char>(0xf8), static_cast<char>(0xde), 0x63, static_cast<char>(0xf8),
        static_cast<char>(0xde), 0x01, 0x00,
    };
    memory.replace(0xFE000, sizeof kTable, kTable, sizeof kTable);
    Load(kMachine, Write("mem", memory));
    ASSERT_TRUE(model_.routing.supported);
    int status = -1;
    std::string err;
    const std::string out = Run({"-r"}, status, err);
    EXPECT_EQ(out, std::string(kBanner) + kBiosLine + kRoutingStart +
                       "[ 0]:[ 3]   EtherNet    11   PIRQ#0   PIRQ#1   PIRQ#2   PIRQ#3   "
                       "PCI SLOT#1\r\n");
    EXPECT_EQ(status, 0);
}

TEST_F(LibpciMachineTest, NotRootTheRouteRegistersFailAsBiosReadsWithOneNote) {
    // The same PC as a user who is not root reads it: 64 bytes of each.
    Load(Dump("00:01.0 ISA bridge",
              "00: 86 80 00 70 07 00 00 02 00 00 01 06 00 00 80 00\n"
              "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
              "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
              "30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"));
    int status = -1;
    std::string err;
    const std::string out = Run({"-r"}, status, err);
    EXPECT_NE(out.find("PIRQ#0 ==> IRQ -1 \r\nPIRQ#1 ==> IRQ -1 \r\nPIRQ#2 ==> IRQ -1 \r\n"
                       "PIRQ#3 ==> IRQ -1 \r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(err, "busroll: reading the PIRQ route registers needs root (Linux gives other "
                   "users the first 64 bytes of configuration space)\n");
}

TEST_F(LibpciMachineTest, NotRootActionsWriteNothingAndListTheRegistersAsTheyAre) {
    Load(kMachine);
    int status = -1;
    std::string err;
    const std::string plain = Run({}, status, err);
    for (const char* action : {"-p", "-n", "-c", "-s", "-w"}) {
        LibpciMachine pci;
        MachineModel model;
        LibpciRules rules;
        LoadLiveMachine(pci, sources_, rules, model);
        model_ = std::move(model);
        EXPECT_EQ(Run({action}, status, err), plain) << action;
        EXPECT_EQ(status, 0) << action << ": the program's own status; busroll adds its own";
        EXPECT_EQ(err, "") << action << ": busroll says it once, at the end of the run";
        const ConfigWriteTally& writes = pci.Writes();
        EXPECT_EQ(writes.tried, 3u) << action << ": one write for each function of domain 0000";
        EXPECT_EQ(writes.failed, 3u) << action;
        EXPECT_TRUE(writes.refused) << action;
    }
    EXPECT_EQ(pci_.Writes().tried, 0u) << "no action, no write";
}

TEST_F(LibpciMachineTest, NoPciAtAllEndsAsWithoutAPciBios) {
    const std::string ending = std::string(kBanner) + "PCI BIOS not found.    Aborted.\r\n";
    Load("");
    EXPECT_EQ(model_.FunctionCount(), 0u);
    int status = -1;
    std::string err;
    EXPECT_EQ(Run({"-v"}, status, err), ending);
    EXPECT_EQ(status, 128);
}

TEST_F(LibpciMachineTest, LibpciThatCannotStartMeansNoPci) {
    sources_.pci = {"dump", {{"dump.name", (dir_ / "missing.txt").string()}}};
    testing::internal::CaptureStderr();
    LoadLiveMachine(pci_, sources_, LibpciRules{}, model_);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("busroll: libpci: ", 0), 0u) << err;
    EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
    EXPECT_FALSE(model_.bios.present);
    EXPECT_EQ(model_.FunctionCount(), 0u);

    LibpciMachine other;
    MachineModel model;
    std::string error;
    EXPECT_FALSE(other.Load({"no-such-method", {}}, LibpciRules{}, model, error));
    EXPECT_EQ(error, "no libpci access method no-such-method");
}

// The whole line when libpci cannot start: libpci's own message intact
// ("dump: Cannot open FILE: REASON"), then what it means for the run.
TEST_F(LibpciMachineTest, LibpciThatCannotStartGivesItsMessageWhole) {
    const std::string missing = (dir_ / "missing.txt").string();
    sources_.pci = {"dump", {{"dump.name", missing}}};
    testing::internal::CaptureStderr();
    LoadLiveMachine(pci_, sources_, LibpciRules{}, model_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "busroll: libpci: dump: Cannot open " + missing +
                  ": No such file or directory (no PCI function can be read)\n");
}

// A libpci error after the start ends the run with libpci's message whole
// but for the period at its end ("Writing to dump files is not supported."
// for a root write to a dump), and exit status 2.
TEST_F(LibpciMachineTest, LibpciErrorDuringTheRunEndsItWithTheMessage) {
    Load(kMachine, "/nonexistent/mem", /*root=*/true);
    EXPECT_EXIT(
        {
            SimulatedPc pc(std::move(model_));
            pc.SetCommandWords({"-p"});
            pc.Run();
        },
        testing::ExitedWithCode(2), "^busroll: libpci: Writing to dump files is not supported\n$");
}

// libpci's sysfs method on a tree of the test's own: directories whose
// names hold a bus, device or function number out of range, or are not as
// Linux names a function, are left out with one note each, never read as
// another function (libpci alone reads 0000:100:00.0 as 00:00.0).
TEST_F(LibpciMachineTest, SysfsNamesOutOfRangeAreLeftOutWithOneNoteEach) {
    const fs::path devices = dir_ / "sysfs" / "devices";
    const auto function = [&](const std::string& name, uint8_t deviceIdLow) {
        fs::create_directories(devices / name);
        std::string config(64, '\0');
        config[0] = '\x86';
        config[1] = '\x80';
        config[2] = static_cast<char>(deviceIdLow);
        config[3] = '\x12';
        std::ofstream(devices / name / "config", std::ios::binary) << config;
    };
    function("0000:00:00.0", 0x37);
    function("0000:00:02.0", 0x38);
    function("0000:00:20.0", 0x40);
    function("0000:00:00.8", 0x41);
    function("0000:00:1f.9", 0x42);
    function("0000:100:00.0", 0x43);
    function("0000:00:1F.0", 0x44);
    function("0001:00:00.0", 0x45);
    fs::create_directories(devices / "foo\x1b[m");
    sources_.pci = {"linux-sysfs", {{"sysfs.path", (dir_ / "sysfs").string()}}};
    testing::internal::CaptureStderr();
    LoadLiveMachine(pci_, sources_, LibpciRules{}, model_);
    std::istringstream lines(testing::internal::GetCapturedStderr());
    std::set<std::string> notes;
    for (std::string line; std::getline(lines, line);) {
        notes.insert(line);
    }
    EXPECT_EQ(notes, (std::set<std::string>{
                         "busroll: sysfs: 0000:00:20.0 left out: device 20 out of range (00-1f)",
                         "busroll: sysfs: 0000:00:00.8 left out: function 8 out of range (0-7)",
                         "busroll: sysfs: 0000:00:1f.9 left out: function 9 out of range (0-7)",
                         "busroll: sysfs: 0000:100:00.0 left out: bus 100 out of range (00-ff)",
                         "busroll: sysfs: 0000:00:1F.0 left out: not as Linux names a function "
                         "(0000:00:1f.0)",
                         "busroll: sysfs: foo\\x1b[m left out: not the address of a PCI function "
                         "(DDDD:BB:DD.F)",
                     }));
    EXPECT_EQ(model_.Functions(), (std::vector<BusDevFn>{0x0000, 0x0010}));
    EXPECT_EQ(model_.Find(0x0000)->Value(0, 4), 0x12378086u) << "00:00.0 read from its own file";
    EXPECT_EQ(model_.Find(0x0010)->Value(0, 4), 0x12388086u);
    EXPECT_EQ(model_.otherDomainFunctions, 1u);
    EXPECT_EQ(model_.LastBus(), 0);
}

// A function that the access method gives twice is refused, as a machine
// file that gives one twice: no function is read.
TEST_F(LibpciMachineTest, AFunctionGivenTwiceIsRefused) {
    const std::string host = Dump("00:00.0 Host bridge",
                                  "00: 86 80 37 12 06 01 00 00 02 00 00 06 00 00 00 00\n");
    testing::internal::CaptureStderr();
    Load(host + Dump("00:01.0 ISA bridge",
                     "00: 86 80 00 70 07 00 00 02 00 00 01 06 00 00 80 00\n") + host);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "busroll: libpci: function 00:00.0 given twice (no PCI function can be read)\n");
    EXPECT_EQ(model_.FunctionCount(), 0u);
    EXPECT_FALSE(model_.bios.present);
}

// An MCFG with one allocation for segment group 0 (its checksum set), as
// the system gives it in /sys/firmware/acpi/tables/MCFG.
std::string Mcfg(uint32_t base, uint8_t start, uint8_t end) {
    std::string table(60, '\0');
    table.replace(0, 4, "MCFG");
    table[4] = 60;
    table[8] = 1;
    for (unsigned i = 0; i < 4; ++i) {
        table[44 + i] = static_cast<char>(base >> (8 * i));
    }
    table[54] = static_cast<char>(start);
    table[55] = static_cast<char>(end);
    uint8_t sum = 0;
    for (char byte : table) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(byte));
    }
    table[9] = static_cast<char>(-sum);
    return table;
}

// `size` bytes of configuration space: the IDs, and from 100h on an AER
// header at 100h and a marker in the last dword.
std::string ConfigSpaceBytes(size_t size, uint8_t deviceIdLow) {
    std::string space(size, '\0');
    space.replace(0, 4, std::string{'\x86', '\x80', static_cast<char>(deviceIdLow), '\x12'});
    if (size == 0x1000) {
        space.replace(0x100, 4, std::string{'\x01', '\x00', '\x01', '\x14'});
        space.replace(0xFFC, 4, std::string{'\x5a', '\xa5', '\x0f', '\xf0'});
    }
    return space;
}

// `size` bytes as lspci -xxxx prints them.
std::string DumpRows(const std::string& space) {
    std::string text;
    for (size_t row = 0; row < space.size(); row += 16) {
        char offset[8];
        std::snprintf(offset, sizeof offset, row < 0x100 ? "%02zx:" : "%03zx:", row);
        text += offset;
        for (size_t i = row; i < row + 16; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02x", static_cast<uint8_t>(space[i]));
            text += byte;
        }
        text += "\n";
    }
    return text;
}

// The program's route to the ECAM window on the machine that `pc` runs,
// and the dword at `offset` of a function's page read through it.
EcamStatus OpenWindow(BusDevFn first, uint32_t firstDword) {
    ResetRunState();
    FindEcamWindow();
    CheckFirstDword(first, firstDword);
    return ecamWindow.status;
}

uint32_t PageDword(BusDevFn function, uint16_t offset) {
    return CopyFunctionPage(function, 0x1000) ? BlockDword(offset) : 0xDEADBEEF;
}

// The system's MCFG and the bytes at 100h-FFFh are read only when the
// program's route asks for them: the loader reads neither (the MCFG is
// written after it), and the window then reads each function's space as
// its dump gives it, in the PC that the model has moved into.
TEST_F(LibpciMachineTest, TheMcfgAndTheExtendedSpaceAreReadWhenTheRouteAsks) {
    const std::string full = ConfigSpaceBytes(0x1000, 0x37);
    Load("00:00.0 Host bridge\n" + DumpRows(full) + "\n" +
             "00:1c.0 PCI bridge\n" + DumpRows(ConfigSpaceBytes(0x100, 0x38)) + "\n" +
             "00:1f.0 ISA bridge\n" + DumpRows(ConfigSpaceBytes(0x40, 0x39)) + "\n",
         "/nonexistent/mem", /*root=*/true);
    EXPECT_TRUE(model_.ownMcfgTable.empty());
    ASSERT_TRUE(model_.mcfg.has_value());
    EXPECT_FALSE(model_.mcfg->present) << "no MCFG is known before the route asks";
    EXPECT_FALSE(model_.GivesExtendedBytes());
    Write("MCFG", Mcfg(0xE0000000, 0, 63));

    SimulatedPc pc(std::move(model_));
    testing::internal::CaptureStderr();
    ASSERT_EQ(OpenWindow(0x0000, 0x12378086), EcamStatus::Open);
    EXPECT_EQ(ecamWindow.base, 0xE0000000u);
    EXPECT_EQ(PageDword(0x0000, 0x100), 0x14010001u);
    EXPECT_EQ(PageDword(0x0000, 0xFFC), 0xF00FA55Au);
    EXPECT_EQ(PageDword(0x00E0, 0x000), 0x12388086u);
    EXPECT_EQ(PageDword(0x00E0, 0x100), 0x00000000u) << "a 256-byte space: none at 100h";
    EXPECT_EQ(PageDword(0x00F8, 0x040), 0xFFFFFFFFu) << "a 64-byte space: FFh above 3Fh";
    EXPECT_EQ(PageDword(0x00F8, 0x100), 0x00000000u);
    EXPECT_EQ(PageDword(0x00E0, 0x100), 0x00000000u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "busroll: 00:1c.0: Linux gives no bytes at 100h-FFFh of its configuration space\n"
              "busroll: 00:1f.0: Linux gives no bytes at 100h-FFFh of its configuration space\n")
        << "one line for each function, once";
}

// The same through libpci's sysfs method on config files of the test's own:
// 4096, 256 and 64 bytes, one of 4096 that shrinks to 256 after the loader
// read it (a function that goes away) and one that fails every read by then.
TEST_F(LibpciMachineTest, SysfsConfigFilesOfEachSizeAndOnesThatShrinkOrFail) {
    const fs::path devices = dir_ / "sysfs" / "devices";
    const auto function = [&](const std::string& name, const std::string& bytes) {
        fs::create_directories(devices / name);
        std::ofstream(devices / name / "config", std::ios::binary) << bytes;
        return devices / name / "config";
    };
    function("0000:00:00.0", ConfigSpaceBytes(0x1000, 0x40));
    function("0000:00:01.0", ConfigSpaceBytes(0x100, 0x41));
    function("0000:00:02.0", ConfigSpaceBytes(0x40, 0x42));
    const fs::path shrinking = function("0000:00:03.0", ConfigSpaceBytes(0x1000, 0x43));
    const fs::path failing = function("0000:00:04.0", ConfigSpaceBytes(0x1000, 0x44));
    Write("MCFG", Mcfg(0xB0000000, 0, 0));
    sources_.pci = {"linux-sysfs", {{"sysfs.path", (dir_ / "sysfs").string()}}};
    LibpciRules rules;
    rules.root = true;
    LoadLiveMachine(pci_, sources_, rules, model_);
    ASSERT_EQ(model_.FunctionCount(), 5u);
    fs::resize_file(shrinking, 0x100);
    fs::remove(failing);
    fs::create_symlink("/proc/self/mem", failing);  // every read at these offsets fails (EIO)

    SimulatedPc pc(std::move(model_));
    testing::internal::CaptureStderr();
    ASSERT_EQ(OpenWindow(0x0000, 0x12408086), EcamStatus::Open);
    const struct Case {
        BusDevFn function;
        uint32_t at100, atFfc;
        bool noted;
    } cases[] = {
        {0x0000, 0x14010001, 0xF00FA55A, false},
        {0x0008, 0, 0, true},
        {0x0010, 0, 0, true},
        {0x0018, 0, 0, true},
        {0x0020, 0, 0, true},
    };
    std::string notes;
    for (const Case& c : cases) {
        EXPECT_EQ(PageDword(c.function, 0x100), c.at100) << c.function;
        EXPECT_EQ(PageDword(c.function, 0xFFC), c.atFfc) << c.function;
        if (c.noted) {
            char line[96];
            std::snprintf(line, sizeof line, "busroll: 00:%02x.0: Linux gives no bytes at "
                          "100h-FFFh of its configuration space\n", c.function >> 3);
            notes += line;
        }
    }
    EXPECT_EQ(PageDword(0x0018, 0x000), 0x12438086u) << "its header as the loader read it";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), notes);
}

TEST_F(LibpciMachineTest, DosAnswersByTheLocale) {
    sources_.lang = "ja_JP.UTF-8";
    Load(kMachine);
    EXPECT_TRUE(model_.dos.dbcs);
    EXPECT_EQ(model_.dos.majorVersion, 7);
    EXPECT_EQ(model_.dos.minorVersion, 10);
    int status = -1;
    std::string err;
    EXPECT_EQ(Run({"-?"}, status, err).rfind(kBanner, 0), 0u) << "a PC/AT keeps the plain tag";
}

}  // namespace
