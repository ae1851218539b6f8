// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The simulated DOS: the INT 21h services that the program uses.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/seam/dos_functions.h"
#include "platform/sim/pc_state.h"

namespace {

using namespace DosFunction;
using namespace DosError;

constexpr uint16_t kFirstHandle = 5;  // 0 to 4 are the standard devices
constexpr size_t kHandleLimit = 15;
constexpr size_t kLongestPath = 127;

void Fail(Registers& regs, uint8_t code) {
    SetAx(regs, code);
    regs.carry = true;
}

// Get DOS version: AL = major, AH = minor.
void DosVersion(const PcState& pc, Registers& regs) {
    SetAl(regs, pc.model.dos.majorVersion);
    SetAh(regs, pc.model.dos.minorVersion);
    SetBx(regs, 0);
    SetCx(regs, 0);
}

// The NUL-terminated path at DS:DX (the program's data or real memory),
// at most kLongestPath bytes; false when longer.
bool PathAtDsDx(const PcState& pc, const Registers& regs, std::string& path) {
    path.clear();
    for (uint16_t i = 0; i <= kLongestPath; ++i) {
        const char c = regs.dataAtDsDx != nullptr
                           ? static_cast<const char*>(regs.dataAtDsDx)[i]
                           : static_cast<char>(pc.memory.Read(regs.ds, static_cast<uint16_t>(Dx(regs) + i)));
        if (c == '\0') {
            return true;
        }
        path.push_back(c);
    }
    return false;
}

// Open (AH = 3Dh): a file of the disk for reading; a directory of that
// name is refused as DOS refuses it. A served file is opened now, and may
// refuse.
void OpenFile(PcState& pc, Registers& regs) {
    std::string path;
    if (!PathAtDsDx(pc, regs, path)) {
        return Fail(regs, kFileNotFound);
    }
    const std::string key = DosPathKey(path);
    const auto file = pc.files.find(key);
    if (file == pc.files.end()) {
        return Fail(regs, kFileNotFound);
    }
    if (file->second.directory || (Al(regs) & 0x07) != 0) {
        return Fail(regs, kAccessDenied);
    }
    size_t slot = 0;
    while (slot < pc.handles.size() && pc.handles[slot].open) {
        ++slot;
    }
    if (slot == kHandleLimit) {
        return Fail(regs, kTooManyOpenFiles);
    }
    std::unique_ptr<OpenedFile> served;
    if (file->second.served != nullptr) {
        uint8_t error = kAccessDenied;
        served = file->second.served->Open(error);
        if (served == nullptr) {
            return Fail(regs, error);
        }
    }
    if (slot == pc.handles.size()) {
        pc.handles.emplace_back();
    }
    pc.handles[slot] = OpenDosFile{key, 0, true, std::move(served)};
    SetAx(regs, static_cast<uint16_t>(kFirstHandle + slot));
    regs.carry = false;
}

OpenDosFile* HandleOf(PcState& pc, const Registers& regs) {
    const uint16_t handle = Bx(regs);
    if (handle < kFirstHandle || size_t{handle} - kFirstHandle >= pc.handles.size()) {
        return nullptr;
    }
    OpenDosFile& file = pc.handles[handle - kFirstHandle];
    return file.open ? &file : nullptr;
}

void CloseFile(PcState& pc, Registers& regs) {
    OpenDosFile* file = HandleOf(pc, regs);
    if (file == nullptr) {
        return Fail(regs, kInvalidHandle);
    }
    file->open = false;
    file->served.reset();
    regs.carry = false;
}

// Up to `count` bytes of the open file from where it stands: a view of the
// disk's bytes, or of those that the served file gave. False when the
// served file cannot be read.
bool BytesAtPosition(PcState& pc, OpenDosFile& file, uint16_t count, std::string_view& bytes) {
    if (file.served != nullptr) {
        std::string& buffer = pc.servedBytes;
        buffer.resize(count);
        uint16_t read = 0;
        if (!file.served->Read(file.position, reinterpret_cast<uint8_t*>(buffer.data()), count,
                               read)) {
            return false;
        }
        bytes = std::string_view(buffer.data(), std::min(read, count));
        return true;
    }
    const std::string& all = pc.files.at(file.path).bytes;
    const size_t from = std::min<size_t>(file.position, all.size());
    bytes = std::string_view(all).substr(from, count);
    return true;
}

// Read (AH = 3Fh): up to CX bytes from where the file stands to DS:DX, as
// many as the file still holds; AX = the count.
void ReadFile(PcState& pc, Registers& regs) {
    OpenDosFile* file = HandleOf(pc, regs);
    if (file == nullptr) {
        return Fail(regs, kInvalidHandle);
    }
    pc.fileReads.push_back(FileRead{file->path, file->position, Cx(regs)});
    std::string_view bytes;
    if (!BytesAtPosition(pc, *file, Cx(regs), bytes)) {
        return Fail(regs, kAccessDenied);
    }
    const uint16_t count = static_cast<uint16_t>(bytes.size());
    const uint32_t linear = (static_cast<uint32_t>(regs.ds) << 4) + Dx(regs);
    const uint8_t* from = reinterpret_cast<const uint8_t*>(bytes.data());
    if (regs.dataAtDsDx != nullptr) {
        std::memcpy(const_cast<void*>(regs.dataAtDsDx), from, count);
    } else {
        // The bytes go to linear addresses from DS:DX on, in pieces that each
        // start at an offset below 16 and so never wrap within their segment.
        constexpr uint16_t kPiece = 0x1000;
        for (uint16_t done = 0; done < count;) {
            const uint16_t piece = static_cast<uint16_t>(count - done < kPiece ? count - done : kPiece);
            const uint32_t at = linear + done;
            pc.memory.WriteBlock(static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 15),
                                 from + done, piece);
            done = static_cast<uint16_t>(done + piece);
        }
    }
    file->position += count;
    SetAx(regs, count);
    regs.carry = false;
}

