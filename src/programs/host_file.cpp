// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A file of the host served to the simulated DOS, through stat, open and
// pread, what was read kept for a read of the same place again.
#include "programs/host_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/seam/dos_functions.h"

namespace {

// What an opening keeps of the reads it made, as DOS's disk buffers keep
// sectors: a read of the same place and size again (the names of many
// functions lie in one block) costs no system call. Only bytes that the
// program read are kept, and at most this many.
constexpr size_t kKeptBytesLimit = 1 << 20;

// One opening: its descriptor, closed with it.
class OpenedHostFile : public OpenedFile {
public:
    OpenedHostFile(HostFile& file, int descriptor) : file_(file), descriptor_(descriptor) {}
    ~OpenedHostFile() override { close(descriptor_); }
    OpenedHostFile(const OpenedHostFile&) = delete;
    OpenedHostFile& operator=(const OpenedHostFile&) = delete;

    bool Read(uint32_t position, uint8_t* into, uint16_t count, uint16_t& read) override {
        const uint64_t key = static_cast<uint64_t>(position) << 16 | count;
        if (const auto kept = kept_.find(key); kept != kept_.end()) {
            read = static_cast<uint16_t>(kept->second.size());
            std::memcpy(into, kept->second.data(), read);
            return true;
        }
        if (!ReadHost(position, into, count, read)) {
            return false;
        }
        if (keptBytes_ + read <= kKeptBytesLimit) {
            kept_.emplace(key, std::string(reinterpret_cast<const char*>(into), read));
            keptBytes_ += read;
        }
        return true;
    }

    bool Size(uint64_t& size) override {
        struct stat info;
        if (fstat(descriptor_, &info) != 0) {
            file_.NoteProblem("cannot read", std::strerror(errno));
            return false;
        }
        size = static_cast<uint64_t>(info.st_size);
        return true;
    }

private:
    bool ReadHost(uint32_t position, uint8_t* into, uint16_t count, uint16_t& read) {
        read = 0;
        while (read < count) {
            const ssize_t got =
                pread(descriptor_, into + read, count - read, static_cast<off_t>(position) + read);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                file_.NoteProblem("cannot read", std::strerror(errno));
                return false;
            }
            if (got == 0) {
                break;  // the end of the file
            }
            read = static_cast<uint16_t>(read + got);
        }
        file_.CountRead(read);
        return true;
    }

    HostFile& file_;
    int descriptor_;
    std::unordered_map<uint64_t, std::string> kept_;  // by place and size
    size_t keptBytes_ = 0;
};

constexpr char kNotRegular[] = "not a regular file";

}  // namespace

// The path is looked at before it is opened: opening a FIFO waits for a
// writer, and opening a device may start what the device does (a watchdog).
// What is opened is looked at again, in case the path changed in between.
std::unique_ptr<OpenedFile> HostFile::Open(uint8_t& dosError) {
    using namespace DosError;
    struct stat info;
    if (stat(path_.c_str(), &info) != 0) {
        const uint8_t error = errno == ENOENT || errno == ENOTDIR ? kFileNotFound : kAccessDenied;
        return Refuse(error, "cannot open", std::strerror(errno), dosError);
    }
    if (!S_ISREG(info.st_mode)) {
        return Refuse(kAccessDenied, "cannot read",
                      S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : kNotRegular, dosError);
    }
    const int descriptor = open(path_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return Refuse(kAccessDenied, "cannot open", std::strerror(errno), dosError);
    }
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        return Refuse(kAccessDenied, "cannot read", kNotRegular, dosError);
    }
    ++opens_;
    return std::make_unique<OpenedHostFile>(*this, descriptor);
}

std::unique_ptr<OpenedFile> HostFile::Refuse(uint8_t error, const char* what, const char* reason,
                                             uint8_t& dosError) {
    NoteProblem(what, reason);
    dosError = error;
    return nullptr;
}

void HostFile::NoteProblem(const char* what, const char* reason) {
    if (problem_.empty()) {
        problem_ = std::string(what) + ": " + reason;
    }
}
