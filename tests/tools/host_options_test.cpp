// The long options of busroll and busroll-sim: only before the first other
// word, `--` ending them.
#include "tools/host_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the words by value because argv needs writable char pointers; these point into this copy
// and dangle once the call returns.
LeadingOptions Read(std::vector<std::string> words, unsigned known) {
    std::vector<char*> argv;
    // Fills argv[0] as in main, so the first real word has index 1.
    static char program[] = "busroll";
    argv.push_back(program);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // No null pointer follows the last word, so the reader has to stop by the count.
    return ReadLeadingOptions(static_cast<int>(argv.size()), argv.data(), known);
}

// An option outside the mask counts as an ordinary word and ends the reading.
constexpr unsigned kBusroll = kOptionHelp | kOptionVersion | kOptionDosBytes | kOptionMachineFile;
constexpr unsigned kSimulator = kOptionHelp | kOptionVersion;

TEST(HostOptionsTest, OptionsBeforeTheFirstWord) {
    // firstWord is an index into argv, equal to its size when no word is left. In "--dos-bytes --
    // -- -r" the option is 1 and the first "--" is 2, so the second "--", at 3, is already an
    // ordinary word.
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
        // Joined only to name the failing case; the case without words prints as an empty string.
        std::string words;
        for (const std::string& word : c.words) {
            words += word + " ";
        }
        EXPECT_EQ(options.given, c.given) << words;
        EXPECT_EQ(options.firstWord, c.firstWord) << words;
        EXPECT_EQ(options.endedByDashes, c.endedByDashes) << words;
    }
}

}  // namespace
