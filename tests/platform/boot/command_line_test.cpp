// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The prompt's reading of a line: which command, the command tail as DOS's
// shell gives it, and the file of "> NAME".
#include <gtest/gtest.h>

#include <string>

#include "platform/boot/prompt.h"

namespace {

// Runs ParsePromptLine over typed lines and compares the Command it returns with what is expected.
// A LineCase row holds one line, the kind it must parse to and, for a program, the path, tail and
// output file. The parameterised test decides from the row's null pointers which of those fields
// to compare, and reads the counted texts through Text. Two plain tests after the table build
// their own lines, for the limit on the tail's length and for the word reported with an unknown
// command.
struct LineCase {
    const char* line;
    CommandKind kind;
    const char* programPath;  // nullptr: not a program
    const char* tail;
    const char* outputFile;  // nullptr: no "> NAME"
};

// The parser returns these texts as a pointer and a length, so the string is cut by the length and
// not at a NUL. A null pointer becomes an empty string, so a caller that must tell absent from
// empty has to compare the pointer itself.
std::string Text(const char* text, uint16_t length) {
    return text == nullptr ? std::string() : std::string(text, length);
}

// The instantiation's prefix names the parameterised suite Lines/CommandLineTest, so the plain
// tests below can use the name CommandLineTest without this fixture.
class CommandLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ReadsTheLineAsTheShellDoes) {
    const LineCase& c = GetParam();
    const std::string line = c.line;
    const Command command = ParsePromptLine(line.c_str(), static_cast<uint16_t>(line.size()));
    EXPECT_EQ(command.kind, c.kind);
    if (c.programPath != nullptr) {
        // A null path ends the case here, before the path and tail are compared. The tail is
        // compared for program rows only; the empty tails in the other rows just fill the field.
        ASSERT_NE(command.programPath, nullptr);
        EXPECT_STREQ(command.programPath, c.programPath);
        EXPECT_EQ(Text(command.tail, command.tailLength), c.tail);
    }
    if (c.outputFile != nullptr) {
        EXPECT_EQ(Text(command.outputFile, command.outputFileLength), c.outputFile);
    } else if (c.kind == CommandKind::program) {
        // Compares the pointer and not Text's result, which would let an empty file name pass for
        // none. For kinds other than program a null outputFile in the row means that nothing is
        // checked.
        EXPECT_EQ(command.outputFile, nullptr);
    }
}

const char* kBusroll = "\\BIN\\BUSROLL.COM";
const char* kBusdump = "\\BIN\\BUSDUMP.COM";

