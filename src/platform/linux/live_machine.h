// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live Linux machine as a simulated PC's machine model: its PCI
// functions from libpci, the BIOS area from the memory device, and the
// answers of the PCI BIOS, DOS and ROM that Linux cannot give (see
// platform/linux/live_answers.h).
#pragma once
#include "platform/linux/libpci_machine.h"
#include "platform/sim/machine_model.h"

struct LiveSources {
    LibpciSource pci;                      // libpci's automatic method unless named
    const char* memoryDevice = "/dev/mem";  // where F0000h-FFFFFh is read
    // The firmware's MCFG as Linux shows it (to root only).
    const char* mcfgTable = "/sys/firmware/acpi/tables/MCFG";
    // The locale variables, as the environment gives them (null: unset).
    const char* lcAll = nullptr;
    const char* lcCtype = nullptr;
    const char* lang = nullptr;
};

// Fills `model`; `pci` serves its hooks afterwards. The firmware has an
// RSDP and an RSDT, and the system's own MCFG when it can be read, read
// when a program first asks the BIOS to copy extended memory (INT 15h
// AH = 87h); without one, the machine has none. When libpci cannot be
// started one line on standard error says why, and the machine has no PCI
// function: the program then ends as on a PC without a PCI BIOS.
void LoadLiveMachine(LibpciMachine& pci, const LiveSources& sources, const LibpciRules& rules,
                     MachineModel& model);
