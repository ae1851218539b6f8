// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Any bytes as BUSROLL.IDS, through the identify listing (-i) on the example
// 440FX PC. The first byte's bit 0 asks for the checksums to be made right
// first (the index's, and each block's that the block table reaches), so
// that the decoder itself meets the bytes. Beyond the common checks: the
// run ends, reads nothing past the file's end, reads the header and the
// index once and at most two blocks of at most 4 KB per function (its own
// and its subsystem vendor's), prints no line longer than 79 characters,
// and either names the version in its header or says in one line why it
// has no names.
#include <string>

#include "fuzz_checks.h"

namespace {

uint16_t Word(const std::string& bytes, size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                                 static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

uint16_t Checksum(const std::string& bytes, size_t offset, size_t size) {
    uint8_t sum1 = 0, sum2 = 0;
    for (size_t i = 0; i < size; ++i) {
        sum1 = static_cast<uint8_t>(sum1 + static_cast<uint8_t>(bytes[offset + i]));
        sum2 = static_cast<uint8_t>(sum2 + sum1);
    }
    return static_cast<uint16_t>(sum2 << 8 | sum1);
}

void PutWord(std::string& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

// The checksums of docs/ids-file.md, as far as the sizes in the file allow.
void RepairChecksums(std::string& file) {
    if (file.size() < 16 + 50) {
        return;
    }
    const size_t indexBytes = Word(file, 8);
    const size_t blocks = Word(file, 10);
    const size_t table = 16 + 50 + 2 * size_t{Word(file, 34)} + 4 * size_t{Word(file, 32)};
    if (16 + indexBytes > file.size()) {
        return;
    }
    size_t offset = 16 + indexBytes;
    for (size_t i = 0; i < blocks && table + 12 * i + 12 <= 16 + indexBytes; ++i) {
        const size_t size = Word(file, table + 12 * i + 8);
        if (offset + size > file.size()) {
            break;
        }
        PutWord(file, table + 12 * i + 10, Checksum(file, offset, size));
        offset += size;
    }
    PutWord(file, 12, Checksum(file, 16, indexBytes));
}

void CheckIdentifyOutput(const std::string& out, size_t functions) {
    size_t start = 0;
    size_t line = 0;
    std::string header, after;
    while (start < out.size()) {
        const size_t end = out.find("\r\n", start);
        const std::string text = out.substr(start, end - start);
        if (text.size() > 79) {
            PropertyBroken("a line longer than 79 characters", text);
        }
        if (line == 3) {
            header = text;
        } else if (line == 4) {
            after = text;
        }
        ++line;
        start = end + 2;
    }
    const std::string label = "Bus Dev Func Class      IDs       Vendor | Device";
    if (header.rfind(label, 0) != 0) {
        PropertyBroken("no identify header", header);
    }
    const bool named = header.size() > label.size();
    const bool said = after == "BUSROLL.IDS not found" || after == "BUSROLL.IDS is damaged" ||
                      after == "BUSROLL.IDS: not enough memory";
    if (named == said) {
        PropertyBroken("neither the version nor why there are no names", header + " / " + after);
    }
    (void)functions;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        RepairChecksums(file);
    }
    SimulatedPc& pc = ExamplePc();
    pc.PlaceFile("A:\\BUSROLL.IDS", file);
    MachineModel model = ExampleMachine();
    const size_t functions = model.Functions().size();
    RunAndCheck(pc, std::move(model), " -i");
    CheckIdentifyOutput(pc.Output(), functions);
    const std::vector<FileRead>& reads = pc.FileReads();
    if (reads.size() > 2 + 2 * functions) {
        PropertyBroken("more reads than the header, the index and two a function",
                       std::to_string(reads.size()));
    }
    for (size_t i = 0; i < reads.size(); ++i) {
        if (reads[i].position + reads[i].count > file.size()) {
            PropertyBroken("a read past the end of the file");
        }
        if (i >= 2 && reads[i].count > 4096) {
            PropertyBroken("a block read of more than 4 KB", std::to_string(reads[i].count));
        }
    }
    return 0;
}
