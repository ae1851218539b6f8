// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The machine-file writer.
#include "platform/machine_file/machine_file_writer.h"

#include <cstdio>

#include "pci/bus_dev_fn.h"

namespace {

constexpr unsigned kRowBytes = 16;
constexpr unsigned kSpaceBytes = 256;
constexpr unsigned kExtendedSpaceEnd = 0x1000;

void AppendFormatted(std::string& text, const char* format, unsigned a, unsigned b = 0,
                     unsigned c = 0, unsigned d = 0) {
    char piece[64];
    const int length = std::snprintf(piece, sizeof piece, format, a, b, c, d);
    text.append(piece, static_cast<size_t>(length));
}

bool GivesAll(const ConfigSpace& space, unsigned offset, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
        if (!space.IsGiven(offset + i)) {
            return false;
        }
    }
    return true;
}

// "BB:DD.F", then as `lspci -n` names the function: class, vendor:device
// and a revision that is not 0, where the bytes are given.
// The address as the machine file writes it, "BB:DD.F" and what follows.
void AppendAddress(std::string& text, const char* format, BusDevFn address, unsigned more = 0) {
    uint16_t bus, device, function;
    SplitBusDevFn(address, bus, device, function);
    AppendFormatted(text, format, bus, device, function, more);
}

void AppendHeader(std::string& text, BusDevFn address, const ConfigSpace& space) {
    AppendAddress(text, "%02x:%02x.%u ", address);
    if (GivesAll(space, 0x00, 4) && GivesAll(space, 0x0A, 2)) {
        AppendFormatted(text, "%04x: %04x:%04x", space.Value(0x0A, 2), space.Value(0x00, 2),
                        space.Value(0x02, 2));
        if (space.IsGiven(0x08) && space.bytes[0x08] != 0) {
            AppendFormatted(text, " (rev %02x)", space.bytes[0x08]);
        }
    }
    text += '\n';
}

// One data line for each run of given bytes within a row of sixteen, the
// offset with two digits below 100h and three from there on, as lspci
// prints them.
template <typename Given, typename Byte>
void AppendRows(std::string& text, unsigned from, unsigned to, Given given, Byte byte) {
    for (unsigned row = from; row < to; row += kRowBytes) {
        bool inRun = false;
        for (unsigned offset = row; offset < row + kRowBytes; ++offset) {
            if (!given(offset)) {
                if (inRun) {
                    text += '\n';
                }
                inRun = false;
                continue;
            }
            if (!inRun) {
                AppendFormatted(text, offset < kSpaceBytes ? "%02x:" : "%03x:", offset);
                inRun = true;
            }
            AppendFormatted(text, " %02x", byte(offset));
        }
        if (inRun) {
            text += '\n';
        }
    }
}

void AppendBytes(std::string& text, const MachineModel& model, const ConfigSpace& space) {
    AppendRows(
        text, 0, kSpaceBytes, [&](unsigned offset) { return space.IsGiven(offset); },
        [&](unsigned offset) { return space.bytes[offset]; });
    if (space.extended != 0) {
        AppendRows(
            text, kSpaceBytes, kExtendedSpaceEnd,
            [&](unsigned offset) { return model.ExtendedIsGiven(space, offset); },
            [&](unsigned offset) { return model.ExtendedByte(space, offset); });
    }
}

void AppendFails(std::string& text, BusDevFn address, const ConfigSpace& space) {
    for (unsigned offset = 0; offset < kSpaceBytes; offset += 4) {
        if (space.DwordFails(offset)) {
            AppendAddress(text, "fail at=%02x:%02x.%u offset=0x%02x\n", address, offset);
        }
    }
}

void AppendBios(std::string& text, const MachineModel& model) {
    const BiosAnswers& bios = model.bios;
    if (!bios.present) {
        text += "bios present=no\n";
        return;
    }
    AppendFormatted(text, "bios present=yes version=%x.%02x mechanism=0x%02x lastbus=%u",
                    bios.majorVersion, bios.minorVersion, bios.mechanism, model.LastBus());
    AppendFormatted(text, " signature=0x%08x status=0x%02x\n", bios.signature, bios.status);
}

void AppendDos(std::string& text, const DosAnswers& dos) {
    AppendFormatted(text, "dos version=%u.%02u", dos.majorVersion, dos.minorVersion);
    text += dos.dbcs ? " dbcs=yes" : " dbcs=no";
    text += dos.memoryOk ? " memory=ok\n" : " memory=fail\n";
}

// The entries, and how the two calls answer when that is not what the
// entries alone make them answer (a table with no entry needs the line to
// exist at all).
void AppendRouting(std::string& text, const RoutingAnswers& routing) {
    if (!routing.supported) {
        return;
    }
    for (const RoutingTableEntry& entry : routing.entries) {
        text += "routing entry=";
        for (size_t i = 0; i < entry.size(); ++i) {
            AppendFormatted(text, i == 0 ? "%02x" : ",%02x", entry[i]);
        }
        text += '\n';
    }
    const bool defaults = routing.first == 0x89 && !routing.needed && routing.secondOk &&
                          !routing.filled && !routing.entries.empty();
    if (!defaults) {
        AppendFormatted(text, "routing first=0x%02x needed=%u filled=%u", routing.first,
                        routing.Needed(), routing.Filled());
        text += routing.secondOk ? " second=ok\n" : " second=fail\n";
    }
}

// The MCFG as stated; a model that states none gets the default when it
// is loaded again.
void AppendMcfg(std::string& text, const std::optional<McfgAnswers>& mcfg) {
    if (!mcfg) {
        return;
    }
    if (!mcfg->present) {
        text += "mcfg present=no\n";
        return;
    }
    AppendFormatted(text, "mcfg base=0x%08x start=%u end=%u\n", mcfg->base, mcfg->startBus,
                    mcfg->endBus);
}

}  // namespace

std::string MachineFileText(const MachineModel& model) {
    std::string text;
    std::string fails;
    for (const BusDevFn address : model.Functions()) {
        const ConfigSpace& space = *model.Find(address);
        AppendHeader(text, address, space);
        AppendBytes(text, model, space);
        text += '\n';
        AppendFails(fails, address, space);
    }
    text += fails;
    AppendBios(text, model);
    AppendDos(text, model.dos);
    text += model.machine == MachineKind::Pc98 ? "machine pc98\n" : "machine pcat\n";
    AppendRouting(text, model.routing);
    AppendMcfg(text, model.mcfg);
    return text;
}
