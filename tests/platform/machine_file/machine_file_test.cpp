// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The machine-file rules: what each kind of line does to the model, and the
// message for every line that breaks a rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/machine_file/machine_from_text.h"

namespace {

using namespace std::string_literals;

// The name handed to ParseMachineText along with the text. ExpectError expects each message to
// begin with it.
const char kName[] = "machine.txt";

// Loads a text that must be accepted. A gtest ASSERT works only in functions that return void, so
// this is an EXPECT: after a failure the model is returned all the same and the caller's checks
// still run on it.
MachineModel Load(const std::string& text) {
    MachineModel model;
    std::string error;
    EXPECT_TRUE(ParseMachineText(kName, text, model, error)) << error << "\n" << text;
    return model;
}

// A function without a section counts as not given, so GivenCount is 0 both for an absent function
// and for one with a bare header. Tests that must tell the two apart look at FunctionCount as
// well.
bool Given(const MachineModel& model, BusDevFn address, unsigned offset) {
    const ConfigSpace* space = model.Find(address);
    return space != nullptr && space->IsGiven(offset);
}

unsigned Byte(const MachineModel& model, BusDevFn address, unsigned offset) {
    const ConfigSpace* space = model.Find(address);
    // 0x1000 lies above every byte value, so an absent function fails a comparison with any byte
    // instead of passing for 00 or ff.
    return space == nullptr ? 0x1000 : space->bytes[offset];
}

// The number of bytes of a function that the file gives.
unsigned GivenCount(const MachineModel& model, BusDevFn address) {
    unsigned count = 0;
    for (unsigned offset = 0; offset < 256; ++offset) {
        count += Given(model, address, offset);
    }
    return count;
}

// The value of each byte is its place in the row, so a check shows at once where a byte landed.
// The string begins with the blank that must follow the colon of the offset.
const char kSixteen[] = " 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f";

TEST(MachineFileTest, EmptyTextGivesTheDefaults) {
    const MachineModel model = Load("");
    EXPECT_EQ(model.FunctionCount(), 0u);
    EXPECT_TRUE(model.bios.present);
    // The two versions are kept in different forms: the BIOS version as BCD, so 2.10 is 0x02 and
    // 0x10, the DOS version below in binary, so 6.22 is 6 and 22.
    EXPECT_EQ(model.bios.majorVersion, 0x02);
    EXPECT_EQ(model.bios.minorVersion, 0x10);
    EXPECT_EQ(model.bios.mechanism, 0x01);
    // Without a header there is no highest bus to take, and the answer is 0.
    EXPECT_EQ(model.LastBus(), 0);
    EXPECT_EQ(model.bios.signature, 0x20494350u);
    EXPECT_EQ(model.bios.status, 0x00);
    EXPECT_EQ(model.dos.majorVersion, 6);
    EXPECT_EQ(model.dos.minorVersion, 22);
    EXPECT_FALSE(model.dos.dbcs);
    EXPECT_TRUE(model.dos.memoryOk);
    EXPECT_EQ(model.machine, MachineKind::PcAt);
    EXPECT_FALSE(model.routing.supported);
    EXPECT_EQ(model.otherDomainFunctions, 0u);
}

// Each text is loaded into a model of its own, so no case depends on the one before. SCOPED_TRACE
// adds the case's description to a failure, which would otherwise name only the line in the
// lambda.
TEST(MachineFileTest, DumpLinesGiveTheirBytes) {
    struct Case {
        const char* what;
        std::string text;
        std::function<void(const MachineModel&)> check;
    } const cases[] = {
        {"lspci -x: 64 bytes given, the rest not",
         std::string("00:00.0 Host bridge: Intel\n") + "00:" + kSixteen + "\n10:" + kSixteen +
             "\n20:" + kSixteen + "\n30:" + kSixteen + "\n",
         [](const MachineModel& m) {
             EXPECT_EQ(m.FunctionCount(), 1u);
             // Four rows of sixteen bytes cover 0x00 to 0x3F, so 0x3F is the last offset given and
             // 0x40 the first that is not. Offset 0x1B is place 0x0B of the second row.
             EXPECT_EQ(GivenCount(m, 0x0000), 64u);
             EXPECT_TRUE(Given(m, 0x0000, 0x3F));
             EXPECT_FALSE(Given(m, 0x0000, 0x40));
             EXPECT_EQ(Byte(m, 0x0000, 0x1B), 0x0Bu);
         }},
        {"domain form, capital hex digits, header name empty",
         "0000:02:1F.7 \n00: AB cD\n00:1f.3 \t\n08: 11\n",
         [](const MachineModel& m) {
             EXPECT_EQ(m.FunctionCount(), 2u);
             // An address packs bus, device and function: 02:1f.7 is 0x02 << 8 | 0x1F << 3 | 7 =
             // 0x02FF, and 00:1f.3 is 0x1F << 3 | 3 = 0x00FB.
             EXPECT_EQ(Byte(m, 0x02FF, 0x00), 0xABu);
             EXPECT_EQ(Byte(m, 0x02FF, 0x01), 0xCDu);
             EXPECT_EQ(Byte(m, 0x00FB, 0x08), 0x11u);
         }},
        {"a header starts a new section without a blank line; offsets need not be multiples of 16",
         "00:01.0 a\n05: 11 22\n00:02.0 b\n0fe: 33 44\n",
         [](const MachineModel& m) {
             // The offset is that of the first byte on the line: after 05: the bytes land at 5 and
             // 6, and after the three digits of 0fe: they fill the last two places, 0xFE and 0xFF.
             EXPECT_EQ(Byte(m, 0x0008, 0x05), 0x11u);
             EXPECT_EQ(Byte(m, 0x0008, 0x06), 0x22u);
             EXPECT_EQ(GivenCount(m, 0x0008), 2u);
             EXPECT_EQ(Byte(m, 0x0010, 0xFF), 0x44u);
             EXPECT_EQ(GivenCount(m, 0x0010), 2u);
         }},
        {"bytes at 0x100 and above are read and left out, up to 0xfff",
         std::string("00:00.0 x\n0f8:") + kSixteen + "\n100:" + kSixteen + "\nff0:" + kSixteen +
             "\n100: 00\nfff: 01\n",
         [](const MachineModel& m) {
             // The row at 0f8 runs over the edge: its first eight bytes fill 0xF8 to 0xFF, the
             // last of them 07, and the other eight fall at 0x100 and above. The text gives 0x100
             // and 0xfff more than once and is still accepted, so a repeat is an error only among
             // the bytes that are kept.
             EXPECT_EQ(GivenCount(m, 0x0000), 8u);
             EXPECT_EQ(Byte(m, 0x0000, 0xFF), 0x07u);
         }},
        {"comments and detail lines keep the section open; a # in a name is no comment",
         "00:03.0 Bridge #2\n\tControl: I/O+\n        Status: Cap+\n# c\n  # indented\n\t# tab\n00: 86 80\n",
         [](const MachineModel& m) { EXPECT_EQ(Byte(m, 0x0018, 0x01), 0x80u); }},
        {"CR LF line ends, and no line end after the last line",
         "00:04.0 x\r\n\r\n00:05.0 y\r\n00: 11 22\r\n10: 33",
         [](const MachineModel& m) {
             // The line holding only CR LF is blank and closes the section of 00:04.0, which
             // counts as a function although it gave no bytes.
             EXPECT_EQ(m.FunctionCount(), 2u);
             EXPECT_EQ(Byte(m, 0x0028, 0x01), 0x22u);
             EXPECT_EQ(Byte(m, 0x0028, 0x10), 0x33u);
         }},
        {"blanks and tabs after the last byte are ignored",
         "00:06.0 x\n00: 01 02 \t \n",
         [](const MachineModel& m) { EXPECT_EQ(GivenCount(m, 0x0030), 2u); }},
        {"names may hold any byte but NUL",
         "00:07.0 \xe3\x83\x87\xff\x01 device\n00: 5a\n",
         [](const MachineModel& m) { EXPECT_EQ(Byte(m, 0x0038, 0x00), 0x5Au); }},
        {"functions of other domains are read, counted and left out",
         "0001:00:00.0 x\n00: 01\n0002:05:00.0 y\n00: 01\n00:00.0 z\n0001:00:01.0 w\n",
         [](const MachineModel& m) {
             EXPECT_EQ(m.FunctionCount(), 1u);
             EXPECT_EQ(m.otherDomainFunctions, 3u);
             EXPECT_EQ(m.LastBus(), 0);  // bus 5 of domain 0002 does not count
             // Function 0001:00:00.0 has the same bus, device and function as 00:00.0 and gave a
             // byte; that byte must not turn up here.
             EXPECT_EQ(GivenCount(m, 0x0000), 0u);
         }},
        // Left out, they are only counted: a repeat is not looked for, as that
        // would mean keeping every address of every domain.
        {"each header of another domain counts, a repeat too",
         "0001:00:00.0 a\n0001:00:00.0 b\n00: 01\n",
         [](const MachineModel& m) {
             EXPECT_EQ(m.FunctionCount(), 0u);
             EXPECT_EQ(m.otherDomainFunctions, 2u);
         }},
        {"lastbus defaults to the highest bus of any header, whatever its bytes",
         "03:00.0 x\n01:00.0 y\n00: 01\n",
         [](const MachineModel& m) { EXPECT_EQ(m.LastBus(), 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(Load(c.text));
    }
}

TEST(MachineFileTest, StatementsSetTheAnswers) {
    struct Case {
        std::string text;
        std::function<void(const MachineModel&)> check;
    } const cases[] = {
        {"bios present=yes version=3.00 mechanism=0x02 lastbus=7 signature=0x12345678 status=0x05",
         [](const MachineModel& m) {
             // Apart from present, each value of this line differs from its default, so a key that
             // is accepted but not stored fails here.
             EXPECT_TRUE(m.bios.present);
             EXPECT_EQ(m.bios.majorVersion, 0x03);
             EXPECT_EQ(m.bios.minorVersion, 0x00);
             EXPECT_EQ(m.bios.mechanism, 0x02);
             EXPECT_EQ(m.LastBus(), 7);
             EXPECT_EQ(m.bios.signature, 0x12345678u);
             EXPECT_EQ(m.bios.status, 0x05);
         }},
        // one or two hex digits for M, read as the BCD bytes they stand for
        {"bios version=1A.bC", [](const MachineModel& m) {
             EXPECT_EQ(m.bios.majorVersion, 0x1A);
             EXPECT_EQ(m.bios.minorVersion, 0xBC);
         }},
        // decimal with leading zeros stays decimal; several blanks between words
        {"bios   lastbus=010    mechanism=0xFF", [](const MachineModel& m) {
             EXPECT_EQ(m.LastBus(), 10);
             EXPECT_EQ(m.bios.mechanism, 0xFF);
         }},
        {"bios lastbus=0 \n05:00.0 x\n", [](const MachineModel& m) { EXPECT_EQ(m.LastBus(), 0); }},
        {"bios present=no", [](const MachineModel& m) { EXPECT_FALSE(m.bios.present); }},
        {"bios", [](const MachineModel& m) { EXPECT_TRUE(m.bios.present); }},
        {"dos version=5.50 dbcs=yes memory=fail", [](const MachineModel& m) {
             EXPECT_EQ(m.dos.majorVersion, 5);
             // DOS numbers are decimal: .50 is the number 50, where the BIOS line would store
             // 0x50.
             EXPECT_EQ(m.dos.minorVersion, 50);
             EXPECT_TRUE(m.dos.dbcs);
             EXPECT_FALSE(m.dos.memoryOk);
         }},
        {"dos version=0255.05", [](const MachineModel& m) {
             EXPECT_EQ(m.dos.majorVersion, 255);
             // Leading zeros are allowed, but a minor needs at least two digits: 05 is 5, while
             // the single digit of 6.2 is refused in StatementsThatBreakTheRules.
             EXPECT_EQ(m.dos.minorVersion, 5);
         }},
        // a minor of 100 or more, as BH can hold it: three digits
        {"dos version=7.100", [](const MachineModel& m) {
             EXPECT_EQ(m.dos.majorVersion, 7);
             EXPECT_EQ(m.dos.minorVersion, 100);
         }},
        {"dos version=6.255", [](const MachineModel& m) { EXPECT_EQ(m.dos.minorVersion, 255); }},
        {"dos version=7.005", [](const MachineModel& m) { EXPECT_EQ(m.dos.minorVersion, 5); }},
        {"machine pc98", [](const MachineModel& m) { EXPECT_EQ(m.machine, MachineKind::Pc98); }},
        {"machine pcat", [](const MachineModel& m) { EXPECT_EQ(m.machine, MachineKind::PcAt); }},
        {"routing entry=00,08,61,f8,de,62,f8,de,63,f8,de,60,f8,de,00,00\n"
         "routing entry=01,10,62,F8,DE,63,f8,de,60,f8,de,61,f8,de,01,ff\n",
         [](const MachineModel& m) {
             // An ASSERT, as the lines below index both entries and must not run on a shorter
             // list.
             ASSERT_EQ(m.routing.entries.size(), 2u);
             EXPECT_TRUE(m.routing.supported);
             EXPECT_EQ(m.routing.entries[0][1], 0x08);
             EXPECT_EQ(m.routing.entries[1][0], 0x01);  // file order kept
             EXPECT_EQ(m.routing.entries[1][3], 0xF8);
             EXPECT_EQ(m.routing.entries[1][15], 0xFF);
             EXPECT_EQ(m.routing.first, 0x89);
             // Nothing in the text states needed or filled. Needed then follows from the entries,
             // 2 of 16 bytes each = 32, and Filled follows Needed.
             EXPECT_EQ(m.routing.Needed(), 32);
             EXPECT_TRUE(m.routing.secondOk);
             EXPECT_EQ(m.routing.Filled(), 32);
         }},
        {"routing first=0x00 needed=65535 second=fail filled=0x0",
         [](const MachineModel& m) {
             EXPECT_TRUE(m.routing.supported);  // even with no entry
             EXPECT_EQ(m.routing.first, 0x00);
             EXPECT_EQ(m.routing.Needed(), 0xFFFF);
             EXPECT_FALSE(m.routing.secondOk);
             // A stated 0 is an answer and not the same as leaving the key out: Filled is 0 here,
             // not the 65535 of needed. In the next case filled is left out and takes the 48 of
             // needed.
             EXPECT_EQ(m.routing.Filled(), 0);
         }},
        {"routing needed=48", [](const MachineModel& m) { EXPECT_EQ(m.routing.Filled(), 48); }},
        // `fail` may name a function given later in the file
        {"fail at=00:1f.3 offset=0x41\nfail at=00:1F.3 offset=255\n00:1f.3 x\n",
         [](const MachineModel& m) {
             const ConfigSpace* space = m.Find(0x00FB);
             ASSERT_NE(space, nullptr);
             // A failing offset makes its whole dword fail: 0x41 lies in the dword at 0x40 and 255
             // in the one at 0xFC. The dword at 0x44 shows that the fault does not spread to the
             // neighbour.
             EXPECT_TRUE(space->DwordFails(0x40));
             EXPECT_TRUE(space->DwordFails(0xFC));
             EXPECT_FALSE(space->DwordFails(0x44));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.check(Load(c.text));
    }
}

// A text that must be refused, with the line that the message must name and a part of its wording.
// Lines count from 1, blank lines and comments included.
struct BadCase {
    std::string text;
    int line;
    const char* fault;
};

void ExpectError(const BadCase& c) {
    MachineModel model;
    std::string error;
    EXPECT_FALSE(ParseMachineText(kName, c.text, model, error)) << c.text;
    const std::string where = std::string(kName) + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.substr(0, where.size()), where) << c.text;
    EXPECT_NE(error.find(c.fault), std::string::npos) << "error: " << error << "\ntext: " << c.text;
    // The message must stay a single line even where it quotes a piece of the text.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// A line is told by how it starts, and that choice decides the message. Two or three hex digits
// and a colon make a data line, so "000:00:00.0 x" is a malformed data line, while "0:" and
// "0000:" begin nothing known. Data lines and indented lines also need an open section, which a
// blank line or a statement closes and a comment does not.
TEST(MachineFileTest, LinesThatBreakTheRules) {
    const std::string header = "00:00.0 x\n";
    // A repeated byte is reported at the first offset that collides. With 1f given before, the row
    // at 10 covers 0x10 to 0x1F and collides only at its last byte, so the message names 0x1f; the
    // same row given twice names 0x10. Offsets end at 0xfff: from ffe three bytes would need
    // 0x1000, and from fff the second one does.
    const BadCase cases[] = {
        {"00: 86 80\n", 1, "data line outside a device section"},
        {header + "\n00: 86\n", 3, "data line outside a device section"},
        {header + " \t \n00: 86\n", 3, "data line outside a device section"},  // a blank line
        {header + "bios\n00: 86\n", 3, "data line outside a device section"},  // a statement ends it
        {"  Control: I/O+\n", 1, "indented line outside a device section"},
        {"# c\n\tStatus: Cap+\n", 2, "indented line outside a device section"},
        // a tab is no blank: a tab before '#' makes no comment
        {"\t# c\n", 1, "indented line outside a device section"},
        {"bios\n \t# c\n", 2, "indented line outside a device section"},
        {"00:00.0\n", 1, "no blank after the device address"},
        {"0000:00:1f.0\n", 1, "no blank after the device address"},  // the domain form alone
        {"00:00.0\tHost bridge\n", 1, "no blank after the device address"},
        {"00:00.00 x\n", 1, "no blank after the device address"},
        {"00:20.0 x\n", 1, "device number 20 out of range"},
        {"00:00.8 x\n", 1, "function number 8 out of range"},
        {"00:00.0 a\n00:00.0 b\n", 2, "function 00:00.0 given twice"},
        {"00:00.0 a\n\n0000:00:00.0 b\n", 3, "given twice"},
        {"10000:00:00.0 x\n", 1, "not a device header, data line, comment or statement"},
        {header + "000:00:00.0 x\n", 2, "malformed data line"},
        {"00:00.0 a\0b\n"s, 1, "NUL"},
        {header + "# \0\n"s, 2, "NUL"},
        {header + "00: 86\0"s, 2, "NUL"},
        {header + "00:  86\n", 2, "malformed data line"},
        {header + "00: 8\n", 2, "malformed data line"},
        {header + "00: 868\n", 2, "malformed data line"},
        {header + "00:86\n", 2, "malformed data line"},
        {header + "00: 86,80\n", 2, "malformed data line"},
        {header + "00: gg\n", 2, "malformed data line"},
        {header + "00: 86\t80\n", 2, "malformed data line"},
        {header + "00: 86\r\n10: 11\r", 3, "malformed data line"},  // a CR without LF is no line end
        {header + "00:\n", 2, "data line without bytes"},
        {header + "00:" + kSixteen + " 10\n", 2, "more than sixteen bytes"},
        {header + "ffe: 01 02 03\n", 2, "past offset 0xfff"},
        {header + "fff: 01 02\n", 2, "past offset 0xfff"},
        {header + "00: 86 80\n01: 11\n", 3, "byte at offset 0x01 given twice"},
        {header + "f8:" + kSixteen + "\nff: 00\n", 3, "byte at offset 0xff given twice"},
        {header + "10:" + kSixteen + "\n10:" + kSixteen + "\n", 3, "byte at offset 0x10 given twice"},
        {header + "# c\n1f: 00\n10:" + kSixteen + "\n", 4, "byte at offset 0x1f given twice"},
        {"hello\n", 1, "not a device header, data line, comment or statement"},
        {"Bios present=yes\n", 1, "not a device header"},
        {"bios\tpresent=yes\n", 1, "not a device header"},
        {"0000: 00\n", 1, "not a device header"},
        {"0: 00\n", 1, "not a device header"},
    };
    for (const BadCase& c : cases) {
        ExpectError(c);
    }
}

// Two messages divide the bad numbers. Text that is no number, such as -1, 0x without digits or a
// capital 0X, is a bad value. A well-formed number that is too large is out of range, also one of
// 23 digits, which no 64-bit integer holds and which must not wrap round to a small one. Versions
// do not make this difference: 256.00 is a bad value too.
TEST(MachineFileTest, StatementsThatBreakTheRules) {
    // A valid line of sixteen bytes, from which cases are built that fail only by what is added.
    // substr(8) drops the leading "routing " to leave the bare entry= word.
    const std::string entry = "routing entry=00,08,61,f8,de,62,f8,de,63,f8,de,60,f8,de,00,00";
    // The bios, dos and machine statements may each stand once. For routing, entry lines may
    // repeat, but the other keys share a single line, even when entries stand between. An entry is
    // exactly sixteen bytes of two digits with commas between: fifteen or seventeen are refused,
    // and so is 0,008, which has the length of 00,08 but its comma in the wrong place. A function
    // of another domain does not satisfy a fail line, as the last case shows.
    const BadCase cases[] = {
        {"bios lastbus=1 lastbus=2\n", 1, "key 'lastbus' given twice"},
        {"bios foo=1\n", 1, "unknown key 'foo'"},
        {"bios present\n", 1, "'present' is not a key=value word"},
        {"bios present=YES\n", 1, "bad value 'YES' for present"},
        {"bios version=2.1\n", 1, "bad value"},
        {"bios version=2.100\n", 1, "bad value"},
        {"bios version=123.10\n", 1, "bad value"},
        {"bios version=.10\n", 1, "bad value"},
        {"bios version=2.1g\n", 1, "bad value"},
        {"bios mechanism=0x100\n", 1, "mechanism=0x100 out of range"},
        {"bios lastbus=256\n", 1, "lastbus=256 out of range"},
        {"bios lastbus=-1\n", 1, "bad value"},
        {"bios lastbus=0X10\n", 1, "bad value"},
        {"bios lastbus=0x\n", 1, "bad value"},
        {"bios lastbus=\n", 1, "bad value"},
        {"bios lastbus=99999999999999999999999\n", 1, "out of range"},
        {"bios signature=0x100000000\n", 1, "out of range"},
        {"bios status=300\n", 1, "out of range"},
        {"bios present=yes\tlastbus=1\n", 1, "bad value"},  // a tab separates no words
        {"bios present=no version=2.10\n", 1, "present=no takes no other key"},
        {"bios\n# c\nbios lastbus=1\n", 3, "a second bios line"},
        {"dos version=256.00\n", 1, "bad value"},
        {"dos version=6.2\n", 1, "bad value"},
        {"dos version=6.256\n", 1, "bad value"},
        {"dos version=6.0256\n", 1, "bad value"},
        {"dos version=a.22\n", 1, "bad value"},
        {"dos version=6.2a\n", 1, "bad value"},
        {"dos dbcs=1\n", 1, "bad value"},
        {"dos memory=no\n", 1, "bad value"},
        {"dos memory=ok memory=ok\n", 1, "given twice"},
        {"dos speed=2\n", 1, "unknown key 'speed'"},
        {"dos\ndos\n", 2, "a second dos line"},
        {"machine PC98\n", 1, "pc98 or pcat"},
        {"machine\n", 1, "pc98 or pcat"},
        {"machine pc98 pcat\n", 1, "pc98 or pcat"},
        {"machine kind=pc98\n", 1, "pc98 or pcat"},
        {"machine pc98\nmachine pc98\n", 2, "a second machine line"},
        {"routing\n", 1, "a routing line without keys"},
        {"routing entry=00,08,61,f8,de,62,f8,de,63,f8,de,60,f8,de,00\n", 1, "bad value"},
        {"routing entry=00,08,61,f8,de,62,f8,de,63,f8,de,60,f8,de,00,00,00\n", 1, "bad value"},
        {"routing entry=00;08;61;f8;de;62;f8;de;63;f8;de;60;f8;de;00;00\n", 1, "bad value"},
        {"routing entry=0,008,61,f8,de,62,f8,de,63,f8,de,60,f8,de,00,00\n", 1, "bad value"},
        {entry + " first=0x89\n", 1, "routing entry= takes no other key"},
        {"routing needed=16 " + entry.substr(8) + "\n", 1, "routing entry= takes no other key"},
        {"routing first=0x100\n", 1, "out of range"},
        {"routing needed=0x10000\n", 1, "out of range"},
        {"routing filled=65536\n", 1, "out of range"},
        {"routing second=no\n", 1, "bad value"},
        {"routing last=1\n", 1, "unknown key 'last'"},
        {"routing first=0x89\n" + entry + "\nrouting needed=16\n", 3, "a second routing line"},
        {"fail offset=0x10\n", 1, "without at="},
        {"fail at=00:00.0\n", 1, "without offset="},
        {"fail at=0000:00:00.0 offset=0\n", 1, "bad value"},
        {"fail at=00:20.0 offset=0\n", 1, "bad value"},
        {"fail at=00:00.8 offset=0\n", 1, "bad value"},
        {"00:00.0 x\nfail at=00:00.0 offset=0x100\n", 2, "out of range"},
        {"fail at=00:00.0 when=1\n", 1, "unknown key 'when'"},
        // the absent function is found at the end, reported at its fail line
        {"00:00.0 x\nfail at=00:00.0 offset=0\nfail at=00:01.0 offset=0x10\n01:00.0 y\n", 3,
         "fail at= names a function that the file does not give"},
        {"0001:00:01.0 x\nfail at=00:01.0 offset=0\n", 2, "does not give"},
    };
    for (const BadCase& c : cases) {
        ExpectError(c);
    }
}

TEST(MachineFileTest, MachineFromTextThrowsTheMessage) {
    EXPECT_EQ(MachineFromText("00:01.0 x\n").FunctionCount(), 1u);
    try {
        MachineFromText("bios\n00: 01\n");
        // Without this the test would pass when nothing is thrown, as the checks stand only in the
        // handler.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        // The search begins at the colon before the line number, so the test does not depend on
        // the name that MachineFromText puts in front.
        EXPECT_NE(std::string(error.what()).find(":2: data line outside a device section"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
