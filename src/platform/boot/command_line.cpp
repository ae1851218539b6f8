// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The command's name ends where DOS's shell ends it: at a blank, a switch
// character or another separator; the tail is the rest of the line from
// there, "> NAME" taken off, without the blanks before the '>'. So
// "BUSROLL -v" gives the tail " -v" and "BUSROLL/v" the tail "/v".
#include "platform/boot/prompt.h"

namespace {

constexpr uint16_t kLongestTail = 126;

struct KnownCommand {
    const char* name;
    CommandKind kind;
    const char* programPath;
};

constexpr KnownCommand kCommands[] = {
    {"BUSROLL", CommandKind::program, "\\BIN\\BUSROLL.COM"},
    {"BUSDUMP", CommandKind::program, "\\BIN\\BUSDUMP.COM"},
    {"HELP", CommandKind::help, nullptr},
    {"REBOOT", CommandKind::reboot, nullptr},
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EndsName(char c) {
    for (const char* separators = " \t/,;=+<>|\""; *separators != '\0'; ++separators) {
        if (c == *separators) {
            return true;
        }
    }
    return false;
}

char UpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// name (of length) is command, in either case, with or without ".COM"
// for a program.
bool NameIs(const char* name, uint16_t length, const KnownCommand& command) {
    uint16_t i = 0;
    for (; command.name[i] != '\0'; ++i) {
        if (i == length || UpperCase(name[i]) != command.name[i]) {
            return false;
        }
    }
    if (i == length) {
        return true;
    }
    const char* extension = ".COM";
    if (command.kind != CommandKind::program || length != i + 4) {
        return false;
    }
    for (uint16_t j = 0; j < 4; ++j) {
        if (UpperCase(name[i + j]) != extension[j]) {
            return false;
        }
    }
    return true;
}

// Whether the line holds character c anywhere.
bool Holds(const char* line, uint16_t length, char c) {
    for (uint16_t i = 0; i < length; ++i) {
        if (line[i] == c) {
            return true;
        }
    }
    return false;
}

}  // namespace

Command ParsePromptLine(const char* line, uint16_t length) {
    Command command{CommandKind::none, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
    uint16_t position = 0;
    while (position < length && IsBlank(line[position])) {
        ++position;
    }
    const uint16_t nameStart = position;
    while (position < length && !EndsName(line[position])) {
        ++position;
    }
    command.name = line + nameStart;
    command.nameLength = static_cast<uint16_t>(position - nameStart);

    uint16_t tailEnd = length;
    for (uint16_t i = position; i < length; ++i) {
        if (line[i] == '>') {
            tailEnd = i;
            break;
        }
    }
    if (tailEnd < length) {
        uint16_t start = tailEnd + 1;
        uint16_t end = length;
        while (start < end && IsBlank(line[start])) {
            ++start;
        }
        while (end > start && IsBlank(line[end - 1])) {
            --end;
        }
        command.outputFile = line + start;
        command.outputFileLength = static_cast<uint16_t>(end - start);
    }
    while (tailEnd > position && IsBlank(line[tailEnd - 1])) {
        --tailEnd;
    }
    // A pipe or an input file asks for what the prompt does not have; the
    // shell sees both anywhere in the line.
    if (Holds(line, length, '|')) {
        command.kind = CommandKind::pipe;
        return command;
    }
    if (Holds(line, length, '<')) {
        command.kind = CommandKind::inputRedirection;
        return command;
    }
    if (command.nameLength == 0) {
        if (command.outputFile != nullptr) {
            command.kind = CommandKind::noCommand;
        } else {
            command.kind = tailEnd > position ? CommandKind::unknown : CommandKind::none;
        }
        return command;
    }
    command.kind = CommandKind::unknown;
    for (const KnownCommand& known : kCommands) {
        if (NameIs(command.name, command.nameLength, known)) {
            command.kind = known.kind;
            command.programPath = known.programPath;
        }
    }
    command.tail = line + position;
    const uint16_t tailLength = static_cast<uint16_t>(tailEnd - position);
    if (command.kind != CommandKind::program) {
        if (command.kind != CommandKind::unknown && command.outputFile != nullptr) {
            command.kind = CommandKind::notSavable;
        }
        return command;
    }
    if (tailLength > kLongestTail) {
        command.kind = CommandKind::tooLong;
        return command;
    }
    command.tailLength = static_cast<uint8_t>(tailLength);
    if (command.outputFile != nullptr) {
        // ">>" (append) and a name with blanks in it are not a file name.
        for (uint16_t i = 0; i < command.outputFileLength; ++i) {
            if (command.outputFile[i] == '>' || IsBlank(command.outputFile[i])) {
                command.kind = CommandKind::badRedirection;
            }
        }
        if (command.outputFileLength == 0) {
            command.kind = CommandKind::badRedirection;
        }
    }
    return command;
}
