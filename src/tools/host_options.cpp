// Host side of the seam: the long options of busroll and busroll-sim.
#include "tools/host_options.h"

#include <cstdio>
#include <cstring>

namespace {

struct OptionWord {
    const char* word;
    HostOption option;
};

// Every entry has a bit of its own, so the order of the table does not matter. Words are compared
// whole: `--help=x` matches none of them.
constexpr OptionWord kOptionWords[] = {
    {"--help", kOptionHelp},
    {"--version", kOptionVersion},
    {"--dos-bytes", kOptionDosBytes},
    {"--machine-file", kOptionMachineFile},
};

}  // namespace

// For argv {busroll, --help, -b} the loop ends with `given` 1 and `firstWord` 2, the index of -b.
LeadingOptions ReadLeadingOptions(int argc, char** argv, unsigned known) {
    LeadingOptions options;
    for (; options.firstWord < argc; ++options.firstWord) {
        const char* word = argv[options.firstWord];
        if (std::strcmp(word, "--") == 0) {
            options.endedByDashes = true;
            // The break skips the loop's own increment, so the `--` is stepped over here;
            // otherwise the program would take it as its first word.
            ++options.firstWord;
            break;
        }
        unsigned option = 0;
        for (const OptionWord& candidate : kOptionWords) {
            // An option outside `known` ends the loop like any other word and is left for the
            // caller.
            if ((known & candidate.option) != 0 && std::strcmp(word, candidate.word) == 0) {
                option = candidate.option;
            }
        }
        if (option == 0) {
            break;
        }
        options.given |= option;
    }
    return options;
}

int AnswerHelpOrVersion(const LeadingOptions& options, const char* program, std::string_view usage) {
    // Help wins when both options are given.
    if ((options.given & kOptionHelp) != 0) {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
    } else if ((options.given & kOptionVersion) != 0) {
        std::printf("%s %s\n", program, BUSROLL_VERSION);
    } else {
        return -1;
    }
    // Output may still sit in the buffer, so the flush brings a write error out now; ferror also
    // catches one from an earlier write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror(program);
        return 2;
    }
    return 0;
}

void NoteOtherDomains(std::string_view source, uint32_t count) {
    if (count != 0) {
        // A string_view need not end in a NUL, hence the explicit length, which printf takes as an
        // int.
        std::fprintf(stderr,
                     "%.*s: %u function%s of other PCI domains left out "
                     "(a PCI BIOS reaches domain 0000 only)\n",
                     static_cast<int>(source.size()), source.data(), static_cast<unsigned>(count),
                     count == 1 ? "" : "s");
    }
}
