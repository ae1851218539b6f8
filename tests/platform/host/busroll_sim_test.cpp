// busroll-sim's own answers, before the program runs: the usage message, a
// machine file that cannot be read or breaks a rule, and the note about
// functions of other PCI domains.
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

// busroll-sim of the same build tree: the test binary is in <build>/tests.
fs::path Simulator() {
    // The link names the running test binary itself, so the search does not depend on the working
    // directory.
    const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path place = "src/platform/host/busroll-sim";
    // For a binary in build/tests the first candidate is build/src/platform/host/busroll-sim; the
    // second serves a binary that sits at the top of the build tree.
    for (const fs::path& candidate : {dir.parent_path() / place, dir / place}) {
        if (fs::exists(candidate)) {
            return candidate;
        }
    }
    // An empty path means not found, which SetUp turns into a skip.
    return {};
}

fs::path TestMachines() {
    return fs::path(__FILE__).parent_path() / "machines";
}

struct Outcome {
    // The exit code, or -1 when the shell did not exit normally.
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
        // The process ID keeps test processes that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("busroll-sim-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // TearDown runs after a skip in SetUp too, and dir_ is then still empty.
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    // Runs busroll-sim with `arguments` (shell words) and `input` on its
    // standard input.
    Outcome Run(const std::string& arguments, const std::string& input = "/dev/null") {
        const fs::path out = dir_ / "stdout";
        const fs::path err = dir_ / "stderr";
        // Paths are quoted here, but `arguments` goes in bare so that the shell splits it into
        // words; callers quote the paths they put in it.
        const std::string command = "'" + simulator_.string() + "' " + arguments + " >'" +
                                    out.string() + "' 2>'" + err.string() + "' <'" + input + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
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
    // rfind from position 0 can match only at the start, so this checks the first line and leaves
    // the rest of the text free.
    EXPECT_EQ(outcome.err.rfind("usage: busroll-sim MACHINE-FILE [WORD ...]\n", 0), 0u)
        << outcome.err;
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
    // Comparing the whole of standard error makes a repeated note or any further message fail.
    EXPECT_EQ(outcome.err, "busroll-sim: " + domains +
                               ": 3 functions of other PCI domains left out "
                               "(a PCI BIOS reaches domain 0000 only)\n");
    EXPECT_NE(outcome.out.find("\r\n"), std::string::npos);
}

}  // namespace
