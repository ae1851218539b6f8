// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A file of the host's file system served to the simulated DOS as DOS
// serves a file of its disk: opened when the program opens it, and only
// when it is a regular file; read where the program reads, and no more
// (a read of the same place again is served from what the first one got).
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include "platform/sim/simulated_pc.h"

class HostFile : public ServedFile {
public:
    explicit HostFile(std::string path) : path_(std::move(path)) {}

    std::unique_ptr<OpenedFile> Open(uint8_t& dosError) override;

    const std::string& Path() const { return path_; }
    // The first failure to open or read it, as a message says it ("cannot
    // open: No such file or directory"); empty while there was none.
    const std::string& Problem() const { return problem_; }
    // What the runs have taken from it: the opens that succeeded, the reads
    // of the host made and the bytes they gave.
    unsigned Opens() const { return opens_; }
    unsigned Reads() const { return reads_; }
    uint64_t BytesRead() const { return bytesRead_; }

    // For its openings: a failure (kept when it is the first) and a read.
    void NoteProblem(const char* what, const char* reason);
    void CountRead(uint16_t bytes) {
        ++reads_;
        bytesRead_ += bytes;
    }

private:
    std::unique_ptr<OpenedFile> Refuse(uint8_t error, const char* what, const char* reason,
                                       uint8_t& dosError);

    std::string path_;
    std::string problem_;
    unsigned opens_ = 0;
    unsigned reads_ = 0;
    uint64_t bytesRead_ = 0;
};