// Blanks before the name and at the end of the line are dropped, but those between the name and
// the tail stay: "  BusRoll.Com  -r  " gives "  -r". When a line has several special characters, a
// pipe is reported before input redirection, and input redirection before "> NAME". An unknown
// word stays unknown even with "> NAME" after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    testing::Values(
        LineCase{"BUSROLL", CommandKind::program, kBusroll, "", nullptr},
        LineCase{"BUSROLL -v", CommandKind::program, kBusroll, " -v", nullptr},
        LineCase{"busroll -v -b", CommandKind::program, kBusroll, " -v -b", nullptr},
        // The switch character ends the name and starts the tail.
        LineCase{"BUSROLL/v", CommandKind::program, kBusroll, "/v", nullptr},
        LineCase{"  BusRoll.Com  -r  ", CommandKind::program, kBusroll, "  -r", nullptr},
        LineCase{"busdump", CommandKind::program, kBusdump, "", nullptr},
        LineCase{"BUSDUMP > PC.TXT", CommandKind::program, kBusdump, "", "PC.TXT"},
        LineCase{"BUSDUMP>pc.txt", CommandKind::program, kBusdump, "", "pc.txt"},
        LineCase{"BUSROLL -v >  OUT.TXT  ", CommandKind::program, kBusroll, " -v", "OUT.TXT"},
        LineCase{"BUSDUMP >> PC.TXT", CommandKind::badRedirection, nullptr, "", nullptr},
        LineCase{"BUSDUMP >", CommandKind::badRedirection, nullptr, "", nullptr},
        LineCase{"BUSDUMP > TWO WORDS", CommandKind::badRedirection, nullptr, "", nullptr},
        LineCase{"", CommandKind::none, nullptr, "", nullptr},
        LineCase{" \t ", CommandKind::none, nullptr, "", nullptr},
        LineCase{"help", CommandKind::help, nullptr, "", nullptr},
        LineCase{"HELP me", CommandKind::help, nullptr, "", nullptr},
        LineCase{"Reboot", CommandKind::reboot, nullptr, "", nullptr},
        LineCase{"HELP.COM", CommandKind::unknown, nullptr, "", nullptr},
        LineCase{"BUSROLLS -v", CommandKind::unknown, nullptr, "", nullptr},
        LineCase{"BUSROL", CommandKind::unknown, nullptr, "", nullptr},
        LineCase{"BUSROLL.EXE", CommandKind::unknown, nullptr, "", nullptr},
        LineCase{"A:\\BIN\\BUSROLL", CommandKind::unknown, nullptr, "", nullptr},
        // "> NAME" with nothing before it names no command.
        LineCase{"> PC.TXT", CommandKind::noCommand, nullptr, "", nullptr},
        LineCase{"  >pc.txt", CommandKind::noCommand, nullptr, "", nullptr},
        LineCase{"FOO > PC.TXT", CommandKind::unknown, nullptr, "", nullptr},
        // Only a program's output can go to a file.
        LineCase{"HELP > X", CommandKind::notSavable, nullptr, "", nullptr},
        LineCase{"reboot>x", CommandKind::notSavable, nullptr, "", nullptr},
        // Input redirection and pipes, wherever they are in the line.
        LineCase{"< X", CommandKind::inputRedirection, nullptr, "", nullptr},
        LineCase{"BUSROLL -v < IN.TXT", CommandKind::inputRedirection, nullptr, "", nullptr},
        LineCase{"BUSDUMP > PC.TXT < IN.TXT", CommandKind::inputRedirection, nullptr, "", nullptr},
        LineCase{"HELP<X", CommandKind::inputRedirection, nullptr, "", nullptr},
        LineCase{"|", CommandKind::pipe, nullptr, "", nullptr},
        LineCase{"BUSROLL -v | MORE", CommandKind::pipe, nullptr, "", nullptr},
        LineCase{"HELP | X", CommandKind::pipe, nullptr, "", nullptr},
        LineCase{"BUSROLL < IN.TXT | MORE", CommandKind::pipe, nullptr, "", nullptr}));

TEST(CommandLineTest, TakesATailOf126CharactersAndRefusesALongerOne) {
    // The blank after the name counts: 1 + 125 characters make the 126.
    const std::string tail126 = " " + std::string(125, 'x');
    std::string line = "BUSROLL" + tail126;
    Command command = ParsePromptLine(line.c_str(), static_cast<uint16_t>(line.size()));
    EXPECT_EQ(command.kind, CommandKind::program);
    EXPECT_EQ(command.tailLength, 126);
    // The blanks before "> NAME" are not the tail's: they do not count.
    line += "   > PC.TXT";
    command = ParsePromptLine(line.c_str(), static_cast<uint16_t>(line.size()));
    EXPECT_EQ(command.kind, CommandKind::program);
    EXPECT_EQ(command.tailLength, 126);
    // Built afresh, without the redirection, so that the tail's 127 characters are the one reason
    // for the refusal.
    line = "BUSROLL" + tail126 + "y";
    command = ParsePromptLine(line.c_str(), static_cast<uint16_t>(line.size()));
    EXPECT_EQ(command.kind, CommandKind::tooLong);
}

// The word is given as typed, in lower case here, without the blanks before it or the tail after
// it, so a message can quote it.
TEST(CommandLineTest, GivesTheWordOfAnUnknownCommand) {
    const std::string line = "  foobar -v";
    const Command command = ParsePromptLine(line.c_str(), static_cast<uint16_t>(line.size()));
    EXPECT_EQ(command.kind, CommandKind::unknown);
    EXPECT_EQ(Text(command.name, command.nameLength), "foobar");
}

}  // namespace
