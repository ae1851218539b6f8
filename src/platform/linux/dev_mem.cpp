// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine's BIOS area through /dev/mem.
#include "platform/linux/dev_mem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/pir_table.h"

namespace {

// Opened without blocking (a FIFO put there would hold open() until a
// writer came), and kept only when it is memory: the character device, or a
// regular file that stands in for it (an image of physical memory).
int OpenMemory(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !(S_ISCHR(status.st_mode) || S_ISREG(status.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadBiosArea(const char* path) {
    const int fd = OpenMemory(path);
    if (fd < 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> area(kBiosAreaSize);
    size_t done = 0;
    while (done < area.size()) {
        const ssize_t got = pread(fd, area.data() + done, area.size() - done,
                                  static_cast<off_t>(kBiosAreaStart + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    close(fd);
    if (done != area.size()) {
        return std::nullopt;
    }
    return area;
}
