// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The long options of busroll and busroll-sim: only before the first other
// word, `--` ending them.
#include "programs/host_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

LeadingOptions Read(std::vector<std::string> words, unsigned known) {
    std::vector<char*> argv;
    static char program[] = "busroll";
    argv.push_back(program);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    return ReadLeadingOptions(static_cast<int>(argv.size()), argv.data(), known);
}

constexpr unsigned kBusroll = kOptionHelp | kOptionVersion | kOptionDosBytes | kOptionMachineFile;
constexpr unsigned kSimulator = kOptionHelp | kOptionVersion;

TEST(HostOptionsTest, OptionsBeforeTheFirstWord) {
    const struct Case {
        std::vector<std::string> words;
        unsigned known;
        unsigned given;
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
        unsigned answer;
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
        {{"-v", "--machine-file"}, kBusroll, 0, ""},               // likewise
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
        {{"pc.txt", "--help"}, kSimulator, 0, ""},
        {{"--machine-file", "-v"}, kSimulator, 0, ""},  // not busroll-sim's: its file
    };
    for (const Case& c : cases) {
        const LeadingOptions options = Read(c.words, c.known);
        std::string words;
        for (const std::string& word : c.words) {
            words += word + " ";
        }
        EXPECT_EQ(options.answer, c.answer) << words;
        EXPECT_EQ(options.contradiction, c.contradiction) << words;
    }
}

}  // namespace
