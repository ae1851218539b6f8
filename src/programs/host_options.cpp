// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The long options of busroll and busroll-sim.
#include "programs/host_options.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kAnswering = kOptionHelp | kOptionVersion;

struct OptionWord {
    const char* word;
    HostOption option;
    bool takesWords;    // words may follow it
    bool takesValue;    // the next argument is its value (--ids FILE)
    unsigned goesWith;  // the other long options it combines with
};

// --help and --version answer before the rule is looked at: they combine
// with everything.
constexpr OptionWord kOptionWords[] = {
    {"--help", kOptionHelp, true, false, ~0u},
    {"--version", kOptionVersion, true, false, ~0u},
    {"--dos-bytes", kOptionDosBytes, true, false, kAnswering | kOptionIds},
    {"--machine-file", kOptionMachineFile, false, false, kAnswering},
    {"--ids", kOptionIds, true, true, kAnswering | kOptionDosBytes},
};

const OptionWord* FindOption(const char* word, unsigned known) {
    for (const OptionWord& candidate : kOptionWords) {
        if ((known & candidate.option) != 0 && std::strcmp(word, candidate.word) == 0) {
            return &candidate;
        }
    }
    return nullptr;
}

// What `added` breaks when the options of `given` came before it.
std::string Contradiction(unsigned given, const OptionWord& added) {
    if ((added.option & kAnswering) != 0) {
        return {};
    }
    if ((given & added.option) != 0) {
        return std::string(added.word) + " is given twice";
    }
    for (const OptionWord& earlier : kOptionWords) {
        if ((given & earlier.option) != 0 &&
            ((earlier.goesWith & added.option) == 0 || (added.goesWith & earlier.option) == 0)) {
            return std::string(earlier.word) + " and " + added.word + " do not go together";
        }
    }
    return {};
}

}  // namespace

LeadingOptions ReadLeadingOptions(int argc, char** argv, unsigned known) {
    LeadingOptions options;
    for (; options.firstWord < argc; ++options.firstWord) {
        const char* word = argv[options.firstWord];
        if (std::strcmp(word, "--") == 0) {
            options.endedByDashes = true;
            ++options.firstWord;
            break;
        }
        const OptionWord* option = FindOption(word, known);
        if (option == nullptr) {
            break;
        }
        if ((option->option & kAnswering) != 0 && options.answer == 0) {
            options.answer = option->option;
        }
        if (options.contradiction.empty()) {
            options.contradiction = Contradiction(options.given, *option);
        }
        options.given |= option->option;
        if (option->takesValue) {
            if (options.firstWord + 1 >= argc) {
                if (options.contradiction.empty()) {
                    options.contradiction = std::string(option->word) + " needs a FILE";
                }
                ++options.firstWord;
                break;
            }
            options.idsFile = argv[++options.firstWord];
        }
    }
    if (options.contradiction.empty() && options.firstWord < argc) {
        for (const OptionWord& rule : kOptionWords) {
            if ((options.given & rule.option) != 0 && !rule.takesWords) {
                options.contradiction =
                    std::string(rule.word) + " takes no words: " + argv[options.firstWord];
                break;
            }
        }
    }
    return options;
}

int AnswerHelpOrVersion(const LeadingOptions& options, const char* program, std::string_view usage) {
    if (options.answer == kOptionHelp) {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
    } else if (options.answer == kOptionVersion) {
        std::printf("%s %s\n%s\n", program, BUSROLL_VERSION,
                    "Copyright The Busroll authors; GPL-2.0-or-later (GNU GPL version 2 or later)");
    } else {
        return -1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror(program);
        return 2;
    }
    return 0;
}

int RefuseContradiction(const LeadingOptions& options, const char* program) {
    if (options.contradiction.empty()) {
        return -1;
    }
    std::fprintf(stderr, "%s: %s (%s --help)\n", program, options.contradiction.c_str(), program);
    return 2;
}

void NoteOtherDomains(std::string_view source, uint32_t count) {
    if (count != 0) {
        std::fprintf(stderr,
                     "%.*s: %u function%s of other PCI domains left out "
                     "(a PCI BIOS reaches domain 0000 only)\n",
                     static_cast<int>(source.size()), source.data(), static_cast<unsigned>(count),
                     count == 1 ? "" : "s");
    }
}
