// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine as a machine model.
#include "platform/linux/live_machine.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/linux/acpi_mcfg.h"
#include "platform/linux/dev_mem.h"
#include "platform/linux/live_answers.h"

namespace {

bool IsDirectory(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// The firmware's ACPI tables and the window of the MCFG's segment 0.
void ServeAcpiTables(const LiveSources& sources, MachineModel& model) {
    model.acpi = IsDirectory(sources.acpiTables);
    McfgAnswers window;
    window.present = false;
    if (model.acpi) {
        if (std::optional<std::vector<uint8_t>> table = ReadMcfgTable(sources.mcfgTable)) {
            window = WindowOfMcfg(*table);
            model.ownMcfgTable = std::move(*table);
        }
    }
    model.mcfg = window;
}

}  // namespace

void LoadLiveMachine(LibpciMachine& pci, const LiveSources& sources, const LibpciRules& rules,
                     MachineModel& model) {
    ServeAcpiTables(sources, model);
    LibpciRules withWindow = rules;
    withWindow.extendedSpace = rules.root && model.mcfg->present;
    std::string error;
    if (!pci.Load(sources.pci, withWindow, model, error)) {
        std::fprintf(stderr, "busroll: libpci: %s (no PCI function can be read)\n", error.c_str());
    }
    SetLiveBiosAnswers(model);
    SetLiveDosAnswers(model, LocaleIsJapanese(sources.lcAll, sources.lcCtype, sources.lang));
    if (const std::optional<std::vector<uint8_t>> area = ReadBiosArea(sources.memoryDevice)) {
        ServeBiosArea(*area, model);
    }
}
