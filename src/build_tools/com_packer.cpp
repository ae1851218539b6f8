// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// com_packer STUB.BIN IMAGE MAP PACKED.COM: the self-unpacking .COM of a
// flat .COM image: the stub (unpack_stub.S) with its header filled in, then
// the image's LZSS stream. MAP is GNU ld's map of the image, for the memory
// the image's start-up code keeps (__memory_paragraphs, from the prefix on).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "build_tools/lzss_coder.h"

namespace {

// The stub's header, after its two-byte jump: "BP", then four words.
constexpr size_t kHeaderMark = 2;
constexpr size_t kUnpackedSize = 4;
constexpr size_t kPackedSize = 6;
constexpr size_t kNeededParagraphs = 8;
constexpr size_t kMoveParagraphs = 10;
constexpr size_t kHeaderEnd = 12;
constexpr size_t kOrigin = 0x100;
constexpr size_t kSegmentBytes = 0x10000;
// Room kept above the moved file for DOS's stack while the stub runs, and
// for the interrupts that use it.
constexpr size_t kStackReserve = 0x200;
constexpr size_t kLargestCom = 0xFF00;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "com_packer: %s\n", what.c_str());
    std::exit(1);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail("cannot read " + path);
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of __memory_paragraphs in the map: its line starts with the
// address, then the assignment.
size_t MemoryParagraphs(const std::string& mapPath) {
    std::ifstream in(mapPath);
    if (!in) {
        Fail("cannot read " + mapPath);
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string address;
        std::string name;
        if (words >> address >> name && name == "__memory_paragraphs" && address.rfind("0x", 0) == 0) {
            return std::stoul(address, nullptr, 16);
        }
    }
    Fail("no __memory_paragraphs in " + mapPath);
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, size_t value) {
    if (value > 0xFFFF) {
        Fail("a header value does not fit a word");
    }
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

size_t Paragraphs(size_t bytes) {
    return (bytes + 15) / 16;
}

// The stub's header: the image moves up past the unpacked image's last
// byte, and the memory needed is the larger of the image's own and the
// moved file's with the stack room above it.
void FillHeader(std::vector<uint8_t>& stub, size_t imageBytes, size_t packedBytes, size_t imageParagraphs) {
    if (stub.size() < kHeaderEnd || stub[kHeaderMark] != 'B' || stub[kHeaderMark + 1] != 'P') {
        Fail("the stub has no header");
    }
    const size_t fileBytes = stub.size() + packedBytes;
    const size_t moveParagraphs = Paragraphs(imageBytes);
    const size_t movedEnd = moveParagraphs * 16 + kOrigin + fileBytes + kStackReserve;
    if (movedEnd > kSegmentBytes) {
        Fail("the moved file and its stack run past one 64 KB segment");
    }
    PutWord(stub, kUnpackedSize, imageBytes);
    PutWord(stub, kPackedSize, packedBytes);
    PutWord(stub, kNeededParagraphs, std::max(imageParagraphs, Paragraphs(movedEnd)));
    PutWord(stub, kMoveParagraphs, moveParagraphs);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        Fail("cannot write " + path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        Fail("usage: com_packer STUB.BIN IMAGE MAP PACKED.COM");
    }
    std::vector<uint8_t> stub = ReadFile(argv[1]);
    const std::vector<uint8_t> image = ReadFile(argv[2]);
    const std::vector<uint8_t> stream = Lzss::Pack(image);
    if (Lzss::Unpack(stream, image.size()) != image) {
        Fail("the packed stream does not unpack to the image");
    }
    FillHeader(stub, image.size(), stream.size(), MemoryParagraphs(argv[3]));
    std::vector<uint8_t> packed = stub;
    packed.insert(packed.end(), stream.begin(), stream.end());
    if (packed.size() > kLargestCom) {
        Fail("the packed file is larger than a .COM can be");
    }
    WriteFile(argv[4], packed);
    return 0;
}
