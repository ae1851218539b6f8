// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine's MCFG.
#include "platform/linux/acpi_mcfg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pci/acpi_layout.h"

namespace {

using namespace Acpi;

uint64_t Little(std::span<const uint8_t> bytes, size_t at, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = width; i-- > 0;) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

bool ValidTable(std::span<const uint8_t> table) {
    if (table.size() < kMcfgAllocations || Little(table, kSignature, 4) != kMcfgSignature ||
        Little(table, kLength, 4) != table.size()) {
        return false;
    }
    uint8_t sum = 0;
    for (uint8_t byte : table) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    return sum == 0;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadMcfgTable(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> table(kLargestMcfgBytes);
    size_t done = 0;
    bool failed = false;
    while (done < table.size()) {
        const ssize_t got = read(fd, table.data() + done, table.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failed = true;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    close(fd);
    if (failed) {
        return std::nullopt;
    }
    table.resize(done);
    return table;
}

McfgAnswers WindowOfMcfg(std::span<const uint8_t> table) {
    McfgAnswers window;
    window.present = false;
    if (!ValidTable(table)) {
        return window;
    }
    for (size_t at = kMcfgAllocations; at + kAllocationBytes <= table.size(); at += kAllocationBytes) {
        if (Little(table, at + kAllocationSegment, 2) != 0) {
            continue;
        }
        const uint64_t base = Little(table, at + kAllocationBase, 8);
        const uint8_t start = table[at + kAllocationStartBus];
        const uint8_t end = table[at + kAllocationEndBus];
        if (base % kBusBytes == 0 && base <= 0xFFF00000 && start <= end) {
            window.present = true;
            window.base = static_cast<uint32_t>(base);
            window.startBus = start;
            window.endBus = end;
        }
        return window;
    }
    return window;
}
