// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// BUSROLL.IDS as busroll and busroll-sim serve it: a run without -i never
// opens it, and -i reads no more of it than DOS would give the program:
// the header, the index and at most one block per function.
#include "programs/host_ids.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine_file/machine_file.h"
#include "platform/sim/simulated_pc.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kHeaderBytes = 16;

struct IdsHeader {
    unsigned indexBytes = 0;
    unsigned largestBlock = 0;
};

// The header's fields as docs/ids-file.md lays them out.
IdsHeader ReadHeader(const char* path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[kHeaderBytes] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    return {static_cast<unsigned>(header[8] | header[9] << 8),
            static_cast<unsigned>(header[14] | header[15] << 8)};
}

fs::path Machines() {
    return fs::path(__FILE__).parent_path().parent_path() / "e2e" / "machines";
}

TEST(HostIdsTest, ARunReadsOfTheFileOnlyWhatDosWouldGiveTheProgram) {
    const IdsHeader header = ReadHeader(BUSROLL_IDS_FILE);
    ASSERT_GT(header.indexBytes, 0u);
    ASSERT_GT(header.largestBlock, 0u);
    const std::vector<std::vector<std::string>> withoutNames = {
        {}, {"-v"}, {"-b"}, {"-r"}, {"-p"}, {"-c", "-v"}, {"-?"}};
    for (const char* name : {"pc-440fx.txt", "bridges.txt", "scan-edges.txt"}) {
        MachineModel model;
        std::string error;
        ASSERT_TRUE(LoadMachineFile((Machines() / name).string(), model, error)) << error;
        const uint64_t functions = model.Functions().size();
        SimulatedPc pc(std::move(model));
        const std::shared_ptr<HostFile> file = PlaceIdsFile(pc, BUSROLL_IDS_FILE);
        ASSERT_NE(file, nullptr);
        for (const std::vector<std::string>& words : withoutNames) {
            pc.SetCommandWords(words);
            pc.Run();
            EXPECT_EQ(file->Opens(), 0u) << name << " " << (words.empty() ? "" : words[0]);
            EXPECT_EQ(file->Reads(), 0u) << name;
        }
        pc.ClearOutput();
        pc.SetCommandWords({"-i"});
        pc.Run();
        EXPECT_NE(pc.Output().find("(pci.ids "), std::string::npos) << name << ": names read";
        EXPECT_EQ(file->Opens(), 1u) << name;
        EXPECT_LE(file->Reads(), 2 + functions) << name;
        EXPECT_GE(file->BytesRead(), kHeaderBytes + header.indexBytes) << name;
        EXPECT_LE(file->BytesRead(), kHeaderBytes + header.indexBytes + functions * header.largestBlock)
            << name << ", " << functions << " functions";
        EXPECT_EQ(file->Problem(), "") << name;
    }
}

}  // namespace
