// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "run/run_state.h"
#include "pci/config_header.h"
#include "platform/machine_file/machine_file.h"
#include "text/text_output.h"

namespace {

// Configuration mechanism #1: the address goes to the first port, then the data passes through the
// second.
constexpr uint16_t kConfigAddressPort = 0xCF8;
constexpr uint16_t kConfigDataPort = 0xCFC;
constexpr uint32_t kAllOnes = 0xFFFFFFFF;

// CR LF line ends only, and no line (its CR LF included) longer than the
// lineBuffer that the formatters fill.
void CheckOutput(const std::string& output) {
    size_t lineStart = 0;
    // Runs one step past the last character, so that a last line without a line end is measured
    // too.
    for (size_t i = 0; i <= output.size(); ++i) {
        const bool end = i == output.size();
        if (!end && output[i] == '\r' && (i + 1 == output.size() || output[i + 1] != '\n')) {
            PropertyBroken("a CR without LF in the output", output.substr(lineStart, 200));
        }
        if (!end && output[i] == '\n' && (i == 0 || output[i - 1] != '\r')) {
            PropertyBroken("an LF without CR in the output", output.substr(lineStart, 200));
        }
        if (end || output[i] == '\n') {
            // At an LF the count takes in CR and LF: "ab" with its line end counts 4. At the end
            // of the output the extra one counts a place past the last character.
            if (i - lineStart + 1 > kLineBufferSize) {
                PropertyBroken("an output line longer than lineBuffer",
                               output.substr(lineStart, 200));
            }
            lineStart = i + 1;
        }
    }
}

// What a BIOS dword read at `offset` gives: all ones for a function that
// does not exist and for a read that fails.
uint32_t BiosDword(const MachineModel& model, BusDevFn function, unsigned offset) {
    const ConfigSpace* space = model.Find(function);
    // The failure flag is asked once for all four bytes, so `offset` must be a multiple of 4.
    if (space == nullptr || space->DwordFails(offset)) {
        return kAllOnes;
    }
    for (unsigned i = 0; i < 4; ++i) {
        // One byte that is not given turns the whole dword into all ones, so a caller cannot tell
        // it from an absent function.
        if (!space->IsGiven(offset + i)) {
            return kAllOnes;
        }
    }
    return space->Value(offset, 4);
}

bool MultiFunction(const MachineModel& model, BusDevFn function0) {
    const ConfigSpace* space = model.Find(function0);
    if (space == nullptr || space->DwordFails(kHeaderType) || !space->IsGiven(kHeaderType)) {
        // Taken as multi-function, such a slot has functions 1 to 7 tried as well, so a function
        // there counts even when function 0 is absent.
        return true;  // an empty slot (FFh) or a failed read (FFFFh)
    }
    return (space->bytes[kHeaderType] & 0x80) != 0;
}

uint32_t Changed(uint32_t value, ConfigAction action) {
    // The low half is Command, the high half Status, which goes back as read in every case.
    // SetParityResponse turns 02800007h into 02800047h.
    switch (action) {
    case ConfigAction::SetParityResponse: return value | 0x0040;
    case ConfigAction::ClearParityResponse: return value & ~uint32_t{0x0040};
    case ConfigAction::SetSerrEnable: return value | 0x0100;
    case ConfigAction::SetWriteInvalidate: return value | 0x0010;
    default: return value;  // Status error bits written back as read: cleared
    }
}

// A function number that the scan tries and whose Command and Status
// dword reads, with that dword, from the machine as the run begins.
struct TriedFunction {
    BusDevFn address;
    uint32_t commandStatus;
};

std::vector<TriedFunction> TriedFunctions(const MachineModel& model) {
    std::vector<TriedFunction> tried;
    // Bit 0 stands for mechanism #1, which reaches 32 devices on a bus; mechanism #2 reaches only
    // 16.
    const unsigned slots = (model.bios.mechanism & 0x01) ? 32 : 16;
    for (unsigned bus = 0; bus <= model.LastBus(); ++bus) {
        for (unsigned device = 0; device < slots; ++device) {
            // Bus in the high byte, device in bits 3 to 7, function in bits 0 to 2: bus 0, device
            // 1Fh, function 3 is 00FBh. The order of these loops is also the order in which the
            // writes are expected.
            const BusDevFn function0 = static_cast<BusDevFn>(bus << 8 | device << 3);
            const unsigned functions = MultiFunction(model, function0) ? 8 : 1;
            for (unsigned function = 0; function < functions; ++function) {
                const BusDevFn address = static_cast<BusDevFn>(function0 | function);
                const uint32_t value = BiosDword(model, address, kCommand);
                if (value != kAllOnes) {
                    tried.push_back({address, value});
                }
            }
        }
    }
    return tried;
}

// The writes of the scan: with an action that writes, the Command and
// Status dword of each such function, changed, at the address that
// mechanism #1 forms.
std::vector<PortWrite> ExpectedWrites(const std::vector<TriedFunction>& tried, int status) {
    std::vector<PortWrite> writes;
    // `biosInfo` and `options` are the program's own state as the run left it, so this must be
    // called after Run, while `tried` must date from before it.
    const bool scanned = status == 0 && biosInfo.mechanism != 0 && !options.routing;
    if (!scanned || options.action == ConfigAction::None || options.action == ConfigAction::NoWrite) {
        return writes;
    }
    // Two port writes for each function. For 00:1f.3 the address is 8000FB04h: the enable bit 31,
    // the function from bit 8 up, then the register.
    for (const TriedFunction& function : tried) {
        writes.push_back(
            {kConfigAddressPort, 0x80000000u | uint32_t{function.address} << 8 | kCommand});
        writes.push_back({kConfigDataPort, Changed(function.commandStatus, options.action)});
    }
    return writes;
}

bool PlainAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            return false;
        }
    }
    return true;
}

