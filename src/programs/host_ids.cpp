// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Host side of the seam: BUSROLL.IDS for the simulated DOS, found by its
// place and served as a file of the host.
#include "programs/host_ids.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/machine_file/machine_text.h"
#include "platform/sim/simulated_pc.h"

namespace {

// Picks the host path of the IDS file, serves it under this DOS path through a HostFile, and after
// the run reports the first problem that HostFile kept.
constexpr char kDosPath[] = "A:\\BUSROLL.IDS";

// Gives the directory of the running executable, "/usr/bin" for "/usr/bin/busroll", or an empty
// string when the link can't be read. readlink adds no terminator, so the string is built from the
// returned length.
std::string ProgramDirectory() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return "";
    }
    const std::string program(path.data(), static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? "" : program.substr(0, slash);
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

// A given name is returned unchecked, so a wrong one is reported after the run instead of being
// replaced by another file.
std::string FindIdsFile(const char* given) {
    if (given != nullptr) {
        return given;
    }
    const std::string directory = ProgramDirectory();
    const std::string candidates[] = {
        directory + "/BUSROLL.IDS",
        directory + "/../share/busroll/BUSROLL.IDS",
        "/usr/share/busroll/BUSROLL.IDS",
    };
    for (const std::string& candidate : candidates) {
        // With an empty directory the first two candidates would point at the root of the file
        // system, so the loop accepts none.
        if (!directory.empty() && Exists(candidate)) {
            return candidate;
        }
    }
    // Still tries the fixed path when the program's directory is unknown.
    return Exists(candidates[2]) ? candidates[2] : "";
}

std::shared_ptr<HostFile> PlaceIdsFile(SimulatedPc& pc, const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    auto file = std::make_shared<HostFile>(path);
    pc.PlaceServedFile(kDosPath, file);
    return file;
}

void NoteIdsProblem(const HostFile* file, const char* program) {
    if (file == nullptr || file->Problem().empty()) {
        return;
    }
    std::fprintf(stderr, "%s: %s: %s\n", program,
                 ShownText(file->Path(), false, kShownNameBytes).c_str(), file->Problem().c_str());
}
