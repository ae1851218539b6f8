// Host side of the seam: what the live machine's BIOS, DOS and ROM answer.
// What the PCI BIOS, DOS and ROM of the simulated PC answer when the PC is
// the live Linux machine. The firmware's own answers cannot be had from
// Linux, so the PCI BIOS answers as one of interface level 2.10 (the level
// whose routing-table function this build serves) would.
#pragma once
#include <stdint.h>

#include <span>

#include "platform/sim/machine_model.h"

// PCI_BIOS_PRESENT: present when domain 0000 has a function (else the
// program ends as on a PC without a PCI BIOS), level 2.10, mechanism #1,
// last bus the highest bus of domain 0000.
void SetLiveBiosAnswers(MachineModel& model);

// The locale's language is Japanese: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty names language "ja" ("ja", "ja_JP.UTF-8").
bool LocaleIsJapanese(const char* lcAll, const char* lcCtype, const char* lang);

// DOS 7.10 with memory to give; a Japanese DOS (a Shift-JIS lead-byte
// table) when `japanese`.
void SetLiveDosAnswers(MachineModel& model, bool japanese);

// From the BIOS area F0000h-FFFFFh (area[0] is F0000h): the $PIR table,
// served through GET_IRQ_ROUTING_OPTIONS, and the word at F8E8:0000 that
// tells a PC-98. Without the area the machine answers as a PC/AT whose
// BIOS lacks the routing function.
void ServeBiosArea(std::span<const uint8_t> area, MachineModel& model);
