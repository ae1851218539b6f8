// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The long options of busroll and busroll-sim: only before the first other
// word, `--` ending them.
#include "programs/host_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The strings are taken by value and are gone once the call is over, so pointers in the answer
// that lead into argv must not be followed afterwards. The tests that call this look at the
// numbers, the flag and the contradiction text, and leave unknownOption and idsFile to
// ReadInPlace.
LeadingOptions Read(std::vector<std::string> words, unsigned known) {
    std::vector<char*> argv;
    // An array rather than a literal, since argv holds pointers to writable char; static, so that
    // it outlives the call.
    static char program[] = "busroll";
    argv.push_back(program);
    // By reference: with a copy per turn, the pointers stored in argv would dangle before the
    // options are read.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // The count includes the program name, so no words gives 1. No null pointer closes this argv
    // as it does main's, so the count is the one bound on reading it.
    return ReadLeadingOptions(static_cast<int>(argv.size()), argv.data(), known);
}

// The same over words that outlive the answer, whose pointers point into them.
LeadingOptions ReadInPlace(std::vector<std::string>& words, unsigned known) {
    std::vector<char*> argv;
    static char program[] = "busroll";
    argv.push_back(program);
    for (std::string& word : words) {
        // The caller must not change, grow or destroy the vector while it uses the answer: short
        // strings may keep their characters inside the string object itself.
        argv.push_back(word.data());
    }
    return ReadLeadingOptions(static_cast<int>(argv.size()), argv.data(), known);
}

// The sets of options passed as `known`. The same word reads differently under each: --dos-bytes
// is taken under kBusroll, but under kSimulator it ends the options with firstWord still 1.
// kOptionIds is in neither; the last test adds it.
constexpr unsigned kBusroll = kOptionHelp | kOptionVersion | kOptionDosBytes | kOptionMachineFile;
constexpr unsigned kSimulator = kOptionHelp | kOptionVersion;

TEST(HostOptionsTest, OptionsBeforeTheFirstWord) {
    const struct Case {
        std::vector<std::string> words;
        unsigned known;
        // The option bits joined by OR: --version --help gives both, in either order the same
        // value.
        unsigned given;
        // An index into argv, where 0 is the program, so the first word is 1. With no words left
        // it equals the count: --machine-file alone gives 2. A "--" that ends the options is
        // passed over, but a second one is a word: in --dos-bytes -- -- -r it is 3.
        int firstWord;
        bool endedByDashes;
    } cases[] = {
        {{}, kBusroll, 0, 1, false},
        {{"-v"}, kBusroll, 0, 1, false},
        {{"--dos-bytes", "-v", "--help"}, kBusroll, kOptionDosBytes, 2, false},
        {{"--machine-file"}, kBusroll, kOptionMachineFile, 2, false},
        {{"--version", "--help"}, kBusroll, kOptionVersion | kOptionHelp, 3, false},
        {{"--", "--help"}, kBusroll, 0, 2, true},
        {{"--dos-bytes", "--", "--", "-r"}, kBusroll, kOptionDosBytes, 3, true},
        {{"--helpme"}, kBusroll, 0, 1, false},
        {{"-help"}, kBusroll, 0, 1, false},
        {{"--dos-bytes", "x.txt"}, kSimulator, 0, 1, false},  // not busroll-sim's
        {{"--help", "x.txt"}, kSimulator, kOptionHelp, 2, false},
        {{"--", "-x.txt"}, kSimulator, 0, 2, true},
    };
    for (const Case& c : cases) {
        const LeadingOptions options = Read(c.words, c.known);
        // The words joined into one line, to tell in a failure which case it was.
        std::string words;
        for (const std::string& word : c.words) {
            words += word + " ";
        }
        EXPECT_EQ(options.given, c.given) << words;
        EXPECT_EQ(options.firstWord, c.firstWord) << words;
        EXPECT_EQ(options.endedByDashes, c.endedByDashes) << words;
    }
}

