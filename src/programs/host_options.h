// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The long options of the host programs (busroll, busroll-sim), read as
// Linux programs read them: only before the first other word, `--` ending
// them. Every word after them belongs to the program's own arguments.
//
// One rule for all of them: --help and --version answer whatever else is
// given (the first of them), as GNU programs do; any other long option
// given twice, with a long option that it does not combine with, or, when
// it takes no words, with words after it, is refused. So is a word that
// begins with "--" and is none of them, an option's value that is missing
// (or is the next option), and a long option or `--` after the words,
// where the program would take it as a word of its command tail; after a
// leading `--` every word is the program's.
#pragma once
#include <stdint.h>

#include <string>
#include <string_view>

enum HostOption : unsigned {
    kOptionHelp = 1u << 0,
    kOptionVersion = 1u << 1,
    kOptionDosBytes = 1u << 2,     // busroll: the program's bytes unchanged
    kOptionMachineFile = 1u << 3,  // busroll: print the machine file
    kOptionIds = 1u << 4,          // --ids FILE: the name database to serve
};

struct LeadingOptions {
    unsigned given = 0;       // HostOption bits
    int firstWord = 1;        // argv index of the first word after them
    bool endedByDashes = false;  // a `--` ended them
    unsigned answer = 0;      // the first of kOptionHelp and kOptionVersion given
    // The first thing given that breaks the rule, naming both parts
    // ("--machine-file takes no words: -v"); empty when none does.
    std::string contradiction;
    const char* idsFile = nullptr;  // the FILE of --ids FILE
    // The first word that begins with "--" and is no option of the
    // program (before the words, or among them unless a `--` came first).
    const char* unknownOption = nullptr;
};

// The options of `known` at the start of argv[1..]; the first word that
// is none of them (or follows `--`) is where the rest begins.
LeadingOptions ReadLeadingOptions(int argc, char** argv, unsigned known);

// --help prints `usage` and --version "PROGRAM VERSION" and the licence on
// standard output, whichever of them came first. Gives the exit status
// for them (0, or 2 when standard output fails), or -1 when neither was
// given.
int AnswerHelpOrVersion(const LeadingOptions& options, const char* program, std::string_view usage);

// The contradiction, if any, as one line on standard error; gives exit
// status 2 for it, or -1 when there is none.
int RefuseContradiction(const LeadingOptions& options, const char* program);

// The unknown option, if any, as busroll-sim has always refused one: its
// line, then `usage`, on standard error; gives exit status 2 for it, or -1
// when there is none.
int RefuseUnknownOption(const LeadingOptions& options, const char* program,
                        std::string_view usage);

// The one note of both programs about functions of other PCI domains, on
// standard error after `source` ("busroll", "busroll-sim: FILE"); none for 0.
void NoteOtherDomains(std::string_view source, uint32_t count);
