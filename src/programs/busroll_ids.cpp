// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// busroll-ids [PCI.IDS] [-o BUSROLL.IDS]: the names file of the identify
// listing (-i) made from a pci.ids, in four steps: read pci.ids, check its
// names (and make them ASCII), pack them, write the file. The build makes
// its BUSROLL.IDS with it too.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "build_tools/ascii_names.h"
#include "build_tools/ids_packer.h"
#include "build_tools/pci_ids_reader.h"

namespace {

constexpr int kFailed = 1;
constexpr int kBadInvocation = 2;
constexpr char kProgram[] = "busroll-ids";

// Where Debian's package pci.ids keeps it, and where other systems do.
constexpr const char* kSystemPciIds[] = {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"};
constexpr char kDefaultOutput[] = "BUSROLL.IDS";

// The release floppy (packaging/dos_package.cmake) is a 1.44 MB FAT12 disk
// of 2,847 clusters of 512 bytes. 256 of them are kept for its other files
// (the loader, the two programs, the texts and the folders: 130 clusters
// in version 1.48) and 32 KB for the machine files that the boot edition
// saves (tests/packaging checks that they are); BUSROLL.IDS may have the
// rest.
constexpr unsigned long kClusterBytes = 512;
constexpr unsigned long kFloppyClusters = 2847;
constexpr unsigned long kKeptClusters = 256;
constexpr unsigned long kFloppyRoomBytes = (kFloppyClusters - kKeptClusters) * kClusterBytes;

constexpr std::string_view kUsage =
    "usage: busroll-ids [PCI.IDS] [-o BUSROLL.IDS]\n"
    "       busroll-ids --help | --version\n"
    "Makes BUSROLL.IDS, the names of vendors, devices and subsystems that -i lists,\n"
    "from PCI.IDS (by default the system's: /usr/share/misc/pci.ids, else\n"
    "/usr/share/hwdata/pci.ids) into the file of -o (by default BUSROLL.IDS here).\n"
    "Names are made ASCII; a name that cannot be is refused with its line.\n";

struct Arguments {
    std::string input;   // "" for the system's
    std::string output = kDefaultOutput;
    bool help = false;
    bool version = false;
};

// False, with the reason, for words that are no invocation.
bool ReadArguments(int argc, char** argv, Arguments& arguments, std::string& problem) {
    bool haveInput = false, haveOutput = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--help" || word == "-h") {
            arguments.help = true;
        } else if (word == "--version") {
            arguments.version = true;
        } else if (word == "-o") {
            if (haveOutput || i + 1 >= argc) {
                problem = haveOutput ? "-o is given twice" : "-o needs a FILE";
                return false;
            }
            arguments.output = argv[++i];
            haveOutput = true;
        } else if (word.size() > 1 && word[0] == '-') {
            problem = "unknown option " + std::string(word);
            return false;
        } else if (haveInput) {
            problem = "one PCI.IDS only: " + std::string(word);
            return false;
        } else {
            arguments.input = word;
            haveInput = true;
        }
    }
    return true;
}

// The system's pci.ids: the first of kSystemPciIds that exists.
std::string SystemPciIds() {
    for (const char* path : kSystemPciIds) {
        if (std::ifstream(path).good()) {
            return path;
        }
    }
    return kSystemPciIds[0];
}

bool Read(const std::string& path, PciIdsList& list, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    return ReadPciIds(in, path, list, problem);
}

// The file written whole beside its place, then moved there: a failed
// write leaves the old file as it was.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& problem) {
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (out.flush()) {
            out.close();
            if (!out.fail() && std::rename(partial.c_str(), path.c_str()) == 0) {
                return true;
            }
        }
    }
    problem = path + ": " + std::strerror(errno);
    std::remove(partial.c_str());
    return false;
}

unsigned Count(const PciIdsList& list, unsigned& devices, unsigned& subsystems) {
    devices = subsystems = 0;
    for (const auto& [vendorId, vendor] : list.vendors) {
        devices += static_cast<unsigned>(vendor.devices.size());
        for (const auto& [deviceId, device] : vendor.devices) {
            subsystems += static_cast<unsigned>(device.subsystems.size());
        }
    }
    return static_cast<unsigned>(list.vendors.size());
}

// What was written, and whether the release floppy can take it.
void Report(const Arguments& arguments, const PciIdsList& list, size_t bytes) {
    unsigned devices = 0, subsystems = 0;
    const unsigned vendors = Count(list, devices, subsystems);
    std::printf("%s: %zu bytes, pci.ids %s: %u vendors, %u devices, %u subsystems\n",
                arguments.output.c_str(), bytes, list.version.text.c_str(), vendors, devices,
                subsystems);
    const unsigned long taken = (bytes + kClusterBytes - 1) / kClusterBytes * kClusterBytes;
    if (taken > kFloppyRoomBytes) {
        std::fprintf(stderr,
                     "%s: %s takes %lu bytes of a floppy, more than the %lu that the release "
                     "floppy has for it: copy it to a hard disk or a larger medium\n",
                     kProgram, arguments.output.c_str(), taken, kFloppyRoomBytes);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    std::string problem;
    if (!ReadArguments(argc, argv, arguments, problem)) {
        std::fprintf(stderr, "%s: %s (%s --help)\n", kProgram, problem.c_str(), kProgram);
        return kBadInvocation;
    }
    if (arguments.help || arguments.version) {
        if (arguments.help) {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        } else {
            std::printf("%s %s\n%s\n", kProgram, BUSROLL_VERSION,
                        "Copyright The Busroll authors; GPL-2.0-or-later (GNU GPL version 2 or later)");
        }
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kBadInvocation;
    }
    const std::string input = arguments.input.empty() ? SystemPciIds() : arguments.input;
    PciIdsList list;
    std::vector<uint8_t> bytes;
    const bool packed = Read(input, list, problem) && MakeNamesAscii(list, input, problem) &&
                        (PackIds(list, bytes, problem) || (problem = input + ": " + problem, false));
    if (!packed || !Write(arguments.output, bytes, problem)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
        return kFailed;
    }
    Report(arguments, list, bytes.size());
    return 0;
}
