// Host side of the seam: the long options of busroll and busroll-sim.
// The long options of the host programs (busroll, busroll-sim), read as
// Linux programs read them: only before the first other word, `--` ending
// them. Every word after them belongs to the program's own arguments.
#pragma once
#include <stdint.h>

#include <string_view>

enum HostOption : unsigned {
    kOptionHelp = 1u << 0,
    kOptionVersion = 1u << 1,
    kOptionDosBytes = 1u << 2,     // busroll: the program's bytes unchanged
    kOptionMachineFile = 1u << 3,  // busroll: print the machine file
};

struct LeadingOptions {
    unsigned given = 0;       // HostOption bits
    int firstWord = 1;        // argv index of the first word after them
    bool endedByDashes = false;  // a `--` ended them
};

// The options of `known` at the start of argv[1..]; the first word that
// is none of them (or follows `--`) is where the rest begins.
LeadingOptions ReadLeadingOptions(int argc, char** argv, unsigned known);

// --help prints `usage` and --version "PROGRAM VERSION" on standard output.
// Gives the exit status for them (0, or 2 when standard output fails), or
// -1 when neither was given.
int AnswerHelpOrVersion(const LeadingOptions& options, const char* program, std::string_view usage);

// The one note of both programs about functions of other PCI domains, on
// standard error after `source` ("busroll", "busroll-sim: FILE"); none for 0.
void NoteOtherDomains(std::string_view source, uint32_t count);
