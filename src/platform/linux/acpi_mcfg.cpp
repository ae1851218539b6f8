// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine's MCFG.
#include "platform/linux/acpi_mcfg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pci/acpi_layout.h"

namespace {

using namespace Acpi;

// The program copies no system table longer than this.
constexpr size_t kLargestTableBytes = 0x1000;

// Goes from the last byte to the first, so the bytes 24 01 give 0x0124. The caller makes sure that
// at + width lies within `bytes`.
uint64_t Little(std::span<const uint8_t> bytes, size_t at, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = width; i-- > 0;) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// The table's length when it is an MCFG as the program accepts one, else 0.
size_t CheckedLength(std::span<const uint8_t> table) {
    // The size test comes first, so that the signature and length fields can be read at all.
    if (table.size() < kHeaderBytes || Little(table, kSignature, 4) != kMcfgSignature) {
        return 0;
    }
    const uint64_t length = Little(table, kLength, 4);
    // The length has to fit the buffer before the sum runs over it. Bytes behind the stated length
    // are allowed and ignored.
    if (length < kHeaderBytes || length > kLargestTableBytes || length > table.size()) {
        return 0;
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum = static_cast<uint8_t>(sum + table[i]);
    }
    return sum == 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace

// On failure `error` is the errno of open or read, or 0 when the path is not a regular file; on
// success it is left alone. An empty file is a success with no bytes.
std::optional<std::vector<uint8_t>> ReadMcfgTable(const char* path, int& error) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so that the file type test
    // below is reached.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = 0;
        close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> table(kLargestMcfgBytes);
    size_t done = 0;
    bool failed = false;
    // One read may return less than was asked for, so it goes on until the end of the file or a
    // full buffer.
    while (done < table.size()) {
        const ssize_t got = read(fd, table.data() + done, table.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failed = true;
            // Saved at once, since the close below may change errno.
            error = errno;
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
    const size_t length = CheckedLength(table);
    // A refused table has length 0, so the loop does not run and the window stays absent.
    for (size_t at = kMcfgAllocations; at + kAllocationBytes <= length; at += kAllocationBytes) {
        if (Little(table, at + kAllocationSegment, 2) != 0) {
            continue;
        }
        const uint64_t base = Little(table, at + kAllocationBase, 8);
        const uint8_t start = table[at + kAllocationStartBus];
        const uint8_t end = table[at + kAllocationEndBus];
        // The upper limit lets the base fit the 32-bit field it is cast to.
        if (base % kBusBytes == 0 && base <= 0xFFF00000 && start <= end) {
            window.present = true;
            window.base = static_cast<uint32_t>(base);
            window.startBus = start;
            window.endBus = end;
        }
        // The first allocation of segment 0 decides, even when its values were refused; later ones
        // are not tried.
        return window;
    }
    return window;
}

void ServeSystemMcfg(const char* path, bool root, bool noteFailure, MachineModel& model) {
    int error = 0;
    std::optional<std::vector<uint8_t>> table = ReadMcfgTable(path, error);
    if (!table) {
        // Both fields are reset on every failure, so nothing from an earlier table stays in the
        // model.
        model.ownMcfgTable.clear();
        McfgAnswers none;
        none.present = false;
        model.mcfg = none;
        if (!noteFailure || error == ENOENT) {
            return;  // no MCFG, or no ACPI tables at all: a machine without one
        }
        if (!root && (error == EACCES || error == EPERM)) {
            std::fprintf(stderr, "busroll: reading the firmware's MCFG needs root (Linux gives "
                                 "its ACPI tables to root only)\n");
        } else {
            std::fprintf(stderr, "busroll: the firmware's MCFG cannot be read: %s\n",
                         error == 0 ? "not a regular file" : std::strerror(error));
        }
        return;
    }
    // The window must be worked out before the move takes the bytes away. The table is kept even
    // when no window was found in it.
    model.mcfg = WindowOfMcfg(*table);
    model.ownMcfgTable = std::move(*table);
}