// --help and --version: the first of them answers, whatever else is given.
// Any other long option given twice, with one that it does not combine
// with, or (taking no words) with words: refused, naming both parts.
TEST(HostOptionsTest, OneRuleForEveryLongOption) {
    const struct Case {
        std::vector<std::string> words;
        unsigned known;
        // One bit or 0, unlike `given`: of --version --help it holds kOptionVersion alone.
        unsigned answer;
        // Empty when nothing clashes. It is filled in even beside an answer, as in --machine-file
        // --version -v, so a caller has to decide which goes first. One clash is told: --dos-bytes
        // --machine-file -v names the pair, in the order given, and not the word -v.
        const char* contradiction;
    } cases[] = {
        {{"--dos-bytes", "-v"}, kBusroll, 0, ""},
        {{"--machine-file"}, kBusroll, 0, ""},
        {{"--machine-file", "--"}, kBusroll, 0, ""},
        {{"--machine-file", "-v"}, kBusroll, 0, "--machine-file takes no words: -v"},
        {{"--machine-file", "--", "-v"}, kBusroll, 0, "--machine-file takes no words: -v"},
        {{"--machine-file", "x"}, kBusroll, 0, "--machine-file takes no words: x"},
        {{"--machine-file", "--dos-bytes"}, kBusroll, 0,
         "--machine-file and --dos-bytes do not go together"},
        {{"--dos-bytes", "--machine-file", "-v"}, kBusroll, 0,
         "--dos-bytes and --machine-file do not go together"},
        {{"--dos-bytes", "--dos-bytes"}, kBusroll, 0, "--dos-bytes is given twice"},
        {{"--machine-file", "--machine-file"}, kBusroll, 0, "--machine-file is given twice"},
        {{"--dos-bytes", "--", "--dos-bytes"}, kBusroll, 0, ""},  // a word of the tail
        {{"-v", "--machine-file"}, kBusroll, 0,
         "--machine-file stands after the word -v: long options go before the words"},
        {{"--help", "-v"}, kBusroll, kOptionHelp, ""},
        {{"--version", "--help"}, kBusroll, kOptionVersion, ""},
        {{"--help", "--version"}, kBusroll, kOptionHelp, ""},
        {{"--help", "--help"}, kBusroll, kOptionHelp, ""},
        {{"--machine-file", "--version", "-v"}, kBusroll, kOptionVersion,
         "--machine-file takes no words: -v"},
        {{"--dos-bytes", "--dos-bytes", "--help"}, kBusroll, kOptionHelp,
         "--dos-bytes is given twice"},
        {{"--help", "pc.txt", "-v"}, kSimulator, kOptionHelp, ""},
        {{"--version", "--version"}, kSimulator, kOptionVersion, ""},
        {{"pc.txt", "--help"}, kSimulator, 0,
         "--help stands after the word pc.txt: long options go before the words"},
        {{"--machine-file", "-v"}, kSimulator, 0, ""},  // not busroll-sim's: its file
    };
    for (const Case& c : cases) {
        // The strings Read worked on are gone when the checks below run, so the message needs its
        // own copy of a word such as -v.
        const LeadingOptions options = Read(c.words, c.known);
        std::string words;
        for (const std::string& word : c.words) {
            words += word + " ";
        }
        EXPECT_EQ(options.answer, c.answer) << words;
        EXPECT_EQ(options.contradiction, c.contradiction) << words;
    }
}

