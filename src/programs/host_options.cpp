// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The long options of busroll and busroll-sim.
#include "programs/host_options.h"

#include <cstdio>
#include <cstring>

#include "platform/machine_file/machine_text.h"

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

// A word of the command line as a message shows it: escaped, so that no
// control byte reaches the terminal, and cut when long.
std::string Shown(const char* word) {
    return ShownText(word, false, kShownNameBytes);
}

bool LooksLikeLongOption(const char* word) {
    return word[0] == '-' && word[1] == '-';
}

// The value of an option that takes one: the next argument, unless it is
// missing, empty or itself looks like an option (a file named so is given
// as ./NAME).
std::string MissingValue(const OptionWord& option, const char* next) {
    if (next == nullptr || next[0] == '\0') {
        return std::string(option.word) + " needs a FILE";
    }
    if (next[0] == '-') {
        return std::string(option.word) + " needs a FILE, not the option " + Shown(next) +
               " (a file of that name: ./" + Shown(next) + ")";
    }
    return {};
}

// After the first word every word that begins with "--" is refused: a long
// option or `--` there would reach the program as a word of its command
// tail. `first` is that first word's index.
void RefuseLongOptionsAmongWords(int argc, char** argv, unsigned known, int first,
                                 LeadingOptions& options) {
    for (int i = first; i < argc; ++i) {
        const char* word = argv[i];
        if (!LooksLikeLongOption(word)) {
            continue;
        }
        if (std::strcmp(word, "--") != 0 && FindOption(word, known) == nullptr) {
            options.unknownOption = word;
        } else if (options.contradiction.empty()) {
            options.contradiction = std::string(word) + " stands after the word " +
                                    Shown(argv[first]) + ": long options go before the words";
        }
        return;
    }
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
            if (LooksLikeLongOption(word)) {
                options.unknownOption = word;
                return options;
            }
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
            const char* next = options.firstWord + 1 < argc ? argv[options.firstWord + 1] : nullptr;
            const std::string missing = MissingValue(*option, next);
            if (!missing.empty()) {
                if (options.contradiction.empty()) {
                    options.contradiction = missing;
                }
                return options;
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
    if (!options.endedByDashes) {
        RefuseLongOptionsAmongWords(argc, argv, known, options.firstWord, options);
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

int RefuseUnknownOption(const LeadingOptions& options, const char* program,
                        std::string_view usage) {
    if (options.unknownOption == nullptr) {
        return -1;
    }
    std::fprintf(stderr, "%s: unknown option %s\n", program, Shown(options.unknownOption).c_str());
    std::fwrite(usage.data(), 1, usage.size(), stderr);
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
