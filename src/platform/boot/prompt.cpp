// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The loop of the prompt: read a line, run what it names, say how it ended.
#include "platform/boot/prompt.h"

#include "platform/boot/bios.h"
#include "platform/boot/console.h"
#include "platform/boot/disk.h"
#include "platform/boot/fat12_volume.h"
#include "platform/boot/output_file.h"
#include "platform/boot/program_output.h"
#include "platform/boot/program_run.h"

namespace {

// The limit of 255 in RunPrompt's message is this size less one, so the two change together.
constexpr uint16_t kLineCapacity = 256;
constexpr const char* kPromptText = "Busroll> ";

// One buffer serves every line: a command is parsed and run to its end before ReadLine fills it
// again.
char line[kLineCapacity];

void PrintHelp() {
    ConsolePrint(
        "BUSROLL [options]  list the PCI functions; BUSROLL -? names the options\r\n"
        "BUSDUMP            print this PC as a machine file\r\n"
        "... > NAME         save the output as file NAME on this disk in place of\r\n"
        "                   the screen, for instance BUSDUMP > PC.TXT\r\n"
        "HELP               this text\r\n"
        "REBOOT             restart the PC\r\n"
        "The screen stops at each full page when the command was typed on the\r\n"
        "keyboard: any key goes on, Esc lets the rest through. COM1 (9600 8N1)\r\n"
        "shows the same and takes commands too, without stopping.\r\n");
}

// Prints by count, so the text needs no NUL after it.
void PrintWord(const char* text, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) {
        ConsolePut(static_cast<uint8_t>(text[i]));
    }
}

// The order matters: the disk is mounted before the output file's directory entry is sought on it,
// and the output state is set before the program can print its first byte.
void RunProgramCommand(const Command& command, KeySource source) {
    // The initializer zeroes the rest, which ends the string, as the loop copies no NUL. That
    // leaves room for 29 characters of programPath; "\BIN\BUSROLL.COM" has 16 and fills path[2] to
    // path[17].
    char path[32] = {TheVolume().driveLetter, ':'};
    for (uint16_t i = 0; command.programPath[i] != '\0'; ++i) {
        path[2 + i] = command.programPath[i];
    }
    // Read the disk afresh for every run: a floppy may have been changed.
    if (!MountVolume(BootDrive())) {
        ConsolePrint("The boot disk's FAT12 file system cannot be read: nothing run\r\n");
        return;
    }
    const bool toFile = command.outputFile != nullptr;
    // A refused name ends the command before anything is loaded; BeginOutputFile has already
    // printed the reason.
    if (toFile && !BeginOutputFile(command.outputFile, command.outputFileLength)) {
        return;
    }
    BeginProgramOutput(source == KeySource::keyboard, toFile);
    const int16_t code = RunComProgram(path, command.tail, command.tailLength);
    // A program's code is one byte, 0 to 255, so a negative value can only mean that loading
    // failed. RunComProgram has said why, and FinishOutputFile is not called.
    if (code < 0) {
        return;
    }
    // Must come before the status line, which would otherwise join an unfinished last line of the
    // program. With toFile the last byte stays the '\n' set at the start, so nothing is added.
    EndProgramOutput();
    ConsolePrint("Exit status ");
    ConsolePrintNumber(static_cast<uint32_t>(code));
    ConsolePrint("\r\n");
    if (toFile) {
        // The status line above went through ConsolePrint, not ProgramOutput, so it is not in the
        // saved file.
        FinishOutputFile();
    }
}

void RunCommand(const Command& command, KeySource source) {
    switch (command.kind) {
        case CommandKind::none:
            break;
        case CommandKind::program:
            RunProgramCommand(command, source);
            break;
        case CommandKind::help:
            PrintHelp();
            break;
        case CommandKind::reboot:
            ConsolePrint("Restarting.\r\n");
            Restart();
        case CommandKind::tooLong:
            ConsolePrint("Command line too long: at most 126 characters may follow the program name\r\n");
            break;
        case CommandKind::badRedirection:
            ConsolePrint("Bad file name after '>': one DOS name of 8.3 characters was expected; nothing run\r\n");
            break;
        case CommandKind::noCommand:
            ConsolePrint("No command before '>': the program comes first, as in BUSDUMP > PC.TXT\r\n");
            break;
        case CommandKind::notSavable:
            ConsolePrint("Only what BUSROLL and BUSDUMP print can be saved with '> NAME'; nothing done\r\n");
            break;
        case CommandKind::inputRedirection:
            ConsolePrint("No input redirection ('<') here: the programs read no input; nothing run\r\n");
            break;
        case CommandKind::pipe:
            ConsolePrint("No pipes ('|') here: one program at a time; nothing run\r\n");
            break;
        case CommandKind::unknown:
            ConsolePrint("Bad command or file name: ");
            PrintWord(command.name, command.nameLength);
            ConsolePrint(" (type HELP for the commands)\r\n");
            break;
    }
}

}  // namespace

void RunPrompt() {
    for (;;) {
        ConsolePrint(kPromptText);
        uint16_t length;
        KeySource source;
        if (!ReadLine(line, kLineCapacity, length, source)) {
            ConsolePrint("Line too long: at most 255 characters; nothing run\r\n");
            continue;
        }
        // The source goes along because it decides whether the run's output is paged.
        RunCommand(ParsePromptLine(line, length), source);
    }
}
