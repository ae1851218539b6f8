// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The IRQ routing report on a simulated PC: the PIRQ route registers of
// the south bridge at 00:07.0, then the BIOS's routing table.
#include "report/routing_report.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "driver/south_bridge.h"
#include "driver/start_up.h"
#include "names/class_names.h"
#include "pci/routing_table.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "run/run_state.h"

namespace {

// Runs the IRQ routing report against simulated machines and compares its complete text and its
// status. Machines and expected texts are both put together from shared fragments: RunReport turns
// a machine text into a simulated PC, sets the BIOS version and the south bridge in the run state,
// calls PrintRoutingReport and hands back what was printed. The expected output follows the
// report's order: title, PIRQ lines, table header, table lines and, where the table can't be used,
// the Shift-JIS message. LinkNamesTest needs no machine and looks only at the column texts.
const std::string kTitle = "[ IRQ routing by PCI-C(ISA) bridge ]\r\n";
// The leading line break belongs to this header, so a report that stops after the PIRQ lines ends
// without a blank line.
const std::string kTableHeader =
    "\r\nBus :Device   Class    IRQ   INT#A    INT#B    INT#C    INT#D    SLOT\r\n";

// A south bridge whose PIRQ registers hold 0Bh, 80h, 8Bh and 05h.
const std::string kSouthBridge =
    "00:07.0 ISA bridge\n"
    "00: 86 80 00 70 07 00 00 02 00 00 01 06 00 00 80 00\n"
    "60: 0b 80 8b 05\n";
// Only the exact value 80h becomes ***. 8Bh also has bit 7 set but prints as the whole byte, 139,
// not as 11. The lines with a number carry a space before the line break, the *** line does not.
const std::string kPirqLines =
    "PIRQ#0 ==> IRQ 11 \r\n"
    "PIRQ#1 ==> ***\r\n"
    "PIRQ#2 ==> IRQ 139 \r\n"
    "PIRQ#3 ==> IRQ 5 \r\n";

// Functions named by the table: class word at 0Ah, interrupt line at 3Ch.
const std::string kTableDevices =
    "00:0d.0 Ethernet controller\n"
    "08: 00 00 00 02\n"
    "3c: 0b 01\n"
    "00:09.0 VGA compatible controller\n"
    "08: 00 00 00 03\n"
    "3c: ff 01\n"
    "00:0a.0 USB controller\n"
    "08: 00 00 03 0c\n"
    "3c: 00 00\n"
    "00:0b.0 Multimedia audio controller\n"
    "08: 00 00 01 04\n"
    "3c: 05 01\n"
    "00:0c.0 SCSI storage controller\n"
    "08: 00 00 00 01\n"
    "3c: 80 01\n"
    "02:1f.0 Ethernet controller\n"
    "08: 00 00 00 02\n"
    "3c: 0e 01\n"
    "0a:01.0 Ethernet controller\n"
    "08: 00 00 00 02\n"
    "3c: 0a 01\n";

// The table-not-usable text as Shift-JIS, converted here from its Japanese text.
std::string TableNotUsable() {
    // The cast lets the code build whether u8 literals are made of char or, as from C++20, of
    // char8_t.
    const char* japanese = reinterpret_cast<const char*>(
        u8"このマシンでは PCI BIOS 2.1による割り込みルーティングテーブルは取得できません.\r\n");
    // iconv_open takes the target encoding first, then the source.
    iconv_t converter = iconv_open("SHIFT_JIS", "UTF-8");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    char out[256];
    // iconv wants a pointer to non-const char for its input but does not write through it, so
    // casting away const on the literal does no harm.
    char* in = const_cast<char*>(japanese);
    // strlen leaves out the terminating null, so none is converted into the result.
    size_t inLeft = strlen(japanese);
    char* next = out;
    size_t outLeft = sizeof out;
    // iconv moves next past the last byte written and lowers outLeft. Its result is (size_t)-1 on
    // failure and otherwise a count of irreversible conversions, so the test is against -1 and not
    // against 0.
    EXPECT_NE(iconv(converter, &in, &inLeft, &next, &outLeft), static_cast<size_t>(-1));
    iconv_close(converter);
    // The length comes from next, since the buffer holds no terminating null.
    return std::string(out, next);
}

// The result of one run, with the output copied out because the simulated PC ends with RunReport.
struct Report {
    uint16_t status;
    std::string output;
};

// Runs one report on a fresh PC. The default bridge 0038h is bus 0, device 7 (38h >> 3), function
// 0, which is where kSouthBridge puts its device. The bridge is handed over directly and no bus
// scan runs, so a caller can also pass kNoFunction.
Report RunReport(const std::string& machine, uint16_t majorVersion = 0x02,
                 BusDevFn bridge = 0x0038) {
    SimulatedPc pc(MachineFromText(machine));
    // The reset comes before the two assignments, so that it cannot undo them and nothing from an
    // earlier run carries over.
    ResetRunState();
    biosInfo = BiosInfo{majorVersion, 0x10, 1, 0};
    southBridge = bridge;
    const uint16_t status = PrintRoutingReport();
    return {status, pc.Output()};
}

TEST(RoutingReportTest, PirqRegistersThenOneLinePerEntry) {
    // In each entry the first byte is the bus and the second holds the device in its upper five
    // bits: 68h >> 3 is 13, F8h >> 3 is 31. Each INT# pin then takes three bytes, of which the
    // first is the link. The byte before the last is the slot: 0 prints Onboard, other values
    // print in decimal, so 0Ch gives PCI SLOT#12.
    const Report report = RunReport(
        kSouthBridge + kTableDevices +
        "routing entry=00,68,60,f8,de,61,f8,de,62,f8,de,63,f8,de,01,00\n"   // 00:0d, slot 1
        "routing entry=00,48,60,f8,de,00,00,00,00,00,00,00,00,00,00,00\n"   // 00:09, onboard
        "routing entry=00,50,63,f8,de,00,00,00,01,f8,de,62,f8,de,03,00\n"   // 00:0a
        "routing entry=00,58,61,f8,de,62,f8,de,63,f8,de,60,f8,de,0c,00\n"   // 00:0b
        "routing entry=00,60,60,f8,de,61,f8,de,62,f8,de,63,f8,de,ff,00\n"   // 00:0c
        "routing entry=02,f8,62,f8,de,63,f8,de,60,f8,de,61,f8,de,00,00\n"); // 02:1f
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.output,
              kTitle + kPirqLines + kTableHeader +
                  "[ 0]:[13]   " "EtherNet  " "  " "11" "   " "PIRQ#0" "   " "PIRQ#1" "   "
                  "PIRQ#2" "   " "PIRQ#3" "   " "PCI SLOT#1\r\n"
                  "[ 0]:[ 9]   " "VGA-VIDEO " "  " "**" "   " "PIRQ#0" "   " " ---  " "   "
                  " ---  " "   " " ---  " "   " "Onboard\r\n"
                  "[ 0]:[10]   " "USB       " "  " "--" "   " "PIRQ#3" "   " " ---  " "   "
                  "PIRQ#0" "   " "PIRQ#2" "   " "PCI SLOT#3\r\n"
                  "[ 0]:[11]   " "MM-AUDIO  " "  " " 5" "   " "PIRQ#1" "   " "PIRQ#2" "   "
                  "PIRQ#3" "   " "PIRQ#0" "   " "PCI SLOT#12\r\n"
                  "[ 0]:[12]   " "SCSI H/A  " "  " "128" "   " "PIRQ#0" "   " "PIRQ#1" "   "
                  "PIRQ#2" "   " "PIRQ#3" "   " "PCI SLOT#255\r\n"
                  "[ 2]:[31]   " "EtherNet  " "  " "14" "   " "PIRQ#2" "   " "PIRQ#3" "   "
                  "PIRQ#0" "   " "PIRQ#1" "   " "Onboard\r\n");
}

