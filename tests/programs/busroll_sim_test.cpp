// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// busroll-sim's own answers around the program: the usage message, a
// machine file that cannot be read or breaks a rule (in bounded memory,
// however long its lines), the note about functions of other PCI domains,
// and a standard output that cannot be written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// busroll-sim of the same build tree: the test binary is in <build>/tests,
// the programs in <build>/bin.
fs::path Simulator() {
    const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path place = "bin/busroll-sim";
    for (const fs::path& candidate : {dir.parent_path() / place, dir / place}) {
        if (fs::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

fs::path TestMachines() {
    return fs::path(__FILE__).parent_path().parent_path() / "platform" / "machine_file" /
           "machines";
}

// The example 440FX PC of the end-to-end runs.
fs::path Pc440fx() {
    return fs::path(__FILE__).parent_path().parent_path() / "e2e" / "machines" / "pc-440fx.txt";
}

struct Outcome {
    int status;
    std::string out, err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class BusrollSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator_ = Simulator();
        if (simulator_.empty()) {
            GTEST_SKIP() << "busroll-sim is not built beside this test binary";
        }
        dir_ = fs::temp_directory_path() / ("busroll-sim-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    // Runs busroll-sim with `arguments` (shell words) and `input` on its
    // standard input.
    Outcome Run(const std::string& arguments, const std::string& input = "/dev/null") {
        return RunCommand("'" + simulator_.string() + "' " + arguments + " <'" + input + "'");
    }

    // Runs a shell command line, busroll-sim as $SIM, standard output
    // redirected to a file unless the command redirects it.
    Outcome RunCommand(const std::string& commandLine, const std::string& output = "") {
        const fs::path out = dir_ / "stdout";
        const fs::path err = dir_ / "stderr";
        const std::string command = "SIM='" + simulator_.string() + "'; { " + commandLine +
                                    "; } " + (output.empty() ? ">'" + out.string() + "'" : output) +
                                    " 2>'" + err.string() + "'";
        std::ofstream(out, std::ios::trunc).close();
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path simulator_;
    fs::path dir_;
};

TEST_F(BusrollSimTest, WithoutAMachineFileItShowsItsUsage) {
    const Outcome outcome = Run("");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("usage: busroll-sim MACHINE-FILE [WORD ...]\n", 0), 0u)
        << outcome.err;
}

// A word that begins with "--" is an option or refused, before the machine
// file and after it, with status 2 and nothing on standard output: a value
// missing, a long option after the words, an unknown option (its line and
// the usage text). After a leading "--" such words are the program's.
TEST_F(BusrollSimTest, LongOptionsOutOfPlaceOrUnknownAreRefused) {
    const std::string machine = Pc440fx().string();
    const std::string usage = Run("").err;
    const std::string hint = " (busroll-sim --help)\n";
    struct Case {
        std::string arguments, err;
    } const cases[] = {
        {"--ids", "busroll-sim: --ids needs a FILE" + hint},
        {"--ids ''", "busroll-sim: --ids needs a FILE" + hint},
        {"--ids -i '" + machine + "'",
         "busroll-sim: --ids needs a FILE, not the option -i (a file of that name: ./-i)" + hint},
        {"'" + machine + "' -i --ids x.ids",
         "busroll-sim: --ids stands after the word " + machine +
             ": long options go before the words" + hint},
        {"'" + machine + "' -v --", "busroll-sim: -- stands after the word " + machine +
                                        ": long options go before the words" + hint},
        {"'" + machine + "' --bogus", "busroll-sim: unknown option --bogus\n" + usage},
        {"--ids=x.ids '" + machine + "' -i", "busroll-sim: unknown option --ids=x.ids\n" + usage},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(outcome.out, "") << c.arguments;
        EXPECT_EQ(outcome.err, c.err) << c.arguments;
    }
    // The program's own usage text for a word it does not know.
    const Outcome tail = Run("-- '" + machine + "' --bogus");
    EXPECT_EQ(tail.status, 0);
    EXPECT_EQ(tail.err, "");
    EXPECT_NE(tail.out.find("Usage:"), std::string::npos) << tail.out;
}

TEST_F(BusrollSimTest, BadMachineFileGivesOneMessageAndStatus2) {
    const std::string bad = Write("bad.txt", "00:00.0 x\n00: 86 80\n\n00: 11\n");
    const std::string missing = (dir_ / "missing.txt").string();
    struct Case {
        std::string arguments, input, message;
    } const cases[] = {
        {"'" + bad + "' -v", "/dev/null",
         "busroll-sim: " + bad + ":4: data line outside a device section\n"},
        {"'" + missing + "'", "/dev/null",
         "busroll-sim: " + missing + ": cannot open: No such file or directory\n"},
        {"-", bad, "busroll-sim: <stdin>:4: data line outside a device section\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.arguments, c.input);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(outcome.out, "") << c.arguments;
        EXPECT_EQ(outcome.err, c.message) << c.arguments;
    }
}

TEST_F(BusrollSimTest, FunctionsOfOtherDomainsAreNotedOnce) {
    const std::string domains = (TestMachines() / "domains.txt").string();
    const Outcome outcome = Run("'" + domains + "'");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "busroll-sim: " + domains +
                               ": 3 functions of other PCI domains left out "
                               "(a PCI BIOS reaches domain 0000 only)\n");
    EXPECT_NE(outcome.out.find("\r\n"), std::string::npos);
}

// An address space of 64 MB for busroll-sim, far below what the inputs
// below would take if any were kept whole. AddressSanitizer needs far more
// address space for itself, so a sanitized build skips these.
const char kMemoryLimit[] = "ulimit -v 65536; ";

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

TEST_F(BusrollSimTest, InputsOfAnyLengthTakeBoundedMemory) {
    if (Sanitized()) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    }
    struct Case {
        const char* what;
        std::string command;
        int status;
        std::string err;
    } const cases[] = {
        {"256 MB of NUL bytes, no line end", "head -c 256M /dev/zero | $SIM -", 2,
         "busroll-sim: <stdin>:1: NUL byte in the line\n"},
        {"a NUL after 128 MB of a comment",
         "{ printf '00:00.0 x\\n# '; head -c 128M /dev/zero | tr '\\0' c; printf '\\0'; } | $SIM -",
         2, "busroll-sim: <stdin>:2: NUL byte in the line\n"},
        {"a 128 MB data line", "{ printf '00:00.0 x\\n00: 01'; head -c 128M /dev/zero | tr '\\0' ' '; "
                               "printf 'x\\n'; } | $SIM -", 2,
         "busroll-sim: <stdin>:2: malformed data line: each byte is a blank and two hexadecimal "
         "digits\n"},
        {"a 64 MB bad statement word", "{ printf 'bios present='; head -c 64M /dev/zero | tr '\\0' y; "
                                       "echo; } | $SIM -", 2,
         "busroll-sim: <stdin>:1: bad value '" + std::string(40, 'y') + "'... for present\n"},
        {"4,000,000 functions of 62 other domains (56 MB of headers)",
         "awk 'BEGIN { for (i = 0; i < 4000000; i++) printf \"%04x:%02x:%02x.%d x\\n\", "
         "1 + int(i / 65536), int(i / 256) % 256, int(i / 8) % 32, i % 8 }' | $SIM - -v >/dev/null",
         0,
         "busroll-sim: <stdin>: 4000000 functions of other PCI domains left out "
         "(a PCI BIOS reaches domain 0000 only)\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunCommand(kMemoryLimit + c.command);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(outcome.err, c.err) << c.what;
        EXPECT_EQ(outcome.out, "") << c.what;
    }
}

// The names file is the program's to open and read, as on DOS: a run
// without -i never opens it, so that no kind of file holds or fills the
// run, and -i reads only what the program asks for (of a 4 GB file, the
// header that says it is no BUSROLL.IDS). A file that is no regular file
// is refused as a directory is: the listing says that BUSROLL.IDS is not
// found, and one line on standard error names the file and why. Each run
// under the 64 MB limit and a time limit against a hold.
TEST_F(BusrollSimTest, TheIdsFileIsOpenedAndReadOnlyAsTheProgramAsks) {
    const std::string machine = Pc440fx().string();
    const std::string fifo = (dir_ / "fifo").string();
    const std::string sparse = (dir_ / "sparse.ids").string();
    const std::string directory = (dir_ / "dir.ids").string();
    const std::string missing = (dir_ / "missing.ids").string();
    ASSERT_EQ(RunCommand("mkfifo '" + fifo + "' && truncate -s 4G '" + sparse + "' && mkdir '" +
                         directory + "'").status, 0);
    const std::string vendorListing = Run("'" + machine + "' -v").out;
    ASSERT_NE(vendorListing.find("8086"), std::string::npos);
    const std::string notFound = "BUSROLL.IDS not found\r\n";
    const std::string damaged = "BUSROLL.IDS is damaged\r\n";
    struct Case {
        std::string ids, words, listingLine, err;
    } const cases[] = {
        {fifo, "-v", "", ""},
        {"/dev/zero", "-v", "", ""},
        {sparse, "-v", "", ""},
        {missing, "-v", "", ""},
        {fifo, "-i", notFound, "busroll-sim: " + fifo + ": cannot read: not a regular file\n"},
        {"/dev/zero", "-i", notFound, "busroll-sim: /dev/zero: cannot read: not a regular file\n"},
        {sparse, "-i", damaged, ""},
        {missing, "-i", notFound,
         "busroll-sim: " + missing + ": cannot open: No such file or directory\n"},
        {directory, "-i", notFound, "busroll-sim: " + directory + ": cannot read: Is a directory\n"},
        {missing + "/x", "-i", notFound,
         "busroll-sim: " + missing + "/x: cannot open: No such file or directory\n"},
    };
    const std::string limit = Sanitized() ? "" : kMemoryLimit;
    for (const Case& c : cases) {
        const std::string what = c.ids + " " + c.words;
        const Outcome outcome = RunCommand(limit + "timeout 30 $SIM --ids '" + c.ids + "' '" +
                                           machine + "' " + c.words);
        EXPECT_EQ(outcome.status, 0) << what;
        EXPECT_EQ(outcome.err, c.err) << what;
        if (c.listingLine.empty()) {
            EXPECT_EQ(outcome.out, vendorListing) << what;
        } else {
            // The header line, then the line of why there are no names, then the IDs.
            EXPECT_NE(outcome.out.find("Vendor | Device\r\n" + c.listingLine + "[0]:[ 0]     HOST BUS"
                                       "   8086:1237\r\n"),
                      std::string::npos)
                << what << "\n" << outcome.out;
        }
    }
}

TEST_F(BusrollSimTest, FilesThatAreNoMachineFilesGetTheirMessage) {
    const std::string empty = Write("empty.txt", "");
    const std::string bom = Write("bom.txt", "\xEF\xBB\xBF" "00:00.0 x\n00: 86 80\n");
    const std::string crOnly = Write("cr.txt", "00:00.0 x\r00: 86 80 37 12\r\r");
    const std::string dir = dir_.string();
    struct Case {
        std::string arguments;
        int status;
        std::string err;
    } const cases[] = {
        {"'" + dir + "'", 2, "busroll-sim: " + dir + ": cannot read: Is a directory\n"},
        {"'" + bom + "'", 2,
         "busroll-sim: " + bom + ":1: the file begins with a UTF-8 byte-order mark (bytes EF BB "
         "BF); a machine file is plain ASCII text, without one\n"},
        {"'" + crOnly + "'", 2,
         "busroll-sim: " + crOnly + ":1: the lines end in CR alone; a machine file's lines end "
         "in LF or CR LF\n"},
        // as lspci -F reads it: a machine without functions
        {"'" + empty + "'", 0, ""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments;
        EXPECT_EQ(outcome.err, c.err) << c.arguments;
        EXPECT_EQ(outcome.out.empty(), c.status != 0) << c.arguments;
    }
}

// A file's name is shown in messages as its text is: control bytes escaped
// (none reaches the terminal), and cut after 160 bytes with "...".
TEST_F(BusrollSimTest, MessagesShowTheFileNameEscapedAndShort) {
    const std::string name = "a\x1b[2J\r\nb.txt";
    const std::string shownName = "a\\x1b[2J\\r\\nb.txt";
    const std::string bad = Write(name, "bios foo=1\n");
    const std::string domains =
        Write("d\x1b" + std::string(".txt"), "0001:00:00.0 x\n00: 86 80 37 12\n");
    const std::string dir = dir_.string() + "/";
    const std::string longName = dir + std::string(3001, 'x');
    struct Case {
        std::string arguments, err;
    } const cases[] = {
        {"'" + bad + "'", "busroll-sim: " + dir + shownName + ":1: unknown key 'foo'"},
        {"'" + dir + "missing-" + name + "'",
         "busroll-sim: " + dir + "missing-" + shownName + ": cannot open: No such file or directory\n"},
        {"'" + longName + "'", "busroll-sim: " + longName.substr(0, 160) +
                                   "...: cannot open: File name too long\n"},
        {"'" + domains + "'", "busroll-sim: " + dir + "d\\x1b.txt: 1 function of other PCI "
                              "domains left out (a PCI BIOS reaches domain 0000 only)\n"},
        {"'-x\x1b'", "busroll-sim: unknown option -x\\x1b\n"},
    };
    for (const Case& c : cases) {
        const std::string err = Run(c.arguments).err;
        EXPECT_EQ(err.substr(0, c.err.size()), c.err) << c.arguments;
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << c.arguments;
    }
}

TEST_F(BusrollSimTest, OutputThatCannotBeWrittenIsAnError) {
    const std::string machine = Pc440fx().string();
    struct Case {
        const char* what;
        std::string output, err;
    } const cases[] = {
        {"a full device", ">/dev/full", "busroll-sim: standard output: No space left on device\n"},
        {"closed", ">&-", "busroll-sim: standard output: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        for (const char* words : {"", " -b", " -p"}) {
            const Outcome outcome = RunCommand("$SIM '" + machine + "'" + words, c.output);
            EXPECT_EQ(outcome.status, 2) << c.what << words;
            EXPECT_EQ(outcome.err, c.err) << c.what << words;
        }
    }
}

TEST_F(BusrollSimTest, TheMachineFileIsNeverWritten) {
    const std::string machine = Write("m.txt", ReadFile(Pc440fx()));
    const std::string before = ReadFile(machine);
    const fs::file_time_type written = fs::last_write_time(machine);
    for (const char* words : {" -p", " -n", " -c", " -p -c"}) {
        EXPECT_EQ(Run("'" + machine + "'" + words).status, 0) << words;
        // standard output closed: the file may be opened as descriptor 1
        EXPECT_EQ(RunCommand("$SIM '" + machine + "'" + words, ">&-").status, 2) << words;
    }
    EXPECT_EQ(ReadFile(machine), before);
    EXPECT_EQ(fs::last_write_time(machine), written);
}

// Started with standard input, output or error closed, busroll-sim writes
// nothing into the machine file (which would otherwise get the free number),
// and each closed descriptor still fails as a closed one does.
TEST_F(BusrollSimTest, ClosedStandardDescriptorsStayClosedToTheProgram) {
    const std::string machine = Write("m.txt", ReadFile(Pc440fx()));
    const std::string before = ReadFile(machine);
    const std::string listing = Run("'" + machine + "' -p").out;
    const std::string closedOutput = "busroll-sim: standard output: Bad file descriptor\n";
    struct Case {
        const char* closed;
        int status;
        std::string out, err;
    } const cases[] = {
        {"<&-", 0, listing, ""},
        {">&-", 2, "", closedOutput},
        {"2>&-", 0, listing, ""},
        {"<&- >&- 2>&-", 2, "", ""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunCommand("$SIM '" + machine + "' -p " + c.closed);
        EXPECT_EQ(outcome.status, c.status) << c.closed;
        EXPECT_EQ(outcome.out, c.out) << c.closed;
        EXPECT_EQ(outcome.err, c.err) << c.closed;
        EXPECT_EQ(ReadFile(machine), before) << c.closed;
    }
    // A closed standard input is no empty machine file.
    EXPECT_EQ(RunCommand("$SIM - <&-").err,
              "busroll-sim: <stdin>: cannot read: Bad file descriptor\n");
}

}  // namespace
