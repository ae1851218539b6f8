// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The extended configuration space of a machine file (bytes 100h-FFFh)
// and its mcfg statement: what they put in the model, the default MCFG,
// the lines that break their rules, and the writer, which keeps both.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/machine_file/machine_file.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/machine_file/machine_file_writer.h"

namespace {

// Loads short machine texts and checks the extended bytes and MCFG answers they lead to, the
// messages for lines that break a rule, and the text the writer makes of a model. Load and ErrorOf
// are the two ways into the parser: one expects success and hands over the model, the other
// expects failure and hands over the message. The writer test goes through MachineFromText
// instead, which throws on a bad text.
const char kName[] = "machine.txt";
// Each value is the low digit of its offset, so a row at ff0 puts 0E at FFEh. The leading blank
// lets it follow the colon of a row directly.
const char kSixteen[] = " 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f";

// A failed parse is recorded with its text but does not stop the test: the caller gets the model
// as the parser left it.
MachineModel Load(const std::string& text) {
    MachineModel model;
    std::string error;
    EXPECT_TRUE(ParseMachineText(kName, text, model, error)) << error << "\n" << text;
    return model;
}

std::string ErrorOf(const std::string& text) {
    MachineModel model;
    std::string error;
    EXPECT_FALSE(ParseMachineText(kName, text, model, error)) << text;
    return error;
}

TEST(MachineMcfgTest, ExtendedBytesAreKeptAndTheRestReadsAsNotGiven) {
    const MachineModel model =
        Load(std::string("00:01.0 x\n100: 01 00 01 14\n") + "ff0:" + kSixteen + "\n" +
             "0001:00:00.0 other domain\n100: 55\n");
    // The address packs bus, device and function: device 1 shifted left by 3, with bus and
    // function 0, is 0008h.
    const ConfigSpace& space = *model.Find(0x0008);
    EXPECT_TRUE(model.ExtendedIsGiven(space, 0x100));
    EXPECT_EQ(model.ExtendedByte(space, 0x103), 0x14u);
    EXPECT_FALSE(model.ExtendedIsGiven(space, 0x104));
    EXPECT_EQ(model.ExtendedByte(space, 0x104), 0x00u);  // a byte not given reads 0
    EXPECT_FALSE(model.ExtendedIsGiven(space, 0x800));   // a page without any byte
    EXPECT_EQ(model.ExtendedByte(space, 0xFFE), 0x0Eu);
    EXPECT_FALSE(space.IsGiven(0x00));  // the 256 bytes are apart
    // The function in domain 0001 is not counted, though its dump is read.
    EXPECT_EQ(model.FunctionCount(), 1u);
}

TEST(MachineMcfgTest, TheMcfgStatementAndItsDefault) {
    struct Case {
        const char* what;
        std::string text;
        bool present;
        uint32_t base;
        unsigned start, end;
        // Tells whether the text has an mcfg line, which is apart from whether there is an MCFG:
        // an extended byte alone gives present without stated, and present=no gives stated without
        // present.
        bool stated;
    } const cases[] = {
        {"no line, no extended byte: no MCFG", "00:00.0 x\n00: 86 80\n", false, 0xE0000000, 0,
         255, false},
        {"no line, an extended byte: the defaults", "00:00.0 x\n100: 00\n", true, 0xE0000000, 0,
         255, false},
        {"a byte of another domain does not count", "0001:00:00.0 x\n100: 01\n", false,
         0xE0000000, 0, 255, false},
        {"every key", "mcfg base=0xb0000000 start=0 end=0x3f\n", true, 0xB0000000, 0, 63, true},
        {"keys in any order, decimal, the base's highest value",
         "mcfg end=7 start=007 base=4293918720\n", true, 0xFFF00000, 7, 7, true},
        {"no key: the defaults, stated", "mcfg\n", true, 0xE0000000, 0, 255, true},
        {"present=yes", "mcfg present=yes base=0\n", true, 0, 0, 255, true},
        {"present=no, whatever the dumps give", "00:00.0 x\n100: 00\nmcfg present=no\n", false,
         0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MachineModel model = Load(c.text);
        const McfgAnswers mcfg = model.Mcfg();
        EXPECT_EQ(model.mcfg.has_value(), c.stated);
        EXPECT_EQ(mcfg.present, c.present);
        // Without an MCFG the base and buses are not compared, so those columns mean nothing in
        // the rows where present is false.
        if (c.present) {
            EXPECT_EQ(mcfg.base, c.base);
            EXPECT_EQ(mcfg.startBus, c.start);
            EXPECT_EQ(mcfg.endBus, c.end);
        }
    }
}

TEST(MachineMcfgTest, LinesThatBreakTheRules) {
    // Some values break a rule in more than one way or only just. Base 0xfff00001 is also no
    // multiple of 1 MB, but the range is reported first. Base 0x100000000 would become 0, a valid
    // base, if it were cut to 32 bits before the check. Offset fff is the last byte of the row at
    // ff0.
    const struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"00:00.0 x\n100: 01\n100: 02\n", "machine.txt:3: byte at offset 0x100 given twice"},
        {"00:00.0 x\nff0:" + std::string(kSixteen) + "\nfff: 01\n",
         "machine.txt:3: byte at offset 0xfff given twice"},
        // checked for a function of another domain too, and afresh for each
        {"0001:00:00.0 x\n1a0: 01\n0001:00:01.0 y\n1a0: 01\n1a0: 02\n",
         "machine.txt:5: byte at offset 0x1a0 given twice"},
        {"mcfg present=no base=0\n", "machine.txt:1: present=no takes no other key"},
        {"mcfg base=0xe0080000\n",
         "machine.txt:1: base=0xe0080000 is not a multiple of 0x100000 (1 MB)"},
        {"mcfg base=0xfff00001\n", "machine.txt:1: base=0xfff00001 out of range (0-0xfff00000)"},
        {"mcfg base=0x100000000\n", "machine.txt:1: base=0x100000000 out of range (0-0xfff00000)"},
        {"mcfg end=256\n", "machine.txt:1: end=256 out of range (0-255)"},
        {"mcfg start=5 end=4\n", "machine.txt:1: start=5 is past end=4"},
        {"mcfg start=1\nmcfg end=9\n", "machine.txt:2: a second mcfg line"},
        {"mcfg present=maybe\n", "machine.txt:1: bad value 'maybe' for present"},
        {"mcfg segment=0\n", "machine.txt:1: unknown key 'segment' in a mcfg line"},
        {"mcfg start=1 start=2\n", "machine.txt:1: key 'start' given twice"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
    }
}

// What the writer prints for extended bytes and the mcfg line, from the
// format: rows of given bytes with three-digit offsets from 100h on, the
// mcfg line only where the model states one.
TEST(MachineMcfgTest, WriterKeepsTheExtendedBytesAndTheStatedMcfg) {
    // The written text is not a copy of the input. The device name is dropped but the blank after
    // the address stays, the bios, dos and machine lines appear with their defaults, and end=0x3f
    // comes back as 63. Bytes 104h-107h were not given, so a new row starts at 108 and nothing is
    // made up for the gap.
    const struct Case {
        const char* machine;
        const char* expected;
    } cases[] = {
        {"00:00.0 x\n00: 86 80\n100: 01 00 01 00\n108: 03\nff8: ff\n",
         "00:00.0 \n00: 86 80\n100: 01 00 01 00\n108: 03\nff8: ff\n\n"
         "bios present=yes version=2.10 mechanism=0x01 lastbus=0 signature=0x20494350 "
         "status=0x00\ndos version=6.22 dbcs=no memory=ok\nmachine pcat\n"},
        {"mcfg base=0xb0000000 start=1 end=0x3f\n",
         "bios present=yes version=2.10 mechanism=0x01 lastbus=0 signature=0x20494350 "
         "status=0x00\ndos version=6.22 dbcs=no memory=ok\nmachine pcat\n"
         "mcfg base=0xb0000000 start=1 end=63\n"},
        {"mcfg present=no\n",
         "bios present=yes version=2.10 mechanism=0x01 lastbus=0 signature=0x20494350 "
         "status=0x00\ndos version=6.22 dbcs=no memory=ok\nmachine pcat\nmcfg present=no\n"},
    };
    for (const Case& c : cases) {
        const std::string written = MachineFileText(MachineFromText(c.machine));
        EXPECT_EQ(written, c.expected) << c.machine;
        // Writing must settle after one pass: the output, loaded and written again, gives itself.
        // If the writer printed a line the loader refuses, MachineFromText would throw here with
        // the loader's message.
        EXPECT_EQ(MachineFileText(MachineFromText(written)), written) << "loaded again";
    }
}

}  // namespace
