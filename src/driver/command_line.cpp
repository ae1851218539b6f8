// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The command tail: tokens split at blanks and commas, each judged by one
// option letter.
#include "driver/command_line.h"

#include "run/run_state.h"
#include "platform/seam/dos_services.h"
#include "platform/seam/seam.h"
#include "text/text_output.h"

namespace {

constexpr uint16_t kCommandTailOffset = 0x81;
constexpr uint16_t kPrefixSize = 0x100;  // the tail cannot reach past the prefix

const char kUsageText[] =
    "Usage:  Busroll -b               <== Show base address registers.\r\n"
    "        Busroll -v               <== Show vendor and product info.\r\n"
    "        Busroll -r               <== Show IRQ routing table. (NEC PC-98)\r\n"
    "        Busroll -c               <== Clear error of the status register.\r\n"
    "        Busroll -p               <== Enable PCI parity error check.\r\n"
    "        Busroll -n               <== Disable PCI parity error check.\r\n$";

bool IsDelimiter(char c) {
    return c == ' ' || c == ',';
}

bool IsIntroducer(char c) {
    return c == '/' || c == '-' || c == '?';
}

char UpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Applies one option letter; false when the letter is not an option.
bool ApplyOptionLetter(char letter) {
    switch (UpperCase(letter)) {
    case 'R': options.routing = 1; return true;
    case 'B': options.bases = 1; return true;
    case 'V': options.vendor = 1; return true;
    case 'T': options.tree = 1; return true;
    case 'I': options.identify = 1; return true;
    case 'P': options.action = ConfigAction::SetParityResponse; return true;
    case 'N': options.action = ConfigAction::ClearParityResponse; return true;
    case 'C': options.action = ConfigAction::ClearStatusErrors; return true;
    case 'E': options.action = ConfigAction::NoWrite; return true;
    case 'S': options.action = ConfigAction::SetSerrEnable; return true;
    case 'W': options.action = ConfigAction::SetWriteInvalidate; return true;
    default: return false;
    }
}

// One token: an introduced token is judged by its second character and
// must name an option; a bare word by its first, and is ignored otherwise.
void ParseToken(const char* token) {
    if (IsIntroducer(token[0])) {
        const char letter = IsDelimiter(token[1]) ? '\0' : token[1];
        if (!ApplyOptionLetter(letter)) {
            ShowUsage();
        }
    } else {
        ApplyOptionLetter(token[0]);
    }
}

}  // namespace

void ReadCommandTail() {
    const uint16_t prefix = ProgramSegmentPrefix();
    uint16_t offset = kCommandTailOffset;
    while (offset < kPrefixSize && ReadRealByte(prefix, offset) == ' ') {
        ++offset;
    }
    uint16_t length = 0;
    while (offset < kPrefixSize && length < kLineBufferSize - 1) {
        const char c = static_cast<char>(ReadRealByte(prefix, offset));
        if (c == '\r') {
            break;
        }
        lineBuffer[length++] = c;
        ++offset;
    }
    lineBuffer[length] = '\0';
}

void ParseCommandLine() {
    ReadCommandTail();
    const char* text = lineBuffer;
    while (*text != '\0') {
        if (IsDelimiter(*text)) {
            ++text;
            continue;
        }
        ParseToken(text);
        while (*text != '\0' && !IsDelimiter(*text)) {
            ++text;
        }
    }
}

void ShowUsage() {
    PrintDollarText(kUsageText);
    TerminateWithReturnCode(0);
}
