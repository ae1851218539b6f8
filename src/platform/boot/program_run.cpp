// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Memory from 2000:0000 to the top of conventional memory is DOS's free
// memory; the loader itself lies below it, at 1000:0000. A program gets an
// environment block and, as a .COM does, the largest block behind it,
// with its program segment prefix at the start and the file at 0100h.
#include "platform/boot/program_run.h"

#include "platform/boot/bios.h"
#include "platform/boot/console.h"
#include "platform/boot/far_memory.h"
#include "platform/boot/fat12_volume.h"
#include "platform/boot/file_handles.h"
#include "platform/boot/memory_arena.h"
#include "platform/seam/seam.h"

extern "C" uint8_t RunProgram(uint16_t psp);
extern "C" [[noreturn]] void LeaveProgram(uint8_t code);
extern "C" void Int20Entry();
extern "C" void Int21Entry();

namespace {

constexpr uint16_t kArenaSegment = 0x2000;
constexpr uint16_t kEnvironmentParagraphs = 16;
// A .COM is loaded whole into its segment behind the prefix, with room for
// the zero word that DOS puts at the top of its stack.
constexpr uint32_t kLargestCom = 0x10000 - 0x100 - 2;
// The file, the prefix and a stack of 512 bytes, at the least.
constexpr uint16_t kStackBytes = 0x200;

void PrintLoadProblem(const char* path, const char* reason) {
    ConsolePrint("Cannot run ");
    ConsolePrint(path);
    ConsolePrint(": ");
    ConsolePrint(reason);
    ConsolePrint("\r\n");
}

const char* ErrorText(uint8_t error) {
    switch (error) {
        case kErrorFileNotFound: return "file not found";
        case kErrorPathNotFound: return "path not found";
        case kErrorAccessDenied: return "access denied";
        default: return "the disk cannot be read";
    }
}

void PutWord(uint8_t* bytes, uint16_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The environment: PATH, the end mark, then (as DOS 3 and later give it)
// a word 0001h and the program's own path.
void WriteEnvironment(uint16_t segment, const char* path) {
    uint8_t block[kEnvironmentParagraphs * 16] = {};
    uint16_t at = 0;
    const char variable[] = "PATH=?:\\BIN";
    for (const char* c = variable; *c != '\0'; ++c) {
        block[at++] = static_cast<uint8_t>(*c == '?' ? TheVolume().driveLetter : *c);
    }
    at += 2;  // the variable's NUL and the end mark's
    PutWord(block, at, 0x0001);
    at += 2;
    for (uint16_t i = 0; path[i] != '\0' && at + 1u < sizeof block; ++i) {
        block[at++] = static_cast<uint8_t>(path[i]);
    }
    CopyToFar(FarAddress{segment, 0}, block, sizeof block);
}

// The program segment prefix, as DOS builds it for a .COM.
void WritePrefix(uint16_t psp, uint16_t paragraphs, uint16_t environment, const char* tail,
                 uint8_t tailLength) {
    uint8_t prefix[0x100] = {};
    prefix[0x00] = 0xCD;  // INT 20h: a RET from the program's first stack word ends it
    prefix[0x01] = 0x20;
    PutWord(prefix, 0x02, static_cast<uint16_t>(psp + paragraphs));  // first segment past the block
    PutWord(prefix, 0x16, psp);  // parent: itself, as the shell's is
    // The job file table: standard input, output and error on the console,
    // auxiliary and printer; the rest closed.
    const uint8_t handles[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (uint16_t i = 0; i < 20; ++i) {
        prefix[0x18 + i] = handles[i];
    }
    PutWord(prefix, 0x2C, environment);
    PutWord(prefix, 0x32, 20);
    PutWord(prefix, 0x34, 0x0018);
    PutWord(prefix, 0x36, psp);
    prefix[0x50] = 0xCD;  // INT 21h, RETF: the far-call way into DOS
    prefix[0x51] = 0x21;
    prefix[0x52] = 0xCB;
    // Two unopened FCBs: default drive, blank names.
    for (uint16_t i = 1; i <= 11; ++i) {
        prefix[0x5C + i] = ' ';
        prefix[0x6C + i] = ' ';
    }
    prefix[0x80] = tailLength;
    for (uint16_t i = 0; i < tailLength; ++i) {
        prefix[0x81 + i] = static_cast<uint8_t>(tail[i]);
    }
    prefix[0x81 + tailLength] = 0x0D;
    CopyToFar(FarAddress{psp, 0}, prefix, sizeof prefix);
}

}  // namespace

int16_t RunComProgram(const char* path, const char* tail, uint8_t tailLength) {
    DirectoryEntry entry;
    const uint8_t error = ResolvePath(path, entry);
    if (error != kErrorNone) {
        PrintLoadProblem(path, ErrorText(error));
        return -1;
    }
    if (entry.size > kLargestCom) {
        PrintLoadProblem(path, "too large for a .COM program");
        return -1;
    }
    ResetArena(kArenaSegment, ConventionalMemoryParagraphs());
    uint16_t environment;
    uint16_t psp;
    uint16_t largest;
    const uint16_t needed = static_cast<uint16_t>((0x100 + entry.size + kStackBytes + 15) / 16);
    if (!AllocateBlock(kEnvironmentParagraphs, environment, largest)) {
        PrintLoadProblem(path, "not enough memory");
        return -1;
    }
    // No block is that large: the answer is the size of the largest.
    AllocateBlock(0xFFFF, psp, largest);
    const uint16_t paragraphs = largest;
    if (paragraphs < needed || !AllocateBlock(paragraphs, psp, largest)) {
        PrintLoadProblem(path, "not enough memory");
        return -1;
    }
    WriteEnvironment(environment, path);
    WritePrefix(psp, paragraphs, environment, tail, tailLength);

    uint16_t handle;
    uint16_t count = static_cast<uint16_t>(entry.size);
    if (OpenDiskFile(path, 0, handle) != kErrorNone || ReadDiskFile(handle, psp, 0x100, count) != kErrorNone ||
        count != entry.size) {
        CloseAllDiskFiles();
        PrintLoadProblem(path, "the file cannot be read whole");
        return -1;
    }
    CloseDiskFile(handle);

    SetInterruptVector(0x20, Int20Entry);
    SetInterruptVector(0x21, Int21Entry);
    const uint8_t code = RunProgram(psp);
    CloseAllDiskFiles();
    return code;
}

void EndProgram(uint8_t code) {
    LeaveProgram(code);
}