// A word that begins with "--" is an option or refused: an unknown one
// (a word of the command tail only after "--"), a value that is missing
// (at the end, empty, or the next option), and a long option or "--" after
// the words, where the program would take it as a word of its tail.
TEST(HostOptionsTest, WordsThatLookLikeOptionsAreOptionsOrRefused) {
    constexpr unsigned kBusrollIds = kBusroll | kOptionIds;
    constexpr unsigned kSimulatorIds = kSimulator | kOptionIds;
    // The shared end of the messages for an option after the words. They name the first word, not
    // the nearest: -i x --dos-bytes names -i.
    const char* const kAfter = " long options go before the words";
    const struct Case {
        std::vector<std::string> words;
        unsigned known;
        unsigned answer;
        // A std::string here, as some of the messages are put together with kAfter.
        std::string contradiction;
        // Null when there is none. An unknown option is reported even after a word, as in -v
        // --bogus, and then without a contradiction; a known one in that place gives the
        // contradiction instead.
        const char* unknownOption;
        // Null unless --ids got a usable value. In --ids ./-i -i the value is ./-i, which does not
        // begin with a dash, and the second -i is left as a word.
        const char* idsFile;
    } cases[] = {
        {{"--bogus"}, kBusrollIds, 0, "", "--bogus", nullptr},
        {{"--Help"}, kBusrollIds, 0, "", "--Help", nullptr},
        {{"--ids=F", "-i"}, kBusrollIds, 0, "", "--ids=F", nullptr},
        {{"--dos-bytes", "--bogus", "-v"}, kBusrollIds, 0, "", "--bogus", nullptr},
        {{"-v", "--bogus"}, kBusrollIds, 0, "", "--bogus", nullptr},
        {{"--help", "--bogus"}, kBusrollIds, kOptionHelp, "", "--bogus", nullptr},
        {{"--", "--bogus", "--ids", "F"}, kBusrollIds, 0, "", nullptr, nullptr},
        {{"--ids"}, kBusrollIds, 0, "--ids needs a FILE", nullptr, nullptr},
        {{"--ids", ""}, kBusrollIds, 0, "--ids needs a FILE", nullptr, nullptr},
        {{"--ids", "-i"}, kBusrollIds, 0,
         "--ids needs a FILE, not the option -i (a file of that name: ./-i)", nullptr, nullptr},
        {{"--ids", "--dos-bytes", "-v"}, kBusrollIds, 0,
         "--ids needs a FILE, not the option --dos-bytes (a file of that name: ./--dos-bytes)",
         nullptr, nullptr},
        {{"--ids", "./-i", "-i"}, kBusrollIds, 0, "", nullptr, "./-i"},
        {{"--ids", "F", "--dos-bytes", "-i"}, kBusrollIds, 0, "", nullptr, "F"},
        {{"-i", "--ids", "F"}, kBusrollIds, 0,
         std::string("--ids stands after the word -i:") + kAfter, nullptr, nullptr},
        {{"-i", "x", "--dos-bytes"}, kBusrollIds, 0,
         std::string("--dos-bytes stands after the word -i:") + kAfter, nullptr, nullptr},
        {{"-v", "--"}, kBusrollIds, 0, std::string("-- stands after the word -v:") + kAfter,
         nullptr, nullptr},
        {{"--ids", "F", "pc.txt", "-i"}, kSimulatorIds, 0, "", nullptr, "F"},
        {{"pc.txt", "-i", "--ids", "F"}, kSimulatorIds, 0,
         std::string("--ids stands after the word pc.txt:") + kAfter, nullptr, nullptr},
        {{"pc.txt", "--bogus"}, kSimulatorIds, 0, "", "--bogus", nullptr},
        {{"--ids"}, kSimulatorIds, 0, "--ids needs a FILE", nullptr, nullptr},
        {{"--", "pc.txt", "-i", "--ids", "F"}, kSimulatorIds, 0, "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A copy, because the cases are const and argv needs writable characters. It has to live
        // until the last check of the turn, which reads through pointers into it.
        std::vector<std::string> argumentWords = c.words;
        const LeadingOptions options = ReadInPlace(argumentWords, c.known);
        std::string words;
        for (const std::string& word : c.words) {
            // Quoted, so that the empty word of --ids '' can be seen in a failure message.
            words += "'" + word + "' ";
        }
        EXPECT_EQ(options.answer, c.answer) << words;
        EXPECT_EQ(options.contradiction, c.contradiction) << words;
        // Compares the text, where EXPECT_EQ would compare addresses. Two null pointers count as
        // equal, and null differs from an empty string, so this also tells "none" from "empty".
        EXPECT_STREQ(options.unknownOption, c.unknownOption) << words;
        EXPECT_STREQ(options.idsFile, c.idsFile) << words;
    }
}

}  // namespace
