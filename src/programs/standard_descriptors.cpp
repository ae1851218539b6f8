// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Host side of the seam: the standard descriptors of busroll and busroll-sim.
#include "programs/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// /dev/null on `fd`, open only in the direction that the descriptor is
// never used in, so that every use fails as on a closed one.
bool HoldWithNull(int fd, int flags) {
    const int got = open("/dev/null", flags | O_NOCTTY);
    if (got < 0) {
        return false;
    }
    if (got == fd) {
        return true;
    }
    const bool placed = dup2(got, fd) == fd;
    close(got);
    return placed;
}

}  // namespace

bool HoldClosedStandardDescriptors() {
    constexpr int kFlags[] = {O_WRONLY, O_RDONLY, O_RDONLY};  // 0, 1, 2
    for (int fd = 0; fd <= 2; ++fd) {
        if (!IsOpen(fd) && !HoldWithNull(fd, kFlags[fd])) {
            return false;
        }
    }
    return true;
}

bool WriteOut(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

bool FlushedStandardOutput(const char* program, bool written) {
    if (std::fflush(stdout) != 0 || !written) {
        const int reason = errno;  // of the write or the flush that failed
        std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(reason));
        return false;
    }
    return true;
}
