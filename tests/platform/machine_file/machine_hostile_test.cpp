// Machine files made to hurt: very long lines and words, a statement of
// a million words, control bytes in values; read whole or in pieces of any
// size, each gives the same machine or the same short, escaped message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine_file/machine_file.h"

namespace {

using namespace std::string_literals;

// Runs the machine-file parser on awkward texts and judges the outcome in two ways. Parse gathers
// the verdict, message and model of one run, and ExpectSameResult sets two such runs side by side,
// one whole and one in pieces. The other tests compare a run with values or exact messages written
// out by hand, some of them at two piece sizes.
struct Result {
    bool ok;
    std::string error;
    MachineModel model;
};

// The default of 0 gives the whole-text run that the pieces are compared with.
Result Parse(const std::string& text, size_t pieceBytes = 0) {
    Result result{false, "", MachineModel()};
    result.ok = ParseMachineText("m.txt", text, result.model, result.error, pieceBytes);
    return result;
}

// The ASSERT lines return from this helper only, so after a mismatch the caller still goes on to
// its next piece size.
void ExpectSameResult(const Result& a, const Result& b) {
    ASSERT_EQ(a.ok, b.ok) << a.error << " / " << b.error;
    ASSERT_EQ(a.error, b.error);
    // Two failures agree once their messages do; what a failed parse leaves in the model is not
    // compared.
    if (!a.ok) {
        return;
    }
    const MachineModel& x = a.model;
    const MachineModel& y = b.model;
    // The loop looks up each function of x in y and dereferences the result unchecked, so the
    // lists must be equal before it starts.
    ASSERT_EQ(x.Functions(), y.Functions());
    for (const BusDevFn address : x.Functions()) {
        const ConfigSpace& a = *x.Find(address);
        const ConfigSpace& b = *y.Find(address);
        EXPECT_EQ(std::memcmp(a.bytes, b.bytes, sizeof a.bytes), 0) << address;
        // Two runs could hold the same value at an offset though only one read it from the text;
        // the marks tell them apart.
        EXPECT_EQ(std::memcmp(a.given, b.given, sizeof a.given), 0) << address;
        EXPECT_EQ(a.failedDwords, b.failedDwords) << address;
    }
    EXPECT_EQ(x.LastBus(), y.LastBus());
    EXPECT_EQ(x.bios.present, y.bios.present);
    EXPECT_EQ(x.bios.mechanism, y.bios.mechanism);
    EXPECT_EQ(x.dos.majorVersion, y.dos.majorVersion);
    EXPECT_EQ(x.machine, y.machine);
    EXPECT_EQ(x.routing.entries, y.routing.entries);
    EXPECT_EQ(x.routing.Needed(), y.routing.Needed());
    EXPECT_EQ(x.otherDomainFunctions, y.otherDomainFunctions);
}

const std::string kMegabyte(1u << 20, 'n');

// Cases where a cut between two reads could change the result: a CR LF, a
// run of tabs that may turn out trailing, a head of 64 bytes, long words.
TEST(MachineHostileTest, WholeAndInPiecesGiveTheSameResult) {
    const std::string dump = "00:00.0 Host bridge\r\n00: 86 80 37 12\r\n\t\tDetail\r\n";
    const std::string texts[] = {
        dump + "bios lastbus=4\t\t \t\r\n",
        dump + "bios present=yes\t \tlastbus=1\n",            // tabs join no words
        dump + "bios present=yes \t\t lastbus=1\n",           // a word of tabs
        dump + "10: 01 02" + std::string(100, ' ') + "\t\n",  // blanks past the head
        dump + "10:" + std::string(100, ' ') + "x\n",
        dump + "10: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f" + std::string(30, ' ') + "x\n",
        dump + "# a CR\r inside a comment\n  \t# a tab makes this a detail line\n",
        dump + "\n  \t \n" + "  # comment outside a section\n",
        "bios lastbus=" + std::string(300, '0') + "7 mechanism=0x" + std::string(300, '0') + "3\n",
        "dos version=" + std::string(200, '0') + "5.50\n",
        "bios present=" + std::string(500, 'y') + "\n",
        "bios " + std::string(500, 'k') + "=1\n",
        "bios lastbus=" + std::string(500, '9') + "\n",
        "bios lastbus=" + std::string(500, '9') + "x\n",
        "machine   pc98  \t\n",
        "00:00.0 " + kMegabyte + "\n00: 01\n",
        "00:00.0 x\n00: 01\r",  // the last CR is no line end
        "00:00.0 x\r00: 01\r",  // CR line ends
        "\xEF\xBB\xBF" "00:00.0 x\n",
        "00:00.0 x\n" + std::string(3000, '\0'),
    };
    for (const std::string& text : texts) {
        // One text holds a megabyte, so the trace is cut. The shared dump takes 48 of the 80
        // bytes, which leaves 32 to tell the cases apart.
        SCOPED_TRACE(text.substr(0, 80));
        const Result whole = Parse(text);
        // Size 1 puts a cut between every two bytes, and so inside every CR LF; 63, 64 and 65 end
        // a piece just before, at and just after the 64-byte head.
        for (const size_t piece : {1, 2, 3, 5, 63, 64, 65, 4096}) {
            SCOPED_TRACE(piece);
            ExpectSameResult(whole, Parse(text, piece));
        }
    }
}

TEST(MachineHostileTest, LongValidLinesOfEveryKind) {
    const std::string blanks(1u << 20, ' ');
    const std::string tabs(1u << 20, '\t');
    const std::string zeros(1u << 20, '0');
    // Each long run is 1048576 bytes, or 256 pieces of 4096, so a value such as lastbus must be
    // carried across many pieces before its last digit, the 4, decides it.
    const std::string text = "00:00.0 " + kMegabyte + "\n" +    // a device name
                             "\t" + kMegabyte + "\n" +           // a detail line
                             blanks + "# " + kMegabyte + "\n" +  // a comment
                             "00: 11 22" + blanks + tabs + "\n" +
                             "bios" + blanks + "lastbus=" + zeros + "4" + tabs + blanks + "\n" +
                             "dos version=" + zeros + "6.22\n" +
                             "fail at=00:00.0 offset=0x" + zeros + "40\n" +
                             "routing needed=" + zeros + "\n" + blanks + tabs + "\n";
    for (const size_t piece : {0, 4096}) {
        const Result result = Parse(text, piece);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.model.Find(0x0000)->bytes[1], 0x22);
        EXPECT_EQ(result.model.LastBus(), 4);
        EXPECT_EQ(result.model.dos.majorVersion, 6);
        EXPECT_EQ(result.model.dos.minorVersion, 22);
        EXPECT_TRUE(result.model.Find(0x0000)->DwordFails(0x40));
        EXPECT_EQ(result.model.routing.Needed(), 0);
    }
}

