// The main flow: the BIOS report, the south-bridge search, the walk over
// buses, slots and functions, and the command-register actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/main_flow.h"
#include "driver/south_bridge.h"
#include "platform/host/machine_file.h"
#include "platform/host/simulated_pc.h"
#include "platform/seam.h"

namespace {

const char kBanner[] = "PCI device list [ Busroll ] Version 1.48 Kestrix \r\n";
const char kNoIsaBridge[] = "PCI-ISA bus bridge device not found.\r\n";
const char kStatusHeader[] =
    "Bus Dev Func Class      Vendor   IRQ INT B/M P/E I/O MEM MWI SER PED DPD SED CL\r\n";

// A 64-byte function: IDs, Command, Status, class, header type and the
// interrupt and cache-line bytes.
std::string Function(const char* address, const char* row0, const char* row3 = nullptr) {
    std::string text = std::string(address) + " device\n00: " + row0 + "\n";
    text += "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    text += "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    text += std::string("30: ") + (row3 ? row3 : "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") + "\n";
    return text;
}

const char kHostBridgeRow[] = "86 80 37 12 00 00 00 00 02 00 00 06 00 00 00 00";
const char kSingleFunctionRow[] = "ec 10 39 81 45 00 10 f9 10 00 00 02 08 00 00 00";
const char kNicInterruptRow[] = "00 00 00 00 00 00 00 00 00 00 00 00 0b 01 00 00";

// The first 13 characters (the device prefix) of every line after the header.
std::vector<std::string> ListedPrefixes(const std::string& output) {
    std::vector<std::string> prefixes;
    size_t start = output.find(kStatusHeader);
    if (start == std::string::npos) {
        return prefixes;
    }
    start += sizeof kStatusHeader - 1;
    while (start < output.size()) {
        prefixes.push_back(output.substr(start, 13));
        start = output.find("\r\n", start) + 2;
    }
    return prefixes;
}

std::string RunOn(const std::string& machine, const std::vector<std::string>& words, int* status = nullptr) {
    SimulatedPc pc(MachineFromText(machine));
    pc.SetCommandWords(words);
    const int exitStatus = pc.Run();
    if (status) {
        *status = exitStatus;
    }
    return pc.Output();
}

TEST(MainFlowTest, BiosReportLine) {
    struct Case {
        const char* bios;
        const char* line;
    } const cases[] = {
        {"bios version=2.10 mechanism=0x01 lastbus=0",
         "PCI BIOS Version 2.10,  Last bus number(BIOS)=0, Configuration mechanism #1 \r\n"},
        {"bios version=3.00 mechanism=0x03 lastbus=255",
         "PCI BIOS Version 3.0,  Last bus number(BIOS)=255, Configuration mechanism #1 \r\n"},
        {"bios version=2.01 mechanism=0x02 lastbus=9",
         "PCI BIOS Version 2.1,  Last bus number(BIOS)=9, Configuration mechanism #2\r\n"},
        {"bios version=10.99 mechanism=0xff lastbus=17",
         "PCI BIOS Version 10.99,  Last bus number(BIOS)=17, Configuration mechanism #1 \r\n"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string output = RunOn(std::string(c.bios) + "\n", {}, &status);
        EXPECT_EQ(status, 0) << c.bios;
        EXPECT_EQ(output, std::string(kBanner) + c.line + kNoIsaBridge + "\r\n" + kStatusHeader) << c.bios;
    }
}

TEST(MainFlowTest, UnusableBiosAbortsTheRun) {
    for (const char* bios : {"bios present=no", "bios mechanism=0x00", "bios signature=0x20494351",
                             "bios status=0x86"}) {
        for (const char* word : {"", "-r", "-p"}) {
            int status = -1;
            const std::string output = RunOn(std::string(bios) + "\n", {word}, &status);
            EXPECT_EQ(status, 128) << bios;
            EXPECT_EQ(output, std::string(kBanner) + "PCI BIOS not found.    Aborted.\r\n") << bios;
        }
    }
}

TEST(MainFlowTest, ScanCoversLastBusSlotsAndFunctionsOfMultiFunctionDevicesOnly) {
    const std::string devices = Function("00:00.0", kHostBridgeRow) +
                                Function("00:05.0", kSingleFunctionRow, kNicInterruptRow) +
                                Function("00:05.1", kSingleFunctionRow) +  // behind a single-function 0
                                Function("00:11.0", kHostBridgeRow) + Function("01:00.0", kHostBridgeRow);
    struct Case {
        std::string machine;
        std::vector<std::string> prefixes;
    } const cases[] = {
        {devices, {"[0]:[ 0]     ", "[0]:[ 5]     ", "[0]:[17]     ", "[1]:[ 0]     "}},
        // mechanism #2 only: 16 device slots a bus
        {"bios mechanism=0x02\n" + devices, {"[0]:[ 0]     ", "[0]:[ 5]     ", "[1]:[ 0]     "}},
        {"bios lastbus=0\n" + devices, {"[0]:[ 0]     ", "[0]:[ 5]     ", "[0]:[17]     "}},
        // a header read that fails part-way: the function is absent
        {devices + "fail at=00:05.0 offset=0x20\n", {"[0]:[ 0]     ", "[0]:[17]     ", "[1]:[ 0]     "}},
        // a failed Header Type read counts as multi-function: all eight are tried
        {devices + "fail at=00:05.0 offset=0x0c\n",
         {"[0]:[ 0]     ", "[0]:[ 5]:[1] ", "[0]:[17]     ", "[1]:[ 0]     "}},
        {"bios lastbus=3\n", {}},
    };
    for (const Case& c : cases) {
        int status = -1;
        EXPECT_EQ(ListedPrefixes(RunOn(c.machine, {}, &status)), c.prefixes) << c.machine;
        EXPECT_EQ(status, 0);
    }
}

TEST(MainFlowTest, StatusLineShowsTheRegistersAfterTheAction) {
    const std::string machine = Function("00:05.0", kSingleFunctionRow, kNicInterruptRow);
    const std::string prefix = "[0]:[ 5]     EtherNet   RealTEK   11 [A] Yes Yes Yes  No  No  No ";
    const std::string before = RunOn(machine, {});
    EXPECT_NE(before.find(prefix + " o   o   o   8\r\n"), std::string::npos) << before;
    const std::string cleared = RunOn(machine, {"-c"});
    EXPECT_NE(cleared.find(prefix + " -   -   -   8\r\n"), std::string::npos) << cleared;
}

// Command 0x0045 and Status 0xF910 (capability list and every error bit).
TEST(MainFlowTest, ActionsChangeCommandAndClearStatusErrors) {
    const std::string machine = Function("00:05.0", kSingleFunctionRow, kNicInterruptRow);
    struct Case {
        std::vector<std::string> words;
        uint32_t commandStatus;
    } const cases[] = {
        {{}, 0xF9100045},       {{"-e"}, 0xF9100045},     {{"-p", "-e"}, 0xF9100045},
        {{"-p"}, 0x00100045},   {{"-n"}, 0x00100005},     {{"-c"}, 0x00100045},
        {{"-s"}, 0x00100145},   {{"-w"}, 0x00100055},     {{"-r", "-p"}, 0xF9100045},
        {{"-b", "-w"}, 0x00100055}, {{"-v", "-n"}, 0x00100005},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(machine));
        pc.SetCommandWords(c.words);
        pc.Run();
        OutPortDword(0x0CF8, 0x80002804);
        EXPECT_EQ(InPortDword(0x0CFC), c.commandStatus) << (c.words.empty() ? "" : c.words[0]);
    }
}

// Mended: a failed read of Command and Status is no register content and is
// not written back.
TEST(MainFlowTest, ActionWritesNothingWhenItsReadFails) {
    const std::string machine = Function("00:05.0", kSingleFunctionRow) + "fail at=00:05.0 offset=0x04\n";
    for (const char* word : {"-p", "-c", "-w"}) {
        SimulatedPc pc(MachineFromText(machine));
        pc.SetCommandWords({word});
        pc.Run();
        OutPortDword(0x0CF8, 0x80002804);
        EXPECT_EQ(InPortDword(0x0CFC), 0xF9100045u) << word;
    }
}

TEST(SouthBridgeTest, SearchByMachineAndTheNecSecondFunction) {
    const char kIsa[] = "86 80 00 70 07 00 00 02 00 00 01 06 00 00 80 00";
    const char kNecIsa16[] = "33 10 16 00 07 00 00 02 00 00 01 06 00 00 80 00";
    const char kNecIsa02[] = "33 10 02 00 07 00 00 02 00 00 01 06 00 00 80 00";
    const char kNecIsa17[] = "33 10 17 00 07 00 00 02 00 00 01 06 00 00 80 00";
    const char kOtherBridge[] = "33 10 35 00 07 00 00 02 00 00 80 06 00 00 00 00";
    const std::string twoOtherBridges = Function("00:02.0", kOtherBridge) + Function("00:03.0", kOtherBridge);
    struct Case {
        std::string machine;
        BusDevFn bridge;
        const char* printed;
    } const cases[] = {
        {Function("00:01.0", kIsa), 0x0008, ""},
        {Function("00:00.0", kHostBridgeRow), kNoFunction, kNoIsaBridge},
        {"machine pc98\n" + Function("00:01.0", kIsa), kNoFunction, "PCI-C bus bridge device not found.\r\n"},
        {"machine pc98\n" + Function("00:06.0", kOtherBridge), 0x0030, ""},
        // NEC bridges hand over to the second 06h 80h 00h function, on any machine
        {Function("00:01.0", kNecIsa16) + twoOtherBridges, 0x0018, ""},
        {Function("00:01.0", kNecIsa02) + Function("00:02.0", kOtherBridge), kNoFunction, ""},
        {Function("00:01.0", kNecIsa17) + twoOtherBridges, 0x0008, ""},
        {"machine pc98\n" + Function("00:01.0", "33 10 16 00 07 00 00 02 00 00 80 06 00 00 00 00") +
             Function("00:04.0", kOtherBridge),
         0x0020, ""},
        // the ID read fails: the bridge found first stays
        {Function("00:01.0", kNecIsa16) + twoOtherBridges + "fail at=00:01.0 offset=0x00\n", 0x0008, ""},
    };
    for (const Case& c : cases) {
        SimulatedPc pc(MachineFromText(c.machine));
        FindSouthBridge();
        EXPECT_EQ(SouthBridge, c.bridge) << c.machine;
        EXPECT_EQ(pc.Output(), c.printed) << c.machine;
    }
}

}  // namespace
