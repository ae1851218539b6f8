// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The LZSS coder of the packed BUSROLL.COM: round trips through the host's
// reference unpacker, the stream's own bytes on small inputs, and the
// packed BUSROLL.COM of this build against its unpacked image.
#include "build_tools/lzss_coder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Opened as binary so that no byte is translated. A file that cannot be opened fails the test
// through EXPECT_TRUE but still gives an empty vector, so callers check the size before they index
// into it.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Unpack is told the size to produce. The ASSERT keeps an empty optional from being dereferenced,
// but it leaves only this helper: the calling test goes on.
void ExpectRoundTrip(const Bytes& image) {
    const Bytes stream = Lzss::Pack(image);
    const auto unpacked = Lzss::Unpack(stream, image.size());
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(*unpacked, image);
}

// A fixed seed gives the same bytes on every run, because the standard defines the sequence of
// mt19937. Each number gives its low 8 bits.
Bytes RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

TEST(LzssCoder, EmptyImageIsAnEmptyStream) {
    EXPECT_TRUE(Lzss::Pack({}).empty());
    ExpectRoundTrip({});
}

// The control byte comes before the items it describes; its lowest bit belongs to the first item,
// and a set bit means a literal.
TEST(LzssCoder, OneByteIsAControlByteAndALiteral) {
    EXPECT_EQ(Lzss::Pack({0x42}), (Bytes{0x01, 0x42}));
    ExpectRoundTrip({0x42});
}

TEST(LzssCoder, RunIsOneLiteralAndOverlappingCopies) {
    // 1 + 18 + 18 + 3 bytes (in some order): a literal, then three copies
    // one byte back.
    const Bytes run(40, 0xF6);
    const Bytes stream = Lzss::Pack(run);
    // One control byte, one literal and three copies of two bytes each: 1 + 1 + 6 = 8. The control
    // byte 01h has the bit of the literal set and those of the copies clear.
    ASSERT_EQ(stream.size(), 8u);
    EXPECT_EQ(stream[0], 0x01);
    EXPECT_EQ(stream[1], 0xF6);
    ExpectRoundTrip(run);
}

TEST(LzssCoder, RunsOfEveryLengthRoundTrip) {
    for (size_t length = 1; length <= 300; ++length) {
        Bytes image(length, 0);
        for (size_t i = 0; i < length; ++i) {
            // Seven equal bytes, then the next value, the pattern repeating every 21 bytes. The
            // growing length makes the image end at every point of such a run, and so in items of
            // different lengths.
            image[i] = static_cast<uint8_t>(i / 7 % 3);
        }
        ExpectRoundTrip(image);
    }
}

TEST(LzssCoder, CopyReachesTheWholeWindowAndNoFurther) {
    const Bytes head = RandomBytes(20, 1);
    Bytes image = head;
    // A seed other than that of `head`: with the same one, `middle` would begin with the bytes of
    // `head`, and a nearer match would spoil the distance under test.
    const Bytes middle = RandomBytes(Lzss::kWindowBytes - head.size(), 2);
    image.insert(image.end(), middle.begin(), middle.end());
    image.insert(image.end(), head.begin(), head.end());  // exactly 4096 bytes back
    const Bytes stream = Lzss::Pack(image);
    ExpectRoundTrip(image);
    Bytes farther = head;
    farther.push_back(0x55);
    farther.insert(farther.end(), middle.begin(), middle.end());
    farther.insert(farther.end(), head.begin(), head.end());  // 4097 bytes back: out of reach
    // Within reach, the last 20 bytes fit in two copies, 4 bytes; out of reach they cost about 20
    // literals. The margin of 10 lies well between the two and also covers the one byte added in
    // front of `middle`.
    EXPECT_LT(stream.size() + 10, Lzss::Pack(farther).size());
    ExpectRoundTrip(farther);
}

TEST(LzssCoder, RandomBytesGrowByTheControlBytesOnly) {
    const Bytes image = RandomBytes(30000, 3);
    const Bytes stream = Lzss::Pack(image);
    // At worst every byte is a literal and costs one control bit, rounded up to whole bytes: 30000
    // + 3750 = 33750.
    EXPECT_LE(stream.size(), image.size() + (image.size() + 7) / 8);
    ExpectRoundTrip(image);
}

TEST(LzssCoder, UnpackRefusesBrokenStreams) {
    // No control byte at all, then a control byte that promises a literal which is not there.
    EXPECT_FALSE(Lzss::Unpack({}, 1).has_value());
    EXPECT_FALSE(Lzss::Unpack({0x01}, 1).has_value());
    // A copy before the first byte, a copy past the end, a copy cut short.
    EXPECT_FALSE(Lzss::Unpack({0x00, 0x00, 0x00}, 3).has_value());
    EXPECT_FALSE(Lzss::Unpack({0x01, 0x41, 0x00, 0x01}, 4).has_value());
    EXPECT_FALSE(Lzss::Unpack({0x01, 0x41, 0x00}, 4).has_value());
    // The valid neighbour of the refused streams: the literal 41h, then the copy 00h 00h, three
    // bytes from one byte back, which fills the size of 4 exactly.
    EXPECT_EQ(*Lzss::Unpack({0x01, 0x41, 0x00, 0x00}, 4), (Bytes{0x41, 0x41, 0x41, 0x41}));
}

TEST(LzssCoder, BusrollImageRoundTripsAndShrinks) {
    if (std::string(BUSROLL_COM_IMAGE).empty()) {
        GTEST_SKIP() << "the DOS programs are built by g++ only: this tree has no BUSROLL.COM";
    }
    const Bytes image = ReadFile(BUSROLL_COM_IMAGE);
    // Stops here when the image could not be read, since ReadFile then gives no bytes.
    ASSERT_GT(image.size(), 4096u);
    const Bytes stream = Lzss::Pack(image);
    EXPECT_LT(stream.size(), image.size() * 8 / 10);
    ExpectRoundTrip(image);
}

// BUSROLL.COM: the stub, whose header gives the sizes, then the stream.
TEST(LzssCoder, PackedBusrollUnpacksToItsImage) {
    if (std::string(BUSROLL_COM_IMAGE).empty()) {
        GTEST_SKIP() << "the DOS programs are built by g++ only: this tree has no BUSROLL.COM";
    }
    const Bytes image = ReadFile(BUSROLL_COM_IMAGE);
    const Bytes packed = ReadFile(BUSROLL_COM_FILE);
    // Keeps the header bytes read below, up to index 7, inside the file.
    ASSERT_GT(packed.size(), 12u);
    ASSERT_EQ(packed[2], 'B');
    ASSERT_EQ(packed[3], 'P');
    // Both sizes are stored low byte first: 34h 12h would be 1234h.
    const size_t unpackedSize = packed[4] | packed[5] << 8;
    const size_t packedSize = packed[6] | packed[7] << 8;
    EXPECT_EQ(unpackedSize, image.size());
    // Must hold before the subtraction below, which would otherwise start in front of the file. It
    // also leaves room for the stub.
    ASSERT_LT(packedSize, packed.size());
    // The stream is found from the end of the file, so the length of the stub need not be known
    // here.
    const Bytes stream(packed.end() - static_cast<long>(packedSize), packed.end());
    const auto unpacked = Lzss::Unpack(stream, unpackedSize);
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(*unpacked, image);
}

}  // namespace
