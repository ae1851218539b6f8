// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Each service by its number in AH, with DOS's registers and error codes:
// on failure carry set and the error code in AX.
#include "platform/boot/dos_calls.h"

#include "platform/boot/console.h"
#include "platform/boot/disk.h"
#include "platform/boot/far_memory.h"
#include "platform/boot/file_handles.h"
#include "platform/boot/memory_arena.h"
#include "platform/boot/program_output.h"
#include "platform/boot/program_run.h"
#include "platform/seam/dos_functions.h"
#include "platform/seam/seam.h"

namespace {

using namespace DosFunction;
using namespace DosError;

// Takes the registers a program had at its INT 21h, picks the service by AH and leaves the answer
// in the same frame. Character output goes on to the program's output or the console, file and
// memory calls to their own modules, with registers translated on the way in and out. Pointers
// from the program are segment and offset pairs outside the loader's segment, so its text is
// fetched byte by byte through Normalized and ReadRealByte.
constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kStandardError = 2;
constexpr uint16_t kLongestPath = 128;

// The lead-byte table of a PC/AT DOS without a double-byte code page: the
// end mark only.
const uint8_t kEmptyLeadByteTable[2] = {0, 0};

uint8_t Ah(const DosFrame& f) { return static_cast<uint8_t>(f.eax >> 8); }
uint8_t Al(const DosFrame& f) { return static_cast<uint8_t>(f.eax); }
uint16_t Bx(const DosFrame& f) { return static_cast<uint16_t>(f.ebx); }
uint16_t Cx(const DosFrame& f) { return static_cast<uint16_t>(f.ecx); }
uint16_t Dx(const DosFrame& f) { return static_cast<uint16_t>(f.edx); }

void Succeed(DosFrame& f) {
    f.carry = 0;
}

void FailWith(DosFrame& f, uint8_t error) {
    SetLow16(f.eax, error);
    f.carry = 1;
}

// Error 0 means success and leaves AX alone, so a service with a result must put it there itself.
void Answer(DosFrame& f, uint8_t error) {
    if (error != 0) {
        FailWith(f, error);
    } else {
        Succeed(f);
    }
}

void PrintString(DosFrame& f) {
    // DOS prints up to the '$'; 64 KB bounds a text that has none.
    for (uint32_t i = 0; i < 0x10000; ++i) {
        // Normalized anew for each byte, so a text that passes offset FFFFh goes on in the memory
        // behind it instead of wrapping to the segment's start.
        const FarAddress at = Normalized(f.ds, Dx(f) + i);
        const uint8_t byte = ReadRealByte(at.segment, at.offset);
        if (byte == '$') {
            break;
        }
        ProgramOutput(byte);
    }
    // DOS leaves the '$' in AL after this call, and programs may see it.
    SetLow8(f.eax, '$');
}

void WriteHandle(DosFrame& f) {
    const uint16_t handle = Bx(f);
    if (handle != kStandardOutput && handle != kStandardError) {
        FailWith(f, handle < kFirstFileHandle ? kAccessDenied : kInvalidHandle);
        return;
    }
    for (uint16_t i = 0; i < Cx(f); ++i) {
        const FarAddress at = Normalized(f.ds, static_cast<uint32_t>(Dx(f)) + i);
        const uint8_t byte = ReadRealByte(at.segment, at.offset);
        // Standard error is the console's, never redirected to a file.
        if (handle == kStandardOutput) {
            ProgramOutput(byte);
        } else {
            ConsolePut(byte);
        }
    }
    // AX reports the bytes written, here the whole of CX; a count of 0 writes nothing and
    // succeeds.
    SetLow16(f.eax, Cx(f));
    Succeed(f);
}

void BreakAndVersion(DosFrame& f) {
    switch (Al(f)) {
        case Low8(kGetBreakFlag):
            SetLow8(f.edx, 0);
            break;
        case Low8(kSetBreakFlag):
            break;
        case Low8(kGetBootDrive): {
            const uint8_t drive = BootDrive();
            // DOS counts drives from 1 for A:, the BIOS from 0 for floppies and 80h for hard
            // disks: 00h gives 1, 80h gives 3 (C:).
            SetLow8(f.edx, static_cast<uint8_t>(drive >= 0x80 ? 3 + (drive - 0x80) : 1 + drive));
            break;
        }
        case Low8(kGetTrueVersion):
            // BL major, BH minor; DL revision 0; DH 0: not in ROM nor in the HMA.
            SetLow16(f.ebx, static_cast<uint16_t>(kDosMinorVersion << 8 | kDosMajorVersion));
            SetLow16(f.edx, 0);
            break;
        default:
            // An unknown subfunction is told by AL = FFh alone; carry stays clear from
            // ServeDosCall.
            SetLow8(f.eax, 0xFF);
            break;
    }
}

void Open(DosFrame& f) {
    char path[kLongestPath];
    uint16_t i = 0;
    // OpenDiskFile takes a pointer in the loader's segment, so the path is copied first. The loop
    // stops after 127 characters, which leaves room for the terminator set behind it.
    for (; i + 1 < kLongestPath; ++i) {
        const FarAddress at = Normalized(f.ds, static_cast<uint32_t>(Dx(f)) + i);
        path[i] = static_cast<char>(ReadRealByte(at.segment, at.offset));
        if (path[i] == '\0') {
            break;
        }
    }
    path[i] = '\0';
    uint16_t handle = 0;
    const uint8_t error = OpenDiskFile(path, Al(f), handle);
    if (error == 0) {
        SetLow16(f.eax, handle);
    }
    Answer(f, error);
}

void Read(DosFrame& f) {
    uint16_t count = Cx(f);
    if (Bx(f) < kFirstFileHandle) {
        // The standard devices give no input to a program here.
        SetLow16(f.eax, 0);
        Succeed(f);
        return;
    }
    // count goes in as the bytes wanted and is handed back in AX as the result, so AX is set only
    // when the read succeeded.
    const uint8_t error = ReadDiskFile(Bx(f), f.ds, Dx(f), count);
    if (error == 0) {
        SetLow16(f.eax, count);
    }
    Answer(f, error);
}

void MoveFilePointer(DosFrame& f) {
    // CX:DX is one signed 32-bit distance: CX = FFFFh with DX = FFF0h is -16, a move backwards.
    // The new position returns as DX:AX, high word in DX.
    const int32_t distance = static_cast<int32_t>(static_cast<uint32_t>(Cx(f)) << 16 | Dx(f));
    uint32_t position = 0;
    const uint8_t error = SeekDiskFile(Bx(f), Al(f), distance, position);
    if (error == 0) {
        SetLow16(f.eax, static_cast<uint16_t>(position));
        SetLow16(f.edx, static_cast<uint16_t>(position >> 16));
    }
    Answer(f, error);
}

void Allocate(DosFrame& f) {
    uint16_t segment = 0;
    uint16_t largest = 0;
    if (AllocateBlock(Bx(f), segment, largest)) {
        SetLow16(f.eax, segment);
        Succeed(f);
    } else {
        // On failure BX tells the largest block to be had, so a program can ask again for that
        // much; AX holds the error, not a segment.
        SetLow16(f.ebx, largest);
        FailWith(f, kInsufficientMemory);
    }
}

void Resize(DosFrame& f) {
    uint16_t most = 0;
    if (ResizeBlock(f.es, Bx(f), most)) {
        Succeed(f);
        return;
    }
    // ResizeBlock failing with most still 0 is taken as ES not naming a block; otherwise BX tells
    // how far the block could grow.
    if (most == 0) {
        FailWith(f, kInvalidBlock);
        return;
    }
    SetLow16(f.ebx, most);
    FailWith(f, kInsufficientMemory);
}

void LeadByteTable(DosFrame& f) {
    if (Al(f) != 0) {
        SetLow8(f.eax, 0xFF);
        return;
    }
    // The caller gets the table as DS:SI, so its DS is changed on purpose to the loader's segment,
    // where the table lies.
    f.ds = LoaderSegment();
    SetLow16(f.esi, OffsetOf(kEmptyLeadByteTable));
    SetLow8(f.eax, 0);
    Succeed(f);
}

}  // namespace