TEST(RoutingReportTest, NoSouthBridgeEndsWithStatus128) {
    // The machine still contains the bridge. The report goes by the southBridge variable, and with
    // kNoFunction there it ends after one message, without PIRQ lines or table.
    const Report report = RunReport(kSouthBridge, 0x02, kNoFunction);
    EXPECT_EQ(report.status, 128);
    EXPECT_EQ(report.output,
              kTitle + "Can't display IRQ routing because no south-bridges are found. \r\n");
}

TEST(RoutingReportTest, PirqValuesAndFailedReads) {
    struct Case {
        const char* bytes;  // the data line at 60h
        const char* lines;
    } const cases[] = {
        {"60: 80 80 80 80\n",
         "PIRQ#0 ==> ***\r\nPIRQ#1 ==> ***\r\nPIRQ#2 ==> ***\r\nPIRQ#3 ==> ***\r\n"},
        {"60: 00 ff 81 0f\n",
         "PIRQ#0 ==> IRQ 0 \r\nPIRQ#1 ==> IRQ 255 \r\nPIRQ#2 ==> IRQ 129 \r\nPIRQ#3 ==> IRQ 15 \r\n"},
        // not given in the dump: every read fails and shows as -1
        {"",
         "PIRQ#0 ==> IRQ -1 \r\nPIRQ#1 ==> IRQ -1 \r\nPIRQ#2 ==> IRQ -1 \r\nPIRQ#3 ==> IRQ -1 \r\n"},
    };
    // Major version 3 keeps the routing table out of the output although the machine has an entry,
    // so the expected text can end with the PIRQ lines. Failed reads leave the status at 0, and
    // their -1 stays distinct from a register that really holds FFh, shown as 255.
    for (const Case& c : cases) {
        const Report report = RunReport(
            std::string("00:07.0 ISA bridge\n00: 86 80 00 70 07 00 00 02 00 00 01 06 00 00 80 00\n") +
                c.bytes + "routing entry=00,68,60,f8,de,61,f8,de,62,f8,de,63,f8,de,01,00\n",
            0x03);
        EXPECT_EQ(report.output, kTitle + c.lines) << c.bytes;
        EXPECT_EQ(report.status, 0);
    }
}

