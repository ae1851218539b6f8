// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The file's data goes, cluster by cluster while the program runs, into
// clusters that were free when it started; the FAT being built is a copy.
// Only when every data write went through are both FATs written (the new
// chain taken, the replaced file's chain given back) and then the one
// directory entry. A write-protected or full disk, or a failed write,
// leaves the FATs and the directory as they were: the disk's files stay
// untouched, since nothing but free clusters was written.
#include "platform/boot/output_file.h"

#include "platform/boot/bios.h"
#include "platform/boot/console.h"
#include "platform/boot/disk.h"
#include "platform/boot/fat12_volume.h"

namespace {

enum class Outcome { writing, diskFull, writeProtected, diskError };

struct OutputFile {
    uint8_t name[11];
    char shownName[41];  // the name as typed, upper case, cut after 40 characters
    EntryPlace place;
    bool replacing;
    uint16_t oldFirstCluster;
    uint16_t firstCluster;
    uint16_t lastCluster;
    uint16_t nextFreeSearch;
    uint32_t size;
    uint16_t filled;  // bytes in the cluster buffer
    Outcome outcome;
    uint8_t biosStatus;
};

OutputFile file;
alignas(512) uint8_t workFat[kMaxFatBytes];
alignas(512) uint8_t clusterBuffer[kMaxClusterBytes];
alignas(512) uint8_t directorySector[kSectorBytes];

void PrintProblem(const char* reason) {
    ConsolePrint(file.shownName);
    ConsolePrint(" not saved: ");
    ConsolePrint(reason);
    ConsolePrint("\r\n");
}

void ShowName(const char* text, uint16_t length) {
    uint16_t i = 0;
    for (; i < length && i < sizeof file.shownName - 1; ++i) {
        const char c = text[i];
        file.shownName[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    file.shownName[i] = '\0';
}

// A cluster that is free in the FAT on the disk and not yet taken.
uint16_t TakeFreeCluster() {
    const Volume& volume = TheVolume();
    for (uint16_t cluster = file.nextFreeSearch; cluster < volume.clusterCount + 2; ++cluster) {
        if (FatEntry(workFat, cluster) == 0) {
            file.nextFreeSearch = static_cast<uint16_t>(cluster + 1);
            return cluster;
        }
    }
    file.nextFreeSearch = static_cast<uint16_t>(volume.clusterCount + 2);
    return 0;
}

void Fail(uint8_t status) {
    file.biosStatus = status;
    file.outcome = status == kDiskWriteProtected ? Outcome::writeProtected : Outcome::diskError;
}

void WriteCluster() {
    ForgetCachedSector();
    const uint16_t cluster = TakeFreeCluster();
    if (cluster == 0) {
        file.outcome = Outcome::diskFull;
        return;
    }
    for (uint16_t i = file.filled; i < ClusterBytes(); ++i) {
        clusterBuffer[i] = 0;
    }
    for (uint16_t s = 0; s < TheVolume().sectorsPerCluster; ++s) {
        const uint8_t status = WriteSector(ClusterSector(cluster) + s, clusterBuffer + s * kSectorBytes);
        if (status != kDiskOk) {
            Fail(status);
            return;
        }
    }
    SetFatEntry(workFat, cluster, kEndOfChain);
    if (file.lastCluster == 0) {
        file.firstCluster = cluster;
    } else {
        SetFatEntry(workFat, file.lastCluster, cluster);
    }
    file.lastCluster = cluster;
    file.filled = 0;
}

void FreeChain(uint16_t cluster) {
    for (uint16_t steps = 0; IsDataCluster(cluster) && steps < TheVolume().clusterCount; ++steps) {
        const uint16_t next = FatEntry(workFat, cluster);
        SetFatEntry(workFat, cluster, 0);
        cluster = next;
    }
}

bool WriteFats() {
    ForgetCachedSector();
    const Volume& volume = TheVolume();
    for (uint16_t copy = 0; copy < volume.fats; ++copy) {
        for (uint16_t i = 0; i < volume.sectorsPerFat; ++i) {
            const uint32_t sector = volume.fatStart + copy * volume.sectorsPerFat + i;
            const uint8_t status = WriteSector(sector, workFat + i * kSectorBytes);
            if (status != kDiskOk) {
                Fail(status);
                return false;
            }
        }
    }
    return true;
}

bool WriteDirectoryEntry() {
    uint8_t status;
    const uint8_t* sector = CachedSector(file.place.sector, status);
    if (sector == nullptr) {
        Fail(status);
        return false;
    }
    for (uint16_t i = 0; i < kSectorBytes; ++i) {
        directorySector[i] = sector[i];
    }
    DirectoryEntry& entry = *reinterpret_cast<DirectoryEntry*>(directorySector + file.place.index * 32);
    entry = DirectoryEntry{};
    for (int i = 0; i < 11; ++i) {
        entry.name[i] = file.name[i];
    }
    entry.attributes = kAttributeArchive;
    uint16_t date;
    uint16_t time;
    ReadClock(date, time);
    entry.date = date;
    entry.time = time;
    entry.firstCluster = file.firstCluster;
    entry.size = file.size;
    ForgetCachedSector();
    status = WriteSector(file.place.sector, directorySector);
    if (status != kDiskOk) {
        Fail(status);
        return false;
    }
    return true;
}

void PrintStatusByte(uint8_t value) {
    const char* digits = "0123456789ABCDEF";
    char text[4] = {digits[value >> 4], digits[value & 0x0F], 'h', '\0'};
    ConsolePrint(text);
}

}  // namespace

bool BeginOutputFile(const char* name, uint16_t length) {
    file = OutputFile{};
    ShowName(name, length);
    if (!MakeDirectoryName(name, length, file.name)) {
        ConsolePrint("Bad file name: \"");
        ConsolePrint(file.shownName);
        ConsolePrint("\" (a DOS name of 8.3 characters was expected); nothing saved\r\n");
        return false;
    }
    DirectoryEntry existing;
    const uint8_t error = FindEntry(0, file.name, existing, file.place);
    if (error == kErrorNone) {
        if ((existing.attributes & (kAttributeDirectory | kAttributeReadOnly | kAttributeSystem |
                                    kAttributeHidden)) != 0) {
            PrintProblem("a folder or a read-only, hidden or system file has that name");
            return false;
        }
        file.replacing = true;
        file.oldFirstCluster = existing.firstCluster;
    } else if (error == kErrorFileNotFound) {
        if (FindFreeRootSlot(file.place) != kErrorNone) {
            PrintProblem("the root directory is full");
            return false;
        }
    } else {
        PrintProblem("the disk cannot be read");
        return false;
    }
    const uint8_t* fat = VolumeFat();
    for (uint16_t i = 0; i < kMaxFatBytes; ++i) {
        workFat[i] = fat[i];
    }
    file.nextFreeSearch = 2;
    file.outcome = Outcome::writing;
    return true;
}

void OutputFileByte(uint8_t byte) {
    if (file.outcome != Outcome::writing) {
        return;
    }
    clusterBuffer[file.filled++] = byte;
    ++file.size;
    if (file.filled == ClusterBytes()) {
        WriteCluster();
    }
}

void FinishOutputFile() {
    if (file.outcome == Outcome::writing && file.filled != 0) {
        WriteCluster();
    }
    if (file.outcome == Outcome::writing) {
        if (file.replacing) {
            FreeChain(file.oldFirstCluster);
        }
        if (WriteFats() && WriteDirectoryEntry()) {
            uint8_t* fat = VolumeFat();
            for (uint16_t i = 0; i < kMaxFatBytes; ++i) {
                fat[i] = workFat[i];
            }
            ConsolePrint("Saved ");
            ConsolePrint(file.shownName);
            ConsolePrint(": ");
            ConsolePrintNumber(file.size);
            ConsolePrint(" bytes\r\n");
            return;
        }
    }
    switch (file.outcome) {
        case Outcome::diskFull:
            PrintProblem("the disk is full");
            break;
        case Outcome::writeProtected:
            PrintProblem("the disk is write-protected");
            break;
        default:
            ConsolePrint(file.shownName);
            ConsolePrint(" not saved: disk error, BIOS status ");
            PrintStatusByte(file.biosStatus);
            ConsolePrint("\r\n");
            break;
    }
}
