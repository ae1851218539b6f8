// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine as a machine model.
#include "platform/linux/live_machine.h"

#include <cstdio>
#include <string>

#include "platform/linux/acpi_mcfg.h"
#include "platform/linux/dev_mem.h"
#include "platform/linux/live_answers.h"

namespace {

// The firmware has ACPI tables; its MCFG is the system's own, read only
// when a program first copies extended memory, which only the route to the
// ECAM window does: until then the machine states none.
void ServeAcpiTables(const LiveSources& sources, const LibpciRules& rules, MachineModel& model) {
    model.acpi = true;
    McfgAnswers none;
    none.present = false;
    model.mcfg = none;
    model.mcfgFill = [path = std::string(sources.mcfgTable), rules](MachineModel& filled) {
        ServeSystemMcfg(path.c_str(), rules.root, rules.noteRefusals, filled);
    };
}

}  // namespace

void LoadLiveMachine(LibpciMachine& pci, const LiveSources& sources, const LibpciRules& rules,
                     MachineModel& model) {
    ServeAcpiTables(sources, rules, model);
    std::string error;
    if (!pci.Load(sources.pci, rules, model, error)) {
        std::fprintf(stderr, "busroll: libpci: %s (no PCI function can be read)\n", error.c_str());
    }
    SetLiveBiosAnswers(model);
    SetLiveDosAnswers(model, LocaleIsJapanese(sources.lcAll, sources.lcCtype, sources.lang));
    if (const std::optional<std::vector<uint8_t>> area = ReadBiosArea(sources.memoryDevice)) {
        ServeBiosArea(*area, model);
    }
}