// Each word is judged against the few keys of its statement as it comes:
// ten megabytes of words cost one pass, not a comparison of every pair.
TEST(MachineHostileTest, AMillionWordsAreJudgedOneByOne) {
    std::string words;
    // The numbers make every key different, so no word is a repeat. A word with a six-digit number
    // takes 15 bytes, and the loop ends after about 714,000 words.
    for (unsigned i = 0; words.size() < (10u << 20); ++i) {
        words += " k" + std::to_string(i) + "=" + std::to_string(i);
    }
    // The first word that breaks a rule decides the message: in the third case the repeated memory
    // key comes before k0 and is the one reported.
    struct Case {
        std::string text, message;
    } const cases[] = {
        {"bios" + words + "\n", "m.txt:1: unknown key 'k0' in a bios line"},
        {"bios lastbus=1 mechanism=1" + words + "\n", "m.txt:1: unknown key 'k0' in a bios line"},
        {"dos memory=ok memory=ok" + words + "\n", "m.txt:1: key 'memory' given twice"},
        {"routing" + std::string(10u << 20, ' ') + "\n", "m.txt:1: a routing line without keys"},
    };
    for (const Case& c : cases) {
        for (const size_t piece : {0, 65536}) {
            const Result result = Parse(c.text, piece);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, c.message);
        }
    }
}

