// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The program's own path: behind the environment strings ("NAME=value",
// each ended by a NUL, up to an empty one: a NUL where a string would
// begin, so a block without strings begins with it), a word (the count of
// strings that follow, 1) and the path itself, NUL-terminated. DOS before
// 3.0 does not put it there. Nothing past the block is read: its size is
// in its memory control block, the paragraph before it.
#include "names/ids_location.h"

#include "platform/seam/dos_services.h"
#include "platform/seam/seam.h"

const char kIdsFileName[] = "BUSROLL.IDS";

namespace {

constexpr uint16_t kEnvironmentLimit = 0x8000;  // DOS keeps it below 32 KB
constexpr uint16_t kPathLimit = 128;
constexpr uint16_t kFileNameBytes = sizeof kIdsFileName;

char pathBuffer[kPathLimit + kFileNameBytes];

// The block's size in bytes, from its memory control block, the paragraph
// before it: of the kind 'M' (or 'Z', the last block), owned by our
// program as DOS gives a program its environment, the size in paragraphs
// at 3. Without such a block (the boot edition keeps none, and what lies
// there is no more than the memory's old bytes) the size is the 32 KB that
// DOS allows an environment.
uint16_t EnvironmentBytes(uint16_t environment) {
    const uint16_t controlBlock = static_cast<uint16_t>(environment - 1);
    const uint8_t kind = ReadRealByte(controlBlock, 0);
    uint16_t paragraphs = ReadRealWord(controlBlock, 3);
    if ((kind != 'M' && kind != 'Z') || ReadRealWord(controlBlock, 1) != ProgramSegmentPrefix() ||
        paragraphs > kEnvironmentLimit / 16) {
        paragraphs = kEnvironmentLimit / 16;
    }
    return static_cast<uint16_t>(paragraphs * 16);
}

// The directory of the program's path with our file name after it; false
// when there is no such path within the block.
bool PathBesideProgram() {
    if (GetDosVersion() < 3) {
        return false;
    }
    const uint16_t environment = EnvironmentSegment();
    if (environment == 0) {
        return false;
    }
    const uint16_t size = EnvironmentBytes(environment);
    // Past the strings: a NUL where a string would begin ends them, and the
    // count after it must lie in the block too.
    uint16_t at = 0;
    uint8_t previous = 0;
    for (;;) {
        if (at + 3u > size) {
            return false;
        }
        const uint8_t c = ReadRealByte(environment, at++);
        if ((c | previous) == 0) {
            break;
        }
        previous = c;
    }
    if (ReadRealWord(environment, at) == 0) {
        return false;  // no string after the end: no path
    }
    uint16_t length = 0;
    uint16_t directoryEnd = 0;
    for (at = static_cast<uint16_t>(at + 2);; ++at) {
        if (at == size) {
            return false;  // the path runs past the block
        }
        const char c = static_cast<char>(ReadRealByte(environment, at));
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
