// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// busroll-ids as a user runs it (man/busroll-ids.1): a pci.ids in, a
// BUSROLL.IDS out that the programs read; what the reader would refuse is
// refused with the file and the line, exit status 1 and no file written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "names/ids_fixture.h"

namespace {

// What one program run left behind. A status of -1 means that the shell did not exit normally, so
// it matches no expected exit status.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the real programs through the shell in a folder of the test's own. The process id in its
// name keeps test processes running side by side apart; within one process, TearDown removes the
// folder before the next test makes it again.
class BusrollIdsTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::TempDir() + "busroll_ids_test." + std::to_string(getpid());
        mkdir(dir_.c_str(), 0755);
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Binary mode keeps CR and the other control characters as given. The stream is a temporary
    // that closes at the end of its statement, so the file is complete before a program reads it.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }

    // The program with `words` (a shell's words), from the test's folder.
    Result Run(const std::string& program, const std::string& words) const {
        // The words stay unquoted for the shell to split, while the paths are quoted, so dir_ must
        // hold no single quote. Output and errors go to files in the same folder, overwritten by
        // the next Run.
        const std::string command = "cd '" + dir_ + "' && '" + program + "' " + words + " >'" +
                                    Path("out.txt") + "' 2>'" + Path("err.txt") + "'";
        // system() returns a wait status, not the exit status, so it has to be taken apart with
        // the W macros.
        const int status = std::system(command.c_str());
        return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileBytes(Path("out.txt").c_str()),
                      FileBytes(Path("err.txt").c_str())};
    }
    Result Ids(const std::string& words) const { return Run(BUSROLL_IDS_PROGRAM, words); }

    // True only for a file that can be opened for reading.
    bool Exists(const std::string& name) const { return std::ifstream(Path(name)).good(); }

    std::string dir_;
};

const std::string kHead = "#\n#\tList of PCI ID's\n#\n#\tVersion: 2099.12.31\n#\n";

TEST_F(BusrollIdsTest, WhatTheReaderWouldRefuseIsRefusedWithItsLine) {
    struct Case {
        std::string body;  // from line 6 on
        // Starts with the line number; the program's name and the file go in front when it is
        // compared.
        std::string problem;
    } const cases[] = {
        {"1234  Name with ESC \x1b[7m\n", "6: a name with the control character 1Bh"},
        {"1234  Vendor\n\t0001  Tab\there\n", "7: a name with the control character 09h"},
        {"1234  Vendor\n\t0001  Device\n\t\t1af4 0001  CR\r\n", "8: a name with the control character 0Dh"},
        {"1234  Bell\a\n", "6: a name with the control character 07h"},
        {std::string("1234  N\0L\n", 10), "6: a name with the control character 00h"},
        {"1234  DEL\x7f\n", "6: a name with the control character 7Fh"},
        {"1234  Price in US$\n", "6: a name with a '$', which ends a DOS text"},
        {"1234  Euro \xe2\x82\xac\n", "6: a name with the character U+20AC, which has no ASCII form"},
        {"1234  Latin-1 f\xfcr\n", "6: a name with the byte FCh, which is not UTF-8"},
        {"1234  V\n\t0001  D\n\n\t0001  Again\n", "9: a device given twice"},
        {"1234  V\n\tzz01  D\n", "7: not a device line"},
    };
    for (const Case& c : cases) {
        const std::string input = Write("pci.ids", kHead + c.body);
        // The name is relative because Run changes to the folder first, so the message names
        // pci.ids without a path.
        const Result result = Ids("pci.ids -o NEW.IDS");
        EXPECT_EQ(result.status, 1) << c.problem;
        EXPECT_EQ(result.err, "busroll-ids: pci.ids:" + c.problem + "\n");
        EXPECT_EQ(result.out, "");
        // Neither the output nor a .part file beside it may remain.
        EXPECT_FALSE(Exists("NEW.IDS")) << c.problem;
        EXPECT_FALSE(Exists("NEW.IDS.part")) << c.problem;
    }
}

TEST_F(BusrollIdsTest, AFailedRunLeavesTheOldFileAsItWas) {
    Write("pci.ids", kHead + "1234  Vendor\n");
    // A good run has to come first, to make the file that the failing one must not touch.
    ASSERT_EQ(Ids("pci.ids -o OLD.IDS").status, 0);
    const std::string before = FileBytes(Path("OLD.IDS").c_str());
    Write("pci.ids", kHead + "1234  Vendor\x1b\n");
    EXPECT_EQ(Ids("pci.ids -o OLD.IDS").status, 1);
    EXPECT_EQ(FileBytes(Path("OLD.IDS").c_str()), before);
}