bool PlainAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            return false;
        }
    }
    return true;
}

TEST(MachineHostileTest, MessagesShowValuesEscapedAndShort) {
    // Forty bytes is the longest value shown whole: 40 y's print without dots, while 41 print as
    // the first 40 with dots after the closing quote.
    const std::string forty(40, 'y');
    // The whole value is judged, not just the part shown. A megabyte of nines is out of range, but
    // with an x behind it the same start is a bad value.
    struct Case {
        std::string text, message;
    } const cases[] = {
        {"bios present=\x1b[2J\rX\n",
         "m.txt:1: bad value '\\x1b[2J\\rX' for present"
         " (the line holds a CR without an LF after it: lines end in LF or CR LF)"},
        {"bios present=" + std::string(10u << 20, 'y') + "\n",
         "m.txt:1: bad value '" + forty + "'... for present"},
        {"bios present=" + forty + "\n", "m.txt:1: bad value '" + forty + "' for present"},
        {"bios present=" + forty + "y\n", "m.txt:1: bad value '" + forty + "'... for present"},
        {"dos \xe3\x83\x87=1 \n", "m.txt:1: unknown key '\\xe3\\x83\\x87' in a dos line"},
        {"dos version=it's\\6\n", "m.txt:1: bad value 'it\\'s\\\\6' for version"},
        {"bios \x07\x7f\n", "m.txt:1: '\\x07\\x7f' is not a key=value word"},
        {"bios " + std::string(1u << 20, 'k') + "\n",
         "m.txt:1: '" + std::string(40, 'k') + "'... is not a key=value word"},
        {"bios " + std::string(1u << 20, 'k') + "=1\n",
         "m.txt:1: unknown key '" + std::string(40, 'k') + "'... in a bios line"},
        {"bios lastbus=" + std::string(1u << 20, '9') + "\n",
         "m.txt:1: lastbus=" + std::string(40, '9') + "... out of range (0-255)"},
        {"bios lastbus=" + std::string(1u << 20, '9') + "x\n",
         "m.txt:1: bad value '" + std::string(40, '9') + "'... for lastbus"},
        {"bios lastbus=" + std::string(1u << 20, '0') + "\x1b\n",
         "m.txt:1: bad value '" + std::string(40, '0') + "'... for lastbus"},
        {"fail at=00:00.0\t\t\t offset=0\n", "m.txt:1: bad value '00:00.0\\t\\t\\t' for at"},
    };
    for (const Case& c : cases) {
        const Result result = Parse(c.text);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.message);
        // The message is already compared above, so this also guards the table: an expected text
        // with a raw control byte in it fails here.
        EXPECT_TRUE(PlainAscii(result.error)) << result.error;
    }
}

TEST(MachineHostileTest, RoutingEntriesPastWhatACallCanReturnAreCheckedNotKept) {
    // Sixteen values, so 16 bytes for each entry: 5000 lines give 80000 bytes, and the 4096
    // entries kept make 65536.
    const std::string entry = "routing entry=00,08,61,f8,de,62,f8,de,63,f8,de,60,f8,de,00,00\n";
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += entry;
    }
    const Result result = Parse(text);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.model.routing.entries.size(), 4096u);  // 65536 bytes: past 0xffff
    // The size stops at the highest 16-bit value; 65536 cut to 16 bits would read as 0.
    EXPECT_EQ(result.model.routing.Needed(), 0xFFFF);
    // The bad entry comes 904 lines after the last one kept and must still be refused, with the
    // right line number.
    EXPECT_EQ(Parse(text + "routing entry=00\n").error, "m.txt:5001: bad value '00' for entry");
}

}  // namespace
