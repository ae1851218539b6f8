// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// busroll [--dos-bytes] [WORD ...]: the program on the Linux machine it runs
// on, the words as its command tail. busroll --machine-file prints that
// machine as a machine file for busroll-sim and lspci -F.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "programs/host_ids.h"
#include "programs/host_options.h"
#include "platform/linux/live_machine.h"
#include "platform/linux/locale_output.h"
#include "platform/linux/write_report.h"
#include "platform/machine_file/machine_file_writer.h"
#include "platform/sim/simulated_pc.h"
#include "programs/standard_descriptors.h"

namespace {

// Loads the live machine into a MachineModel, then either prints that model as a machine file or
// moves it into a SimulatedPc, which runs the program on it. The program's output reaches standard
// output through a sink, converted for the locale unless --dos-bytes is given. A failed write
// turns the exit status into 2, whatever the program itself returned. Once the run is over, the
// LibpciMachine is asked about its writes, so it has to outlive the run.
constexpr int kBadInvocation = 2;
// Offsets 0x00 to 0x3F are the standard configuration header, so this is the first offset past it.
constexpr unsigned kHeaderBytes = 0x40;

constexpr std::string_view kUsage =
    "usage: busroll [--dos-bytes] [--ids FILE] [WORD ...]\n"
    "       busroll --machine-file\n"
    "       busroll --help | --version\n"
    "Lists the PCI functions of this machine (domain 0000) as BUSROLL.COM lists\n"
    "those of a DOS PC. The words form its command tail; a letter counts as -x,\n"
    "/x or x, in either case. Without a letter: the status listing.\n"
    "  -v   vendor listing: vendor, device, revision and subsystem IDs\n"
    "  -b   base address registers, expansion ROMs and bridge windows\n"
    "  -r   IRQ routing report: PIRQ route registers and the BIOS's table\n"
    "  -i   names of vendor, device and subsystem from BUSROLL.IDS\n"
    "  -t   bus tree: each function under its bridge, with the names of -i\n"
    "The action letters change every function before it is listed (root only):\n"
    "  -p   set Parity Error Response (Command bit 6)\n"
    "  -n   clear Parity Error Response\n"
    "  -s   set SERR# Enable (Command bit 8)\n"
    "  -w   set Memory Write and Invalidate Enable (Command bit 4)\n"
    "  -c   clear the Status error bits (each action above clears them too)\n"
    "  -e   write nothing: takes back an action letter given before it\n"
    "The last action letter counts. -s and -w have no clearing letter: only\n"
    "setpci or a reboot turns those bits off again. busroll -? prints the\n"
    "program's own usage text.\n"
    "  --dos-bytes     print the program's bytes unchanged (CR LF, Shift-JIS)\n"
    "  --machine-file  print this machine as a machine file (busroll-sim, lspci -F)\n"
    "  --ids FILE      the BUSROLL.IDS for -i (else the one beside busroll or installed)\n"
    "  --              end of these options: every later word is the command tail\n"
    "Exit status: 0; 128 without a PCI BIOS, or when -r finds no south bridge (as\n"
    "on DOS); 1 when an action could not change every function; 2 for a bad use\n"
    "of the options above or an output that cannot be written.\n";

// Every byte that can be read, then the file. Root was given all that the
// system has; another user may get more as root.
int PrintMachineFile(MachineModel& model, bool root) {
    // Counts functions that gave their header but nothing at offset 0x40.
    unsigned headersOnly = 0;
    for (const BusDevFn address : model.Functions()) {
        // Relies on FindForRead finding a space for each address that Functions() lists.
        const ConfigSpace& space = *model.FindForRead(address, 0, 256);
        // The bool adds 0 or 1: a function with 64 bytes given adds 1, one with all 256 adds 0,
        // and one without even byte 0 adds 0.
        headersOnly += space.IsGiven(0) && !space.IsGiven(kHeaderBytes);
    }
    // The note goes to standard error so that it can't mix with the machine file, and it leaves
    // the exit status alone.
    if (headersOnly != 0) {
        std::fprintf(stderr, "busroll: %u function%s gave only the first 64 bytes (%s)\n",
                     headersOnly, headersOnly == 1 ? "" : "s",
                     root ? "the system gave no more" : "the rest needs root");
    }
    return FlushedStandardOutput("busroll", WriteOut(MachineFileText(model))) ? 0 : kBadInvocation;
}

// Takes the model by value, so the caller moves it in. The IDS file, the words and the sink must
// all be in place before Run.
int RunProgram(MachineModel model, const std::vector<std::string>& words, bool dosBytes,
               const std::string& idsFile) {
    LocaleOutput localeOutput;
    SimulatedPc pc(std::move(model));
    const std::shared_ptr<HostFile> ids = PlaceIdsFile(pc, idsFile);
    pc.SetCommandWords(words);
    bool written = true;
    auto print = [&](std::string_view block) {
        // The write stands left of && so that it is still tried after an earlier block failed; the
        // other way round, one failure would drop all later output. A failure followed by a
        // success leaves `written` false.
        written = (dosBytes ? WriteOut(block) : WriteOut(localeOutput.Convert(block))) && written;
    };
    pc.SetOutputSink(print);
    const int status = pc.Run();
    // What Output() holds after the run takes the same path as the sink's blocks, so its
    // conversion and its failures count too.
    print(pc.Output());
    NoteIdsProblem(ids.get(), "busroll");
    if (!dosBytes) {
        // Finish has to follow the last Convert, hence its place after the final print.
        written = WriteOut(localeOutput.Finish()) && written;
    }
    return FlushedStandardOutput("busroll", written) ? status : kBadInvocation;
}

}  // namespace

