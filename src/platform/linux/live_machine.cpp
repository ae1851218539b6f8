// Host side of the seam: the live machine as a machine model.
#include "platform/linux/live_machine.h"

#include <cstdio>
#include <string>

#include "platform/linux/dev_mem.h"
#include "platform/linux/live_answers.h"

void LoadLiveMachine(LibpciMachine& pci, const LiveSources& sources, const LibpciRules& rules,
                     MachineModel& model) {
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
