// Host side of the seam: what the live machine's BIOS, DOS and ROM answer.
#include "platform/linux/live_answers.h"

#include <string_view>

#include "platform/linux/pir_table.h"

namespace {

constexpr uint32_t kMachineIdAddress = 0xF8E80;
constexpr uint16_t kPc98MachineId = 0x2198;

}  // namespace

void SetLiveBiosAnswers(MachineModel& model) {
    model.bios = BiosAnswers{};  // 2.10, mechanism #1, "PCI ", last bus from the functions
    // Counts the functions already in the model, so they must be loaded before this call; with
    // none, no PCI BIOS is present.
    model.bios.present = model.FunctionCount() > 0;
}

bool LocaleIsJapanese(const char* lcAll, const char* lcCtype, const char* lang) {
    // The first value that is set and not empty decides alone: LC_ALL "C" gives false even when
    // LANG is "ja_JP.UTF-8".
    for (const char* value : {lcAll, lcCtype, lang}) {
        if (value == nullptr || *value == '\0') {
            continue;
        }
        const std::string_view name(value);
        // Without a separator the whole name is kept, so "ja" matches too.
        const std::string_view language = name.substr(0, name.find_first_of("_.@"));
        return language == "ja";
    }
    return false;
}

void SetLiveDosAnswers(MachineModel& model, bool japanese) {
    model.dos.majorVersion = 7;
    model.dos.minorVersion = 10;
    model.dos.dbcs = japanese;
    model.dos.memoryOk = true;
}

void ServeBiosArea(std::span<const uint8_t> area, MachineModel& model) {
    const size_t id = kMachineIdAddress - kBiosAreaStart;
    // Low byte first: 98h at index 8E80h, then 21h. The size test keeps a short area from being
    // read past its end.
    if (area.size() >= id + 2 && (area[id] | area[id + 1] << 8) == kPc98MachineId) {
        model.machine = MachineKind::Pc98;
    }
    // Without a valid table the routing stays as it was.
    if (std::optional<PirTable> table = FindPirTable(area)) {
        model.routing.supported = true;
        model.routing.entries = std::move(table->entries);
    }
}