// Covers each way the table part ends. With a version above 2 even the header is missing; an empty
// table prints the header alone; a failed call or an unacceptable entry adds the message.
TEST(RoutingReportTest, StopsOfTheTable) {
    // Put after a bad entry in several cases, this good entry must not show up: the report stops
    // at the bad one instead of skipping it.
    const std::string entry13 = "routing entry=00,68,60,f8,de,61,f8,de,62,f8,de,63,f8,de,01,00\n";
    const std::string line13 =
        "[ 0]:[13]   EtherNet    11   PIRQ#0   PIRQ#1   PIRQ#2   PIRQ#3   PCI SLOT#1\r\n";
    // Bus 0Ah is the highest bus accepted here, and 08h >> 3 gives device 1. The IRQ 10 comes from
    // the device 0a:01.0 in kTableDevices.
    const std::string line10 =
        "[10]:[ 1]   EtherNet    10   PIRQ#0   PIRQ#1   PIRQ#2   PIRQ#3   Onboard\r\n";
    const std::string notUsable = TableNotUsable();
    struct Case {
        const char* what;
        std::string routing;
        // For the entry 03,07 the device is 07h >> 3 = 0, with function bits set, so the check has
        // to look at the device number and not at the whole byte.
        uint16_t majorVersion;
        std::string afterPirq;
    } const cases[] = {
        {"a level 3 BIOS is not asked", entry13, 0x03, ""},
        {"a level 10 BIOS neither", entry13, 0x10, ""},
        {"no routing function", "", 0x02, kTableHeader + notUsable},
        {"the second call fails", entry13 + "routing second=fail\n", 0x02,
         kTableHeader + notUsable},
        {"an empty table", entry13 + "routing filled=8\n", 0x02, kTableHeader},
        {"device 0 as the first entry", "routing entry=00,00,60,f8,de,61,f8,de,62,f8,de,63,f8,de,00,00\n" + entry13,
         0x02, kTableHeader + notUsable},
        {"device 0 on another bus after a good entry",
         entry13 + "routing entry=03,07,60,f8,de,61,f8,de,62,f8,de,63,f8,de,00,00\n" + entry13, 0x02,
         kTableHeader + line13 + notUsable},
        {"bus 10 is shown",
         "routing entry=0a,08,60,f8,de,61,f8,de,62,f8,de,63,f8,de,00,00\n" + entry13, 0x02,
         kTableHeader + line10 + line13},
        {"bus 11 stops the table",
         entry13 + "routing entry=0b,08,60,f8,de,61,f8,de,62,f8,de,63,f8,de,00,00\n" + entry13, 0x02,
         kTableHeader + line13 + notUsable},
    };
    for (const Case& c : cases) {
        const Report report = RunReport(kSouthBridge + kTableDevices + c.routing, c.majorVersion);
        // A table that is cut short or not usable still counts as success; only the missing south
        // bridge changes the status.
        EXPECT_EQ(report.status, 0) << c.what;
        EXPECT_EQ(report.output, kTitle + kPirqLines + c.afterPirq) << c.what;
    }
}

