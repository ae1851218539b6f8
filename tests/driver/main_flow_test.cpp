// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The main flow: the BIOS report, the walk over buses, slots and functions,
// and the command-register actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/function_text.h"
#include "driver/main_flow.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "platform/seam/seam.h"

namespace {

const char kBanner[] = "PCI device list [ Busroll ] Version 1.48 Kestrix \r\n";
// Expected wherever the simulated machine has no ISA bridge.
const char kNoIsaBridge[] = "PCI-ISA bus bridge device not found.\r\n";
const char kStatusHeader[] =
    "Bus Dev Func Class      Vendor   IRQ INT B/M P/E I/O MEM MWI SER PED DPD SED CL\r\n";

// Words are stored low byte first: vendor 10ECh, device 8139h, Command 0045h, Status F910h. The
// cache line size at 0Ch is 8, and the header type at 0Eh is 00h, whose clear bit 7 marks a device
// with a single function.
const char kSingleFunctionRow[] = "ec 10 39 81 45 00 10 f9 10 00 00 02 08 00 00 00";
// The last four bytes begin with the interrupt line, 0Bh or 11, and the pin, 1 for INTA; the
// status line shows them as "11 [A]".
const char kNicInterruptRow[] = "00 00 00 00 00 00 00 00 00 00 00 00 0b 01 00 00";

// The first 13 characters (the device prefix) of every line after the header.
std::vector<std::string> ListedPrefixes(const std::string& output) {
    std::vector<std::string> prefixes;
    size_t start = output.find(kStatusHeader);
    if (start == std::string::npos) {
        return prefixes;
    }
    // sizeof counts the closing NUL, which is not in the output.
    start += sizeof kStatusHeader - 1;
    while (start < output.size()) {
        prefixes.push_back(output.substr(start, 13));
        // The search gives the place of the CR; two more characters lead to the next line.
        start = output.find("\r\n", start) + 2;
    }
    return prefixes;
}

// Each call builds a new machine, so registers changed by one run do not reach the next. `status`
// may be left out when only the output matters.
std::string RunOn(const std::string& machine, const std::vector<std::string>& words, int* status = nullptr) {
    SimulatedPc pc(MachineFromText(machine));
    pc.SetCommandWords(words);
    const int exitStatus = pc.Run();
    if (status) {
        *status = exitStatus;
    }
    return pc.Output();
}

// The minor version is printed without a leading zero: 3.00 gives "3.0" and 2.01 gives "2.1",
// while 2.10 stays "2.10". Mechanism #1 is reported whenever bit 0 is set, so 03h and FFh give it
// too; 02h alone gives #2, and that line has no blank before its CR LF. These machines have no
// devices, so the output ends with the table header.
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
        // Starts at a value that the test does not accept, so a status that was never set would
        // show.
        int status = -1;
        const std::string output = RunOn(std::string(c.bios) + "\n", {}, &status);
        EXPECT_EQ(status, 0) << c.bios;
        EXPECT_EQ(output, std::string(kBanner) + c.line + kNoIsaBridge + "\r\n" + kStatusHeader) << c.bios;
    }
}

// An absent BIOS, no mechanism, a wrong signature and a failing status all end in the same way,
// whatever option is given: the banner, one message and exit status 128, with no table header.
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
    // Slot 11h is 17 in the decimal output and lies past the 16 slots of mechanism #2, so it tells
    // the two scan widths apart. Bus 1 holds one device, which must vanish when the BIOS gives 0
    // as the last bus. Function 00:05.1 stays hidden as long as the header type of function 0 can
    // be read; when that read fails, function 0 is itself absent and only "[5]:[1]" is listed.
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

// The six Yes/No columns come from Command 0045h: bits 2, 6 and 0 are set (bus master, parity,
// I/O), bits 1, 4 and 8 are clear (memory, write and invalidate, SERR). The three marks after them
// come from the error bits of Status, and only they change with -c. The row therefore shows the
// registers as they are after the write.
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
    // Status error bits are cleared by writing ones to them, so every action that writes the
    // register back turns F910h into 0010h, -p included, although its bit 0040h was already set.
    // The Command half follows from 0045h: -n clears 0040h and gives 0005h, -s sets 0100h and
    // gives 0145h, -w sets 0010h and gives 0055h. With -e after -p, or with -r, nothing is
    // written.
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
        // Bit 31 enables the access, 2800h is device 5 shifted left by 11, and 04h is the
        // register: bus 0, function 0. The dword read next has Command in its low half and Status
        // in its high half.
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
        // Any write would show here: -w would set 0010h in Command, and ones written to Status
        // would clear its error bits. The failure set up above does not affect this direct port
        // read.
        EXPECT_EQ(InPortDword(0x0CFC), 0xF9100045u) << word;
    }
}

}  // namespace