void CheckMessage(const std::string& error) {
    constexpr std::string_view kPrefix = "fuzz:";
    size_t digits = 0;
    while (kPrefix.size() + digits < error.size() &&
           error[kPrefix.size() + digits] >= '0' && error[kPrefix.size() + digits] <= '9') {
        ++digits;
    }
    // "fuzz" is the file name that LoadAndCheck gives the parser. A message such as "fuzz:12: x"
    // passes: at least one digit, then a colon and a blank, then at least one character of text.
    if (error.substr(0, kPrefix.size()) != kPrefix || digits == 0 ||
        error.substr(kPrefix.size() + digits, 2) != ": " ||
        error.size() <= kPrefix.size() + digits + 2) {
        PropertyBroken("a message that does not name the file and line", error);
    }
    // the longest message: a fixed text, two shown values and a hint
    if (!PlainAscii(error) || error.size() > 400) {
        PropertyBroken("a message of control bytes or of unbounded length", error.substr(0, 500));
    }
}

bool SameMachine(const MachineModel& a, const MachineModel& b) {
    if (a.FunctionCount() != b.FunctionCount() || a.LastBus() != b.LastBus() ||
        a.otherDomainFunctions != b.otherDomainFunctions || a.machine != b.machine ||
        a.routing.entries != b.routing.entries || a.routing.Needed() != b.routing.Needed() ||
        a.routing.Filled() != b.routing.Filled() || a.routing.supported != b.routing.supported ||
        a.bios.present != b.bios.present || a.bios.signature != b.bios.signature ||
        a.dos.majorVersion != b.dos.majorVersion || a.dos.minorVersion != b.dos.minorVersion) {
        return false;
    }
    if (a.FunctionCount() == 0) {
        return true;
    }
    // as many functions, each of `a` in `b` with the same bytes: the same set
    for (const BusDevFn address : a.Functions()) {
        const ConfigSpace* other = b.Find(address);
        const ConfigSpace* space = a.Find(address);
        // `given` is compared beside the bytes, since a byte given as 0 and one not given read
        // differently.
        if (other == nullptr || std::memcmp(space->bytes, other->bytes, sizeof space->bytes) != 0 ||
            std::memcmp(space->given, other->given, sizeof space->given) != 0 ||
            space->failedDwords != other->failedDwords) {
            return false;
        }
    }
    return true;
}