TEST_F(BusrollIdsTest, InvocationsThatAreNoneAreRefused) {
    // A valid input, so that the case with the missing folder fails on its output and not on what
    // it reads.
    Write("pci.ids", kHead + "1234  Vendor\n");
    struct Case {
        // Passed to the shell as they stand. Status 2 goes with a wrong command line, 1 with a
        // file that cannot be opened.
        const char* words;
        int status;
        const char* err;
    } const cases[] = {
        {"--bogus", 2, "busroll-ids: unknown option --bogus (busroll-ids --help)\n"},
        {"pci.ids -o", 2, "busroll-ids: -o needs a FILE (busroll-ids --help)\n"},
        {"pci.ids -o A.IDS -o B.IDS", 2, "busroll-ids: -o is given twice (busroll-ids --help)\n"},
        {"pci.ids other.ids", 2, "busroll-ids: one PCI.IDS only: other.ids (busroll-ids --help)\n"},
        {"missing.ids", 1, "busroll-ids: missing.ids: No such file or directory\n"},
        {"pci.ids -o no/such/dir/X.IDS", 1, "busroll-ids: no/such/dir/X.IDS: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const Result result = Ids(c.words);
        EXPECT_EQ(result.status, c.status) << c.words;
        EXPECT_EQ(result.err, c.err) << c.words;
    }
    const Result help = Ids("--help");
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can match only at the start, so this checks the first line and leaves
    // the rest of the help free to change.
    EXPECT_EQ(help.out.rfind("usage: busroll-ids [PCI.IDS] [-o BUSROLL.IDS]\n", 0), 0u);
    const Result version = Ids("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("busroll-ids ", 0), 0u);
}

// Without -o the file is BUSROLL.IDS in the current directory; a summary
// line names it, its size and what it holds. The names come out as
// docs/ids-file.md makes them, and busroll-sim -i reads them.
TEST_F(BusrollIdsTest, ANewerPciIdsBecomesTheNamesOfBusrollSim) {
    // The two names beyond ASCII are there for their folding: C3h BCh, a u with umlaut, comes out
    // as u, and C2h B2h, a superscript 2, as 2. Vendor 1af4 is listed too, because the listing
    // takes the name of the subsystem's vendor from it.
    Write("newer.ids", kHead +
                           "8086  Intel Corporation\n"
                           "\t1237  440FX of 2099 f\xc3\xbcr X\xc2\xb2\n"
                           "\t\t1af4 1100  Subsystem of 2099\n"
                           "1af4  Red Hat, Inc.\n");
    const Result made = Ids("newer.ids");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    // Taken from the file itself, so the summary is held to the true size without a number fixed
    // here.
    const size_t bytes = FileBytes(Path("BUSROLL.IDS").c_str()).size();
    EXPECT_EQ(made.out, "BUSROLL.IDS: " + std::to_string(bytes) +
                            " bytes, pci.ids 2099.12.31: 2 vendors, 1 devices, 1 subsystems\n");
    // The name given to --ids is relative and works because both programs run in the same folder.
    const Result listing =
        Run(BUSROLL_SIM_PROGRAM, "--ids BUSROLL.IDS '" + std::string(BUSROLL_EXAMPLES) + "/pc-440fx.txt' -i");
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find("Bus Dev Func Class      IDs       Vendor | Device (pci.ids 2099.12.31)\r\n"),
              std::string::npos)
        << listing.out;
    EXPECT_NE(listing.out.find("[0]:[ 0]     HOST BUS   8086:1237 Intel Corporation | 440FX of 2099 fur X2\r\n"
                               "             Subsystem  1AF4:1100 Red Hat, Inc. | Subsystem of 2099\r\n"),
              std::string::npos)
        << listing.out;
}

// The release floppy has room for BUSROLL.IDS of 2,591 clusters of 512
// bytes (man/busroll-ids.1): a larger file is written all the same, with a
// line that says it does not fit.
TEST_F(BusrollIdsTest, AFileTooLargeForTheReleaseFloppyIsSaidToBe) {
    std::string many = kHead;
    // A fixed seed gives the same names in each run, and the unsigned arithmetic wraps at 32 bits
    // by definition. The names look random so that they do not pack well: even at 6 bits a
    // character, 65,536 names of 28 characters take 1,376,256 bytes, more than the floppy's
    // 1,326,592.
    uint32_t seed = 1;
    char line[64];
    for (unsigned vendor = 0; vendor < 0x10000; ++vendor) {
        std::string name;
        for (int i = 0; i < 28; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The string has 64 characters, one for each remainder. The bits come from 16 up
            // because the low bits of such a generator repeat after a few steps.
            name.push_back("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-"[(seed >> 16) % 64]);
        }
        // A line takes 35 characters and the closing NUL, well within the 64 of the buffer.
        std::snprintf(line, sizeof line, "%04x  %s\n", vendor, name.c_str());
        many += line;
    }
    Write("many.ids", many);
    const Result large = Ids("many.ids -o LARGE.IDS");
    ASSERT_EQ(large.status, 0) << large.err;
    const size_t bytes = FileBytes(Path("LARGE.IDS").c_str()).size();
    // Without this the message below would not be due, and a failure there would mislead.
    ASSERT_GT(bytes, 2591u * 512);
    // Rounds up to whole clusters: 1,326,593 bytes would take 2,592 of them, or 1,327,104 bytes.
    const size_t taken = (bytes + 511) / 512 * 512;
    EXPECT_EQ(large.err, "busroll-ids: LARGE.IDS takes " + std::to_string(taken) +
                             " bytes of a floppy, more than the 1326592 that the release floppy has "
                             "for it: copy it to a hard disk or a larger medium\n");
    // The build's own file fits.
    const Result usual = Ids(std::string(BUSROLL_PCI_IDS) + " -o USUAL.IDS");
    EXPECT_EQ(usual.status, 0);
    EXPECT_EQ(usual.err, "");
}

}  // namespace
