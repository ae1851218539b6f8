// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The program's own path: behind the environment strings (the block ends
// with an empty string), a word (the count of strings that follow, 1) and
// the path itself, NUL-terminated. DOS before 3.0 does not put it there.
#include "names/ids_location.h"

#include "platform/seam/dos_services.h"

const char kIdsFileName[] = "BUSROLL.IDS";

namespace {

constexpr uint16_t kEnvironmentLimit = 0x8000;  // DOS keeps it below 32 KB
constexpr uint16_t kPathLimit = 128;
constexpr uint16_t kFileNameBytes = sizeof kIdsFileName;

char pathBuffer[kPathLimit + kFileNameBytes];

// Offset of the program's path in the environment block, or 0 when the
// block holds none.
uint16_t ProgramPathOffset(uint16_t environment) {
    uint16_t offset = 0;
    while (offset < kEnvironmentLimit - 3) {
        if (ReadRealByte(environment, offset) == 0 && ReadRealByte(environment, offset + 1) == 0) {
            return ReadRealWord(environment, offset + 2) != 0 ? offset + 4 : 0;
        }
        ++offset;
    }
    return 0;
}

// The directory of the program's path with our file name after it; false
// when there is no such path.
bool PathBesideProgram() {
    if (GetDosVersion() < 3) {
        return false;
    }
    const uint16_t environment = EnvironmentSegment();
    if (environment == 0) {
        return false;
    }
    const uint16_t start = ProgramPathOffset(environment);
    if (start == 0) {
        return false;
    }
    uint16_t length = 0;
    uint16_t directoryEnd = 0;
    for (;;) {
        const char c = static_cast<char>(ReadRealByte(environment, start + length));
        if (c == '\0') {
            break;
        }
        if (length == kPathLimit) {
            return false;
        }
        pathBuffer[length++] = c;
        if (c == '\\' || c == '/' || c == ':') {
            directoryEnd = length;
        }
    }
    if (directoryEnd == 0) {
        return false;
    }
    for (uint16_t i = 0; i < kFileNameBytes; ++i) {
        pathBuffer[directoryEnd + i] = kIdsFileName[i];
    }
    return true;
}

}  // namespace

bool OpenIdsFile(uint16_t& handle) {
    if (PathBesideProgram() && OpenFile(pathBuffer, handle)) {
        return true;
    }
    return OpenFile(kIdsFileName, handle);
}