// Links 60h to 63h and 01h to 04h name the same four route registers: 60h and 01h both give
// PIRQ#0, 63h and 04h both give PIRQ#3. 00h is an unconnected pin. The neighbours 05h, 5Fh and 64h
// check the edges of both ranges.
TEST(RoutingReportTest, LinkValuesAfterReduction) {
    struct Case {
        const char* links;  // four link bytes
        const char* columns;
    } const cases[] = {
        {"00,01,63,60", " ---     PIRQ#0   PIRQ#3   PIRQ#0"},
        {"02,03,04,62", "PIRQ#1   PIRQ#2   PIRQ#3   PIRQ#2"},
        // no link of this report: still six characters wide
        {"05,5f,64,ff", "  ??       ??       ??       ??  "},
    };
    for (const Case& c : cases) {
        // Each link is two digits and a comma, so the four start at 0, 3, 6 and 9.
        const std::string links = c.links;
        const std::string entry = "routing entry=00,68," + links.substr(0, 2) + ",f8,de," +
                                  links.substr(3, 2) + ",f8,de," + links.substr(6, 2) + ",f8,de," +
                                  links.substr(9, 2) + ",f8,de,00,00\n";
        const Report report = RunReport(kSouthBridge + kTableDevices + entry);
        EXPECT_EQ(report.output, kTitle + kPirqLines + kTableHeader + "[ 0]:[13]   EtherNet    11   " +
                                     c.columns + "   Onboard\r\n")
            << c.links;
    }
}

// Functions the table names but that do not answer, or whose reads fail.
TEST(RoutingReportTest, UnreadableInterruptLineAndClass) {
    // For 00:0e only the read at 3Ch fails, so its class still prints while the IRQ shows **. For
    // 00:0f there is no device at all, and the class becomes *** as well. Both lines keep their
    // links and slot, which come from the table entry.
    const Report report = RunReport(
        kSouthBridge + kTableDevices + "00:0e.0 Ethernet controller\n08: 00 00 00 02\n3c: 0b 01\n" +
        "fail at=00:0e.0 offset=0x3c\n" +
        "routing entry=00,70,60,f8,de,61,f8,de,62,f8,de,63,f8,de,00,00\n"    // 00:0e, line unreadable
        "routing entry=00,78,60,f8,de,61,f8,de,62,f8,de,63,f8,de,04,00\n");  // 00:0f, absent
    EXPECT_EQ(report.output,
              kTitle + kPirqLines + kTableHeader +
                  "[ 0]:[14]   EtherNet    **   PIRQ#0   PIRQ#1   PIRQ#2   PIRQ#3   Onboard\r\n"
                  "[ 0]:[15]     ***       **   PIRQ#0   PIRQ#1   PIRQ#2   PIRQ#3   PCI SLOT#4\r\n");
}

// Every INT# column is six characters wide: the unconnected pin, then the
// route registers 0 to 3 by their number.
TEST(LinkNamesTest, SixColumnsAndTheRouteRegisterNumbers) {
    // Entry 0 is the unconnected pin, which moves the registers up by one: PIRQ#0 is entry 1,
    // PIRQ#3 is entry 4.
    EXPECT_STREQ(kLinkNames[0], " ---  ");
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(kLinkNames[n + 1], "PIRQ#" + std::to_string(n)) << n;
    }
}

}  // namespace