// Whether all 64 header bytes of `address` read through the BIOS.
bool HeaderReads(const MachineModel& model, BusDevFn address) {
    const ConfigSpace* space = model.Find(address);
    if (space == nullptr) {
        return false;  // reads all ones: Vendor ID FFFFh
    }
    for (unsigned offset = 0; offset < 0x40; ++offset) {
        // The mask finds the dword a byte belongs to: 0Eh asks about 0Ch. One missing byte or
        // failed dword is enough to leave the function out.
        if (!space->IsGiven(offset) || space->DwordFails(offset & ~3u)) {
            return false;
        }
    }
    return true;
}

// The address of a tree listing's function line: past its line art ("| "
// or two blanks for each level above, then "+-" or "\-"), the device
// prefix "[B]:[DD]:[F] " or "[B]:[DD]     ". False for any other line.
bool TreeLineAddress(const std::string& line, BusDevFn& address) {
    size_t at = 0;
    // Each step follows a match of two characters, so `at` cannot pass the end of the line. "|
    // +-[0]:[07]:[1] " is bus 0, device 7, function 1: 0039h.
    while (line.compare(at, 2, "| ") == 0 || line.compare(at, 2, "  ") == 0) {
        at += 2;
    }
    if (line.compare(at, 2, "+-") == 0 || line.compare(at, 2, "\\-") == 0) {
        at += 2;
    }
    unsigned bus = 0, device = 0, function = 0;
    int length = 0;
    // %n is not counted in the result. Without the closing bracket `length` stays 0, `rest` then
    // begins at "[" and neither form below matches.
    if (std::sscanf(line.c_str() + at, "[%u]:[%2u]%n", &bus, &device, &length) != 2 ||
        line[at] != '[' || bus > 255 || device > 31) {
        return false;
    }
    const char* rest = line.c_str() + at + length;
    int more = 0;
    // The blank in the format matches any run of white space, so `more` must be 5 to ask for one
    // digit and exactly one blank after the bracket.
    if (std::sscanf(rest, ":[%1u] %n", &function, &more) == 1 && more == 5 && function < 8) {
        address = static_cast<BusDevFn>(bus << 8 | device << 3 | function);
        return true;
    }
    // Five blanks fill the function's column and stand for function 0.
    if (std::strncmp(rest, "     ", 5) == 0) {
        address = static_cast<BusDevFn>(bus << 8 | device << 3);
        return true;
    }
    return false;
}

}  // namespace

std::vector<BusDevFn> ListedFunctions(const MachineModel& model) {
    std::vector<BusDevFn> listed;
    for (const TriedFunction& function : TriedFunctions(model)) {
        const ConfigSpace* space = model.Find(function.address);
        // HeaderReads is false for a function the model lacks, so it must come first: only then
        // may `space` be used.
        if (HeaderReads(model, function.address) && space->Value(kVendorId, 2) != 0xFFFF) {
            listed.push_back(function.address);
        }
    }
    return listed;
}

void CheckTreeOutput(const std::string& output, const std::vector<BusDevFn>& listed) {
    // The column heading tells whether the run printed a listing at all; without it no function
    // line may appear.
    const bool listing = output.find("\r\nBus Dev Func Class      IDs       Vendor | Device") !=
                         std::string::npos;
    // One counter for each bus, device and function, 256 * 32 * 8.
    std::vector<int> drawn(65536, 0);
    size_t lines = 0;
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find("\r\n", start);
        if (end == std::string::npos) {
            end = output.size();
        }
        const std::string line = output.substr(start, end - start);
        if (line.size() > 79) {
            PropertyBroken("a tree listing line longer than 79 characters", line);
        }
        BusDevFn address;
        if (TreeLineAddress(line, address)) {
            ++lines;
            if (++drawn[address] > 1) {
                PropertyBroken("a function drawn twice in the tree", line);
            }
        }
        start = end + 2;
    }
    const size_t expected = listing ? listed.size() : 0;
    for (const BusDevFn address : listed) {
        if (listing && drawn[address] != 1) {
            char text[16];
            std::snprintf(text, sizeof text, "%02x:%02x.%x", address >> 8, (address >> 3) & 31,
                          address & 7);
            PropertyBroken("a present function missing from the tree", text);
        }
    }
    // By now each listed function is known to be drawn once and none twice, so a different count
    // means a line for a function that is not listed, or function lines without a listing.
    if (lines != expected) {
        PropertyBroken("function lines in the tree for no present function",
                       std::to_string(lines) + " lines, " + std::to_string(expected) + " functions");
    }
}

