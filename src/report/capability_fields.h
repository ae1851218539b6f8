// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The lines of a capability (docs/capability-listing.md): one line built in
// lineBuffer, what the caller formats there ("    [OFFSET] ID NAME"), then the
// packed fields (capability_forms.h) read through a dword reader, printed
// in lines of at most 79 characters; and the line of a list that ends
// early. The standard list and the extended one share them.
#pragma once
#include <stdint.h>

// Reads the dword at a configuration offset of the function being listed;
// false when it cannot be read.
using DwordReader = bool (*)(uint16_t offset, uint32_t& value);

// Starts the line of the capability at `offset`, whose first `written`
// characters the caller has put in lineBuffer ("    [XX] II NAME").
void BeginCapabilityLine(uint16_t offset, uint16_t written);
void PutChar(char c);
void PutText(const char* text);
// `value` in base 10 or 16 with at least `digits` digits (upper case).
void PutNumber(uint32_t value, uint8_t base, uint8_t digits);
// The fields that `fields` packs, of the capability at `capability`, each
// dword read through `read`; ends at kEndOfFields.
void PutFields(const char* fields, uint16_t capability, DwordReader read);
// Prints the line; when a field's dword could not be read, prints in its
// place "[CAPABILITY] register RRRh unreadable, list ends". True when the
// line was printed.
bool EndCapabilityLine();

// The line that ends a list early: "    [WHERE] KIND TARGETh REASON, list
// ends", the offsets in at least two hexadecimal digits.
void PrintListEnd(uint16_t where, const char* kind, uint16_t target, const char* reason);

// The text after `count` NUL-terminated texts.
const char* NthText(const char* texts, uint16_t count);