int main(int argc, char** argv) {
    // Before libpci opens a config file that could become standard output.
    if (!HoldClosedStandardDescriptors()) {
        std::perror("busroll: /dev/null for a closed standard descriptor");
        return kBadInvocation;
    }
    const LeadingOptions options = ReadLeadingOptions(
        argc, argv, kOptionHelp | kOptionVersion | kOptionDosBytes | kOptionMachineFile | kOptionIds);
    // Each of these three checks gives -1 to go on, or an exit status to leave with. Help comes
    // first, so "busroll --help --foo" prints the usage and exits 0 instead of refusing --foo.
    if (const int status = AnswerHelpOrVersion(options, "busroll", kUsage); status >= 0) {
        return status;
    }
    if (const int status = RefuseContradiction(options, "busroll"); status >= 0) {
        return status;
    }
    if (const int status = RefuseUnknownOption(options, "busroll", kUsage); status >= 0) {
        return status;
    }
    // For "busroll --dos-bytes -v" firstWord is 2 and the only word is "-v"; when firstWord equals
    // argc the list is empty.
    const std::vector<std::string> words(argv + options.firstWord, argv + argc);
    const bool machineFile = (options.given & kOptionMachineFile) != 0;

    LiveSources sources;
    sources.lcAll = std::getenv("LC_ALL");
    sources.lcCtype = std::getenv("LC_CTYPE");
    sources.lang = std::getenv("LANG");
    LibpciRules rules;
    rules.root = geteuid() == 0;
    // Off for --machine-file, where PrintMachineFile gives its own count of the functions that
    // came up short.
    rules.noteRefusals = !machineFile;
    LibpciMachine pci;
    MachineModel model;
    LoadLiveMachine(pci, sources, rules, model);
    NoteOtherDomains("busroll", model.otherDomainFunctions);

    if (machineFile) {
        return PrintMachineFile(model, rules.root);
    }
    // The model is moved from here and must not be read afterwards. The IDS file is looked for
    // only on this path, never for --machine-file.
    const int status = RunProgram(std::move(model), words, (options.given & kOptionDosBytes) != 0,
                                  FindIdsFile(options.idsFile));
    // The listing shows the registers as they are; the line and the status
    // tell a script that the action did not reach every function.
    const std::string unchanged = UnchangedRegistersLine(pci.Writes());
    if (unchanged.empty()) {
        return status;
    }
    std::fputs(unchanged.c_str(), stderr);
    // Failed output keeps its status 2; any other status, even the program's own 128, gives way to
    // the one for unchanged registers.
    return status == kBadInvocation ? status : kCommandRegistersUnchanged;
}