void PropertyBroken(const char* what, std::string_view detail) {
    // The precision is passed because a string_view need not end in a NUL. The abort is what makes
    // the fuzzer report the input, and callers rely on this function not returning.
    std::fprintf(stderr, "property broken: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void RunAndCheck(SimulatedPc& pc, MachineModel model, std::string_view tail) {
    // The PC is reused from input to input and only its model is exchanged, so the new model must
    // be of the kind that the PC already has.
    if (pc.Model().machine != model.machine) {
        PropertyBroken("a PC run with a machine of another kind");
    }
    pc.Model() = std::move(model);
    // Must come before Run: the expected writes are built from the Command and Status dwords as
    // they stood before an action changed them.
    const std::vector<TriedFunction> tried = TriedFunctions(pc.Model());
    pc.ClearOutput();
    pc.SetRawCommandTail(tail);
    pc.RecordPortWrites();
    const int status = pc.Run();
    if (status != 0 && status != 128) {
        PropertyBroken("an exit status other than 0 or 128", std::to_string(status));
    }
    CheckOutput(pc.Output());
    const std::vector<PortWrite> expected = ExpectedWrites(tried, status);
    const std::vector<PortWrite>& written = pc.PortWrites();
    bool same = expected.size() == written.size();
    // The order of the writes counts as well as their values. The sizes are compared first, so
    // `expected[i]` exists for each `i`.
    for (size_t i = 0; same && i < written.size(); ++i) {
        same = expected[i].port == written[i].port && expected[i].value == written[i].value;
    }
    if (!same) {
        PropertyBroken("configuration writes other than the action asks for",
                       std::to_string(written.size()) + " written, " +
                           std::to_string(expected.size()) + " expected");
    }
}

bool LoadAndCheck(std::string_view text, size_t pieceBytes, MachineModel& model) {
    std::string error;
    const bool loaded = ParseMachineText("fuzz", text, model, error);
    // Being static, it still holds the last input's machine when the parse begins, so the
    // comparison below also depends on the parser replacing what was there.
    static MachineModel inPieces;
    std::string piecesError;
    const bool piecesLoaded = ParseMachineText("fuzz", text, inPieces, piecesError, pieceBytes);
    // Two failures agree only if their messages are the same, line number included. That is why
    // one check of `error` is enough afterwards.
    if (loaded != piecesLoaded || error != piecesError) {
        PropertyBroken("a text read in pieces gives another result", error + " / " + piecesError);
    }
    if (!loaded) {
        CheckMessage(error);
        return false;
    }
    if (!SameMachine(model, inPieces)) {
        PropertyBroken("a text read in pieces gives another machine");
    }
    return true;
}

// For a text that is known to load; one that does not ends the process instead of returning an
// error.
MachineModel MachineOf(std::string_view text) {
    MachineModel model;
    std::string error;
    if (!ParseMachineText("fuzz", text, model, error)) {
        PropertyBroken("a machine text that loaded before does not load", error);
    }
    return model;
}

MachineModel ExampleMachine() {
    // The file is read once for the process, in binary so that its line ends reach the parser
    // unchanged. Each call parses the text again and so returns a fresh model, which a run may
    // change.
    static const std::string text = [] {
        std::ifstream in(BUSROLL_FUZZ_MACHINE, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in) {
            PropertyBroken("the example machine file cannot be read", BUSROLL_FUZZ_MACHINE);
        }
        return bytes.str();
    }();
    return MachineOf(text);
}

SimulatedPc& ExamplePc() {
    // Built at the first call and shared by all later ones. What a run leaves in it stays until
    // RunAndCheck puts in a new model and command tail and clears the output.
    static SimulatedPc pc(ExampleMachine());
    return pc;
}
