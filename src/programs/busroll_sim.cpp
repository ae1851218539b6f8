// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// busroll-sim MACHINE-FILE [WORD ...]: the program on the simulated PC that
// the machine file describes, the words as its command tail.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "programs/host_ids.h"
#include "programs/host_options.h"
#include "platform/machine_file/machine_file.h"
#include "platform/sim/simulated_pc.h"
#include "programs/standard_descriptors.h"

namespace {

// Reads the leading options, takes the next argument as the machine file and the rest as the
// command tail, then runs the program on a SimulatedPc built from that file. Output blocks are
// written unconverted as the sink receives them. Bad usage, a machine file that can't be loaded
// and failed output all exit with 2; otherwise the program's own status is returned.
constexpr int kBadInvocation = 2;

constexpr std::string_view kUsage =
    "usage: busroll-sim MACHINE-FILE [WORD ...]\n"
    "       busroll-sim --ids FILE MACHINE-FILE [WORD ...]\n"
    "       busroll-sim --help | --version\n"
    "Runs the program on the PC that MACHINE-FILE describes (- for standard input);\n"
    "the words form its command tail. A file whose name begins with a dash is\n"
    "named ./-name, or given after --. -i lists the names of each function from\n"
    "BUSROLL.IDS: the FILE of --ids, or the one beside busroll-sim or installed.\n";

}  // namespace

int main(int argc, char** argv) {
    // Before the machine file is opened and could become standard output.
    if (!HoldClosedStandardDescriptors()) {
        std::perror("busroll-sim: /dev/null for a closed standard descriptor");
        return kBadInvocation;
    }
    const LeadingOptions options =
        ReadLeadingOptions(argc, argv, kOptionHelp | kOptionVersion | kOptionIds);
    if (const int status = AnswerHelpOrVersion(options, "busroll-sim", kUsage); status >= 0) {
        return status;
    }
    if (const int status = RefuseContradiction(options, "busroll-sim"); status >= 0) {
        return status;
    }
    if (const int status = RefuseUnknownOption(options, "busroll-sim", kUsage); status >= 0) {
        return status;
    }
    const int fileArgument = options.firstWord;
    // Without a leading `--`, "-v" in the file's place is refused, while "-" alone passes because
    // its second character is the terminator. The test against argc comes before argv is indexed.
    const bool unknownOption = !options.endedByDashes && fileArgument < argc &&
                               argv[fileArgument][0] == '-' && argv[fileArgument][1] != '\0';
    // A missing file name gets just the usage text; an unknown option is named first.
    if (fileArgument >= argc || unknownOption) {
        if (unknownOption) {
            std::fprintf(stderr, "busroll-sim: unknown option %s\n",
                         ShownFileName(argv[fileArgument]).c_str());
        }
        std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
        return kBadInvocation;
    }
    const std::string path = argv[fileArgument];
    MachineModel model;
    std::string error;
    if (!LoadMachineFile(path, model, error)) {
        std::fprintf(stderr, "busroll-sim: %s\n", error.c_str());
        return kBadInvocation;
    }
    // Reads the count before the model is moved into the simulated PC.
    NoteOtherDomains("busroll-sim: " + ShownFileName(path), model.otherDomainFunctions);

    SimulatedPc pc(std::move(model));
    // The pointer is kept so that a problem met during the run can be reported after it; it is
    // null when no IDS file was found.
    const std::shared_ptr<HostFile> ids = PlaceIdsFile(pc, FindIdsFile(options.idsFile));
    // "busroll-sim pc.txt -v -b" has fileArgument 1 and gives the words "-v" and "-b".
    pc.SetCommandWords(std::vector<std::string>(argv + fileArgument + 1, argv + argc));
    bool written = true;
    // The sink holds a reference to `written`, which must live as long as the sink can be called.
    // Writing before the && keeps later blocks coming after a failure.
    pc.SetOutputSink([&written](std::string_view block) { written = WriteOut(block) && written; });
    const int status = pc.Run();
    written = WriteOut(pc.Output()) && written;
    NoteIdsProblem(ids.get(), "busroll-sim");
    return FlushedStandardOutput("busroll-sim", written) ? status : kBadInvocation;
}
