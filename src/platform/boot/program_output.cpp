// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Standard output goes to the file of "> NAME" alone when the line named
// one, else to the console. The pager counts the lines written to the screen; when a screen's worth
// (its rows less the one for the prompt) has gone by and more comes, it
// shows "-- More --" on the screen only and waits for a key from either
// side. Esc lets the rest of the run's output through without stopping.
#include "platform/boot/program_output.h"

#include "platform/boot/bios.h"
#include "platform/boot/console.h"
#include "platform/boot/output_file.h"

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr const char* kMorePrompt = "-- More --";

struct OutputState {
    bool paged;
    bool toFile;
    uint16_t linesOnScreen;
    uint8_t lastByte;
};

OutputState output;

void ScreenPrint(const char* text) {
    for (; *text != '\0'; ++text) {
        ScreenPut(static_cast<uint8_t>(*text));
    }
}

void PauseScreen() {
    ScreenPrint(kMorePrompt);
    KeySource source;
    const uint8_t key = ReadKey(source);
    ScreenPrint("\r          \r");
    if (key == kEscape) {
        output.paged = false;
    }
    output.linesOnScreen = 0;
}

}  // namespace

void BeginProgramOutput(bool paged, bool toFile) {
    output = OutputState{paged, toFile, 0, '\n'};
}

void ProgramOutput(uint8_t byte) {
    // As DOS's shell redirects it: to the file, and not to the console.
    if (output.toFile) {
        OutputFileByte(byte);
        return;
    }
    if (output.paged && output.linesOnScreen >= ScreenRows() - 1) {
        PauseScreen();
    }
    ConsolePut(byte);
    if (byte == '\n') {
        ++output.linesOnScreen;
    }
    output.lastByte = byte;
}

void EndProgramOutput() {
    if (output.lastByte != '\n') {
        ConsolePrint("\r\n");
    }
}