// The open file's size: the disk's bytes, or the served file's as it is now.
bool FileSize(const PcState& pc, OpenDosFile& file, int64_t& size) {
    if (file.served == nullptr) {
        size = static_cast<int64_t>(pc.files.at(file.path).bytes.size());
        return true;
    }
    uint64_t served = 0;
    if (!file.served->Size(served) || served > 0xFFFFFFFFull) {
        return false;
    }
    size = static_cast<int64_t>(served);
    return true;
}

// Move file pointer (AH = 42h): CX:DX from the start, the current place or
// the end (AL = 0, 1, 2); DX:AX = the new place.
void SeekFile(PcState& pc, Registers& regs) {
    OpenDosFile* file = HandleOf(pc, regs);
    if (file == nullptr) {
        return Fail(regs, kInvalidHandle);
    }
    const int32_t distance = static_cast<int32_t>(static_cast<uint32_t>(Cx(regs)) << 16 | Dx(regs));
    int64_t base = 0;
    switch (Al(regs)) {
    case 0: base = 0; break;
    case 1: base = file->position; break;
    case 2:
        if (!FileSize(pc, *file, base)) {
            return Fail(regs, kAccessDenied);
        }
        break;
    default: return Fail(regs, kInvalidFunction);
    }
    const int64_t position = base + distance;
    if (position < 0 || position > 0xFFFFFFFFll) {
        return Fail(regs, kInvalidFunction);
    }
    file->position = static_cast<uint32_t>(position);
    SetAx(regs, static_cast<uint16_t>(position));
    SetDx(regs, static_cast<uint16_t>(position >> 16));
    regs.carry = false;
}

// Print string: the text up to its '$', from the program's data or DS:DX.
void PrintString(PcState& pc, Registers& regs) {
    if (regs.dataAtDsDx != nullptr) {
        const char* text = static_cast<const char*>(regs.dataAtDsDx);
        AppendOutput(pc, std::string_view(text, std::strchr(text, '$') - text));
    } else {
        std::string text;
        for (uint16_t offset = Dx(regs);; ++offset) {
            const char c = static_cast<char>(pc.memory.Read(regs.ds, offset));
            if (c == '$') {
                break;
            }
            text.push_back(c);
        }
        AppendOutput(pc, text);
    }
    SetAl(regs, '$');
}

// Get true version: BL = major, BH = minor.
void TrueVersion(const PcState& pc, Registers& regs) {
    const DosAnswers& dos = pc.model.dos;
    SetBh(regs, dos.minorVersion);
    SetBl(regs, dos.majorVersion);
}

// DBCS lead-byte table: pairs of first and last lead byte, then a zero word.
void LeadByteTable(PcState& pc, Registers& regs) {
    static const uint8_t kShiftJis[] = {0x81, 0x9F, 0xE0, 0xFC, 0x00, 0x00};
    static const uint8_t kNone[] = {0x00, 0x00};
    const uint8_t* table = pc.model.dos.dbcs ? kShiftJis : kNone;
    const size_t size = pc.model.dos.dbcs ? sizeof kShiftJis : sizeof kNone;
    for (size_t i = 0; i < size; ++i) {
        pc.memory.Write(kDosDataSegment, static_cast<uint16_t>(kLeadByteTableOffset + i), table[i]);
    }
    regs.ds = kDosDataSegment;
    SetSi(regs, kLeadByteTableOffset);
    SetAl(regs, 0);
}

