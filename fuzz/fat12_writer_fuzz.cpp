// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The boot loader's "> NAME" writer over a disk double: any bytes as the
// disk image, then one to three saves as the prompt makes them (the disk
// mounted afresh, the name, the program's bytes, the end), with a write
// error planted where the input says. Input: a byte of the saves' count
// and the kind of error, a byte of where it strikes, three saves of a name
// byte and a length word (up to 6000 bytes), then the image (zeros after its end, as far as
// its boot sector says the disk goes, up to 256 KB).
//
// After each save: no cluster that another entry holds changed (its FAT
// entries and its bytes); nothing changed but the FATs, the one directory
// sector, clusters that were free and the replaced file's own; two FATs
// that were equal still are, unless an undo failed and the line says so.
// "Saved" means that the root entry holds exactly the bytes written, on a
// chain of clusters that were free, and that the replaced file's own
// clusters are free; any other line means that the FATs and the root
// directory are as they were. A save reads the disk in time linear in its
// size, and prints one of its documented lines.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fat12_model.h"
#include "fuzz_checks.h"
#include "platform/boot/fat12_volume.h"
#include "platform/boot/loader_doubles.h"
#include "platform/boot/memory_disk.h"
#include "platform/boot/output_file.h"

namespace {

constexpr size_t kHeaderBytes = 11;
constexpr size_t kMaxImageBytes = 64 * 1024;
constexpr size_t kNoEntry = SIZE_MAX;

const char* const kNames[] = {"PC.TXT", "a",      "OUT.TXT", "\xE5X.TXT", "CON",      "nul.txt",
                              "LOG",    "X.Y",    "A.TXT",   "BAD*NAME",  "LONGNAME.TXT", "B"};

struct Save {
    std::string name;
    std::string data;
};

// The name of the save: one of kNames, or (a name byte of 80h and up) that
// of a root entry of the image as one types it.
std::string NameOf(uint8_t selector, const std::vector<uint8_t>& image, const Fat12Model& model) {
    if (selector < 0x80) {
        return kNames[selector % (sizeof kNames / sizeof kNames[0])];
    }
    const size_t at = model.Layout().rootStart * size_t{512} + (selector & 0x7F) * size_t{32};
    if (at + 32 > image.size()) {
        return "PC.TXT";
    }
    std::string base(image.begin() + at, image.begin() + at + 8), extension(image.begin() + at + 8,
                                                                            image.begin() + at + 11);
    if (!base.empty() && base[0] == '\x05') {
        base[0] = '\xE5';
    }
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    const std::string name = extension.empty() ? base : base + "." + extension;
    // The prompt passes on no name with a control character, a blank or
    // '>' in it.
    for (char c : name) {
        if (static_cast<uint8_t>(c) < 0x20 || c == ' ' || c == '>') {
            return "PC.TXT";
        }
    }
    return name.empty() ? "PC.TXT" : name;
}

// The 11-byte form DOS stores of a name the loader took: upper case, blank
// padded, E5h first stored as 05h.
std::string Stored(const std::string& name) {
    std::string stored(11, ' ');
    const size_t dot = name.find('.');
    for (size_t i = 0; i < name.size() && i < dot && i < 8; ++i) {
        stored[i] = static_cast<char>(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
    }
    for (size_t i = 0; dot != std::string::npos && dot + 1 + i < name.size() && i < 3; ++i) {
        const char c = name[dot + 1 + i];
        stored[8 + i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (stored[0] == '\xE5') {
        stored[0] = '\x05';
    }
    return stored;
}

std::string Shown(const std::string& name) {
    std::string shown = name;
    for (char& c : shown) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return shown;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

struct Printed {
    bool saved = false;
    bool crossLinked = false;
    bool undoFailed = false;
};

// The lines of one save, each one that the loader documents.
Printed ReadLines(const std::string& out, const std::string& shown, uint32_t size, bool begun) {
    Printed printed;
    const std::string savedLine = "Saved " + shown + ": " + std::to_string(size) + " bytes\r\n";
    const std::string crossLine =
        shown + ": the old file's clusters ran into another file's, which keeps them\r\n";
    const std::string undoLine = "Not all of it could be undone: no file lost a cluster, but CHKDSK /F is due\r\n";
    if (begun && (out == savedLine || out == savedLine + crossLine)) {
        printed.saved = true;
        printed.crossLinked = out != savedLine;
        return printed;
    }
    const std::string notSaved = shown + " not saved: ";
    const size_t end = out.find("\r\n");
    if (StartsWith(out, notSaved) && end != std::string::npos) {
        const std::string rest = out.substr(end + 2);
        printed.undoFailed = rest == undoLine;
        if (rest.empty() || (begun && printed.undoFailed)) {
            return printed;
        }
    }
    if (!begun && StartsWith(out, "Bad file name: \"") && out.find("\r\n") + 2 == out.size()) {
        return printed;
    }
    PropertyBroken("a line the loader does not document", out.substr(0, 300));
}

std::vector<uint32_t> ChangedSectors(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    std::vector<uint32_t> changed;
    for (uint32_t sector = 0; sector < before.size() / 512; ++sector) {
        if (memcmp(&before[sector * 512], &after[sector * 512], 512) != 0) {
            changed.push_back(sector);
        }
    }
    return changed;
}

class SaveCheck {
public:
    SaveCheck(const std::vector<uint8_t>& image, const std::string& name)
        : before_(image), model_(before_), stored_(Stored(name)) {
        target_ = model_.FindRootEntry(stored_).offset;
        held_ = model_.ClustersHeldBesides(target_);
        if (target_ != kNoEntry) {
            for (uint16_t cluster : model_.HeldChain(static_cast<uint16_t>(before_[target_ + 26] |
                                                                             before_[target_ + 27] << 8))) {
                if (!held_[cluster]) {
                    own_.push_back(cluster);
                }
            }
        }
        fatsEqual_ = model_.FatsEqual();
        entrySector_ = static_cast<uint32_t>((target_ != kNoEntry ? target_ : model_.FirstFreeRootSlot()) / 512);
    }

    const Fat12Model& Model() const { return model_; }

    void Check(const std::vector<uint8_t>& after, const Printed& printed, bool begun, const std::string& data,
               uint32_t reads, uint32_t writes) const {
        const Fat12Layout& layout = model_.Layout();
        if (!begun && writes != 0) {
            PropertyBroken("a write for a save refused before the run");
        }
        if (reads > 8 + layout.sectorsPerFat + 3 * layout.rootSectors + layout.clusters * layout.sectorsPerCluster) {
            PropertyBroken("more reads than the disk's FAT, directories and clusters", std::to_string(reads));
        }
        const Fat12Model now(after);
        CheckOtherFiles(after, now);
        CheckChangedSectors(after, printed);
        if (fatsEqual_ && !printed.undoFailed && !now.FatsEqual()) {
            PropertyBroken("the two FATs differ after the save");
        }
        if (printed.saved) {
            CheckSavedFile(after, now, data);
        } else if (fatsEqual_ && !printed.undoFailed) {
            if (now.FatBytes(0) != model_.FatBytes(0)) {
                PropertyBroken("a save that failed changed the FAT");
            }
            for (uint32_t sector = layout.rootStart; sector < layout.dataStart && sector < before_.size() / 512;
                 ++sector) {
                if (memcmp(&before_[sector * 512], &after[sector * 512], 512) != 0) {
                    PropertyBroken("a save that failed changed the root directory");
                }
            }
        }
    }

private:
    bool WasFree(uint16_t cluster) const { return model_.Entry(0, cluster) == 0; }

    void CheckOtherFiles(const std::vector<uint8_t>& after, const Fat12Model& now) const {
        for (uint16_t cluster = 2; model_.IsData(cluster); ++cluster) {
            if (!held_[cluster]) {
                continue;
            }
            if (now.Entry(0, cluster) != model_.Entry(0, cluster) ||
                (fatsEqual_ && model_.Layout().fats == 2 && now.Entry(1, cluster) != model_.Entry(1, cluster))) {
                PropertyBroken("the FAT entry of another file's cluster changed", std::to_string(cluster));
            }
            for (uint32_t sector : model_.ClusterSectors(cluster)) {
                if ((sector + 1) * size_t{512} <= before_.size() &&
                    memcmp(&before_[sector * 512], &after[sector * 512], 512) != 0) {
                    PropertyBroken("the bytes of another file's cluster changed", std::to_string(cluster));
                }
            }
        }
    }

    void CheckChangedSectors(const std::vector<uint8_t>& after, const Printed& printed) const {
        const Fat12Layout& layout = model_.Layout();
        for (uint32_t sector : ChangedSectors(before_, after)) {
            if (sector >= layout.fatStart && sector < layout.rootStart) {
                continue;
            }
            if (sector == entrySector_ && (printed.saved || printed.undoFailed)) {
                continue;
            }
            if (sector >= layout.rootStart && sector < layout.dataStart) {
                PropertyBroken("a directory sector changed but that of the entry of a save that went through",
                               std::to_string(sector));
            }
            const uint32_t cluster = sector >= layout.dataStart
                                         ? (sector - layout.dataStart) / layout.sectorsPerCluster + 2
                                         : 0;
            if (!model_.IsData(cluster) || !WasFree(static_cast<uint16_t>(cluster))) {
                PropertyBroken("a sector changed that is neither a FAT's, the root's nor of a free cluster",
                               std::to_string(sector));
            }
        }
    }

    void CheckSavedFile(const std::vector<uint8_t>& after, const Fat12Model& now, const std::string& data) const {
        const EntryAt entry = now.FindRootEntry(stored_);
        if (entry.offset == kNoEntry) {
            PropertyBroken("\"Saved\", and no root entry of that name");
        }
        if (target_ != kNoEntry && entry.offset != target_) {
            PropertyBroken("a replace that wrote another entry than the old one");
        }
        const std::string bytes = now.EntryBytes(entry.offset);
        const uint32_t size = static_cast<uint8_t>(bytes[28]) | static_cast<uint8_t>(bytes[29]) << 8 |
                              static_cast<uint8_t>(bytes[30]) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(bytes[31])) << 24;
        const uint16_t first = static_cast<uint16_t>(static_cast<uint8_t>(bytes[26]) |
                                                     static_cast<uint8_t>(bytes[27]) << 8);
        if (size != data.size() || bytes[11] != 0x20) {
            PropertyBroken("\"Saved\", and the entry's size or attributes are not the file's");
        }
        const uint32_t clusterBytes = model_.Layout().sectorsPerCluster * 512;
        const std::vector<uint16_t> chain = now.HeldChain(first);
        if (chain.size() != (data.size() + clusterBytes - 1) / clusterBytes || (data.empty() && first != 0)) {
            PropertyBroken("\"Saved\", and the FAT does not hold the file", std::to_string(chain.size()));
        }
        if (!chain.empty() && now.Entry(0, chain.back()) < 0xFF8) {
            PropertyBroken("\"Saved\", and the file's chain has no end mark");
        }
        for (size_t i = 0; i < chain.size(); ++i) {
            if (!WasFree(chain[i])) {
                PropertyBroken("the new file took a cluster that was not free", std::to_string(chain[i]));
            }
            const std::vector<uint32_t> sectors = model_.ClusterSectors(chain[i]);
            for (size_t s = 0; s < sectors.size(); ++s) {
                const size_t from = i * clusterBytes + s * 512;
                const size_t count = from < data.size() ? std::min<size_t>(512, data.size() - from) : 0;
                if (count != 0 && memcmp(&after[sectors[s] * size_t{512}], data.data() + from,
                                         count) != 0) {
                    PropertyBroken("\"Saved\", and the file's bytes are not the program's");
                }
            }
        }
        for (uint16_t cluster : own_) {
            if (model_.Entry(0, cluster) != 0xFF7 && now.Entry(0, cluster) != 0) {
                PropertyBroken("the replaced file's own cluster was not given back", std::to_string(cluster));
            }
        }
    }

    std::vector<uint8_t> before_;
    Fat12Model model_;
    std::string stored_;
    size_t target_ = kNoEntry;
    uint32_t entrySector_ = 0;  // the root sector that holds the entry or its free slot
    std::vector<bool> held_;
    std::vector<uint16_t> own_;
    bool fatsEqual_ = false;
};

void PlantError(const uint8_t* header) {
    MemoryDisk& disk = TheMemoryDisk();
    const uint32_t where = header[1] + 1u;
    switch (header[0] >> 2 & 3) {
        case 1: disk.failWrite = where; break;
        case 2: disk.failWrite = where; disk.failFromThere = true; break;
        case 3: disk.failSector = header[1]; break;
        default: break;
    }
}

// The sectors that the boot sector gives the disk (the 16-bit count, or
// the 32-bit one when that is 0).
uint32_t DescribedSectors(const std::vector<uint8_t>& image) {
    const uint32_t small = image[19] | image[20] << 8;
    return small != 0 ? small : image[32] | image[33] << 8 | image[34] << 16 | static_cast<uint32_t>(image[35]) << 24;
}

std::string DataOf(size_t save, size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>(i * 31 + save * 7 + i / 509);
    }
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < kHeaderBytes + 64) {
        return 0;
    }
    std::vector<uint8_t> image(input + kHeaderBytes, input + size);
    const size_t described = std::min<size_t>(DescribedSectors(image) * size_t{512}, kMaxImageBytes);
    if (image.size() < described) {
        image.resize(described, 0);
    }
    image.resize(image.size() / 512 * 512);
    TheMemoryDisk() = MemoryDisk{image};
    PlantError(input);
    const size_t saves = 1 + (input[0] & 3) % 3;
    for (size_t n = 0; n < saves; ++n) {
        MemoryDisk& disk = TheMemoryDisk();
        TakeConsoleText();
        if (!MountVolume(0x00)) {
            return 0;
        }
        const uint8_t* save = input + 2 + 3 * n;
        const std::vector<uint8_t> before = disk.image;  // as the save finds it
        const std::string name = NameOf(save[0], before, Fat12Model(before));
        const std::string data = DataOf(n, (save[1] | save[2] << 8) % 6001);
        const SaveCheck check(before, name);
        const uint32_t reads = disk.reads;
        const size_t writes = disk.writeLog.size();
        const bool begun = BeginOutputFile(name.data(), static_cast<uint16_t>(name.size()));
        if (begun) {
            for (char byte : data) {
                OutputFileByte(static_cast<uint8_t>(byte));
            }
            FinishOutputFile();
        }
        const Printed printed = ReadLines(TakeConsoleText(), Shown(name), static_cast<uint32_t>(data.size()), begun);
        check.Check(disk.image, printed, begun, data, disk.reads - reads,
                    static_cast<uint32_t>(disk.writeLog.size() - writes));
    }
    return 0;
}