extern "C" void ServeDosCall(DosFrame* frame) {
    DosFrame& f = *frame;
    // Cleared up front, so services that never touch carry, such as the version and output calls,
    // return success.
    f.carry = 0;
    switch (Ah(f)) {
        case kTerminate:
            // There is no break here: the case counts on EndProgram not coming back, or control
            // would run on into the next one.
            EndProgram(0);
        case kTerminateWithReturnCode:
            EndProgram(Al(f));
        case kCharacterOutput:
            ProgramOutput(static_cast<uint8_t>(f.edx));
            SetLow8(f.eax, static_cast<uint8_t>(f.edx));
            break;
        case kPrintString:
            PrintString(f);
            break;
        case kGetDosVersion:
            // AL major, AH minor; BH OEM number 0, BL:CX serial number 0.
            SetLow16(f.eax, static_cast<uint16_t>(kDosMinorVersion << 8 | kDosMajorVersion));
            SetLow16(f.ebx, 0);
            SetLow16(f.ecx, 0);
            break;
        case kBreakAndVersion:
            BreakAndVersion(f);
            break;
        case kOpenFile:
            Open(f);
            break;
        case kCloseFile:
            Answer(f, CloseDiskFile(Bx(f)));
            break;
        case kReadFile:
            Read(f);
            break;
        case kWriteFile:
            WriteHandle(f);
            break;
        case kSeekFile:
            MoveFilePointer(f);
            break;
        case kAllocateMemory:
            Allocate(f);
            break;
        case kFreeMemory:
            Answer(f, FreeBlock(f.es) ? 0 : kInvalidBlock);
            break;
        case kResizeMemory:
            Resize(f);
            break;
        // This constant holds a whole AX value, so only its high byte is matched here;
        // LeadByteTable checks AL.
        case High8(kGetDbcsLeadByteTable):
            LeadByteTable(f);
            break;
        default:
            FailWith(f, kInvalidFunction);
            break;
    }
}