// A real DOS hands out a block as it finds it, holding what an earlier
// program left there. Stale bytes stand in for that: never 0 and changing
// from byte to byte, so that a program that counts on a cleared block is
// caught.
// The byte at linear address L holds L % 255 + 1; written 4 KB at a time.
void FillWithStaleBytes(RealMemory& memory, uint16_t segment, uint16_t paragraphs) {
    constexpr uint16_t kPiece = 256;  // paragraphs, 4 KB
    uint8_t stale[kPiece * 16];
    uint8_t next = static_cast<uint8_t>((static_cast<uint32_t>(segment) << 4) % 255 + 1);
    for (uint32_t done = 0; done < paragraphs; done += kPiece) {
        const uint32_t piece = paragraphs - done < kPiece ? paragraphs - done : kPiece;
        for (uint32_t i = 0; i < piece * 16; ++i) {
            stale[i] = next;
            next = next == 255 ? 1 : static_cast<uint8_t>(next + 1);
        }
        memory.WriteBlock(static_cast<uint16_t>(segment + done), 0, stale, piece * 16);
    }
}

// Allocate memory: blocks one after another above the program, up to the
// end of conventional memory. Every block of up to 4097 paragraphs (the
// largest routing-table block) is given: when such a block no longer fits,
// the memory above the program is given out again from its start, as if
// the earlier blocks had been released. On failure BX is the largest block
// left. The block holds stale bytes.
void AllocateMemory(PcState& pc, Registers& regs) {
    constexpr uint16_t kAlwaysGiven = 4097;
    const uint16_t paragraphs = Bx(regs);
    if (paragraphs <= kAlwaysGiven && paragraphs > kEndOfConventionalMemory - pc.nextFreeSegment) {
        pc.nextFreeSegment = kFirstFreeSegment;
    }
    const uint16_t left = kEndOfConventionalMemory - pc.nextFreeSegment;
    if (!pc.model.dos.memoryOk || paragraphs > left) {
        SetAx(regs, kInsufficientMemory);
        SetBx(regs, pc.model.dos.memoryOk ? left : 0);
        regs.carry = true;
        return;
    }
    FillWithStaleBytes(pc.memory, pc.nextFreeSegment, paragraphs);
    SetAx(regs, pc.nextFreeSegment);
    pc.nextFreeSegment = static_cast<uint16_t>(pc.nextFreeSegment + paragraphs);
    regs.carry = false;
}

// Terminate with return code: back to the Run that started the program.
[[noreturn]] void Terminate(PcState& pc, const Registers& regs) {
    pc.exitCode = Al(regs);
    if (pc.terminate == nullptr) {
        std::fprintf(stderr, "simulated PC: the program terminated (code %u) outside Run\n",
                     pc.exitCode);
        std::abort();
    }
    std::longjmp(*pc.terminate, 1);
}

}  // namespace

std::string DosPathKey(std::string_view path) {
    std::string key;
    for (char c : path) {
        key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c == '/' ? '\\' : c);
    }
    if (key.size() >= 2 && key[1] == ':') {
        return key.size() >= 3 && key[2] == '\\' ? key : key.substr(0, 2) + "\\" + key.substr(2);
    }
    return key.empty() || key[0] != '\\' ? "A:\\" + key : "A:" + key;
}

void DosCall(PcState& pc, Registers& regs) {
    switch (Ah(regs)) {
    case kPrintString:
        PrintString(pc, regs);
        return;
    case kGetDosVersion:
        DosVersion(pc, regs);
        return;
    case kOpenFile:
        OpenFile(pc, regs);
        return;
    case kCloseFile:
        CloseFile(pc, regs);
        return;
    case kReadFile:
        ReadFile(pc, regs);
        return;
    case kSeekFile:
        SeekFile(pc, regs);
        return;
    case kAllocateMemory:
        AllocateMemory(pc, regs);
        return;
    case kTerminateWithReturnCode:
        Terminate(pc, regs);
    default:
        break;
    }
    if (Ax(regs) == kGetTrueVersion) {
        TrueVersion(pc, regs);
    } else if (Ax(regs) == kGetDbcsLeadByteTable) {
        LeadByteTable(pc, regs);
    } else {
        SetAx(regs, kInvalidFunction);
        regs.carry = true;
    }
}
