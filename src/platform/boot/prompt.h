// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The boot edition's prompt: a command line as DOS's shell reads one.
#pragma once
#include <stdint.h>

// What one prompt line asks for.
enum class CommandKind {
    none,
    program,
    help,
    reboot,
    unknown,
    tooLong,           // a command tail of more than 126 characters
    badRedirection,    // ">>", ">" alone, two words after '>'
    noCommand,         // "> NAME" with no command before it
    notSavable,        // "> NAME" after HELP or REBOOT
    inputRedirection,  // '<' in the line
    pipe,              // '|' in the line
};

struct Command {
    CommandKind kind;
    const char* programPath;  // "\BIN\BUSROLL.COM" and so on, for a program
    const char* name;         // the word typed as the command
    uint16_t nameLength;
    const char* tail;         // the command tail, as DOS puts it in the prefix
    uint8_t tailLength;
    const char* outputFile;   // the NAME of "> NAME", or nullptr
    uint16_t outputFileLength;
};

// Reads the words of a line; the line is not changed.
Command ParsePromptLine(const char* line, uint16_t length);

[[noreturn]] void RunPrompt();
