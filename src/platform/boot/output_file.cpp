// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The file's data goes, cluster by cluster while the program runs, into
// clusters that were free when it started; the FAT being built is a copy.
// When every data write went through, the save is made in three steps,
// each of which leaves a disk on which every file is whole:
//   1. both FATs with the new chain taken (the old file still holds its own),
//   2. the directory entry: from here on the file is the new one,
//   3. both FATs with the replaced file's own clusters given back.
// Only the FAT sectors that change are written. A failed write undoes the
// writes before it, last first, so the disk is then as it was but for
// free clusters. An undo that fails as well ends the undoing there: the
// disk stays as the steps left it, every file whole, at worst with
// clusters that no file holds and FATs that differ.
#include "platform/boot/output_file.h"

#include "platform/boot/bios.h"
#include "platform/boot/console.h"
#include "platform/boot/disk.h"
#include "platform/boot/fat12_volume.h"
#include "platform/boot/file_clusters.h"

namespace {

enum class Outcome { writing, diskFull, writeProtected, diskError };

struct OutputFile {
    uint8_t name[11];
    char shownName[41];  // the name as typed, upper case, cut after 40 characters
    EntryPlace place;
    bool replacing;
    bool crossLinked;  // the old chain ran into another entry's clusters
    bool undoFailed;
    uint16_t oldFirstCluster;
    uint16_t firstCluster;
    uint16_t lastCluster;
    uint16_t nextFreeSearch;
    uint32_t size;
    uint16_t filled;  // bytes in the cluster buffer
    Outcome outcome;
    uint8_t biosStatus;
};

// What a write of the save wrote over, for its undo: a FAT sector as it is
// on the disk (the first FAT's, for either copy), as step 1 wrote it, or
// the directory sector as it was.
enum class Before : uint8_t { diskFat, fatOfStep1, directory };

struct JournalEntry {
    uint32_t sector;
    uint16_t fatSector;
    Before before;
};

// Steps 1 and 3 write at most every sector of both FATs, step 2 one.
constexpr uint16_t kMaxFatSectors = kMaxFatBytes / kSectorBytes;
constexpr uint16_t kMaxJournal = 2 * 2 * kMaxFatSectors + 1;

OutputFile file;
alignas(512) uint8_t workFat[kMaxFatBytes];
alignas(512) uint8_t clusterBuffer[kMaxClusterBytes];
alignas(512) uint8_t newDirectory[kSectorBytes];
alignas(512) uint8_t oldDirectory[kSectorBytes];
ClusterSet heldByOthers;
ClusterSet oldClusters;  // the replaced file's own, given back in step 3
JournalEntry journal[kMaxJournal];
uint16_t journalLength;

void CopyFat(const uint8_t* from, uint8_t* to) {
    for (uint16_t i = 0; i < TheVolume().sectorsPerFat * kSectorBytes; ++i) {
        to[i] = from[i];
    }
}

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

// The replaced file's own clusters: its chain in the FAT on the disk, up
// to a cluster that the FAT marks free (as an interrupted write leaves a
// chain) or bad, or one that another entry holds (a cross-link: that file
// keeps it and what follows). Each of them is in use on the disk, so none
// is a cluster of the new file, which were all free.
void FindOldClusters() {
    ClearClusters(oldClusters);
    const uint8_t* fat = VolumeFat();
    uint16_t cluster = file.oldFirstCluster;
    while (IsDataCluster(cluster) && !HasCluster(oldClusters, cluster)) {
        const uint16_t next = FatEntry(fat, cluster);
        if (next == 0 || next == kBadCluster) {
            break;
        }
        if (HasCluster(heldByOthers, cluster)) {
            file.crossLinked = true;
            break;
        }
        AddCluster(oldClusters, cluster);
        cluster = next;
    }
}

// The work FAT as step 3 writes it (the old clusters free) or as step 1
// does (their entries as on the disk).
void GiveBackOldClusters(bool free) {
    const uint8_t* fat = VolumeFat();
    for (uint16_t cluster = 2; IsDataCluster(cluster); ++cluster) {
        if (HasCluster(oldClusters, cluster)) {
            SetFatEntry(workFat, cluster, free ? 0 : FatEntry(fat, cluster));
        }
    }
}

// One bit for each FAT sector: those where the work FAT differs from the
// FAT on the disk, and those that hold an old cluster's entry.
uint16_t SectorsChangedFromDisk() {
    const uint8_t* fat = VolumeFat();
    uint16_t sectors = 0;
    for (uint16_t i = 0; i < TheVolume().sectorsPerFat * kSectorBytes; ++i) {
        if (workFat[i] != fat[i]) {
            sectors = static_cast<uint16_t>(sectors | 1 << (i / kSectorBytes));
        }
    }
    return sectors;
}

uint16_t SectorsOfOldClusters() {
    uint16_t sectors = 0;
    for (uint16_t cluster = 2; IsDataCluster(cluster); ++cluster) {
        if (HasCluster(oldClusters, cluster)) {
            const uint16_t offset = static_cast<uint16_t>(cluster + cluster / 2);
            sectors = static_cast<uint16_t>(sectors | 1 << (offset / kSectorBytes) |
                                            1 << ((offset + 1) / kSectorBytes));
        }
    }
    return sectors;
}

bool WriteJournaled(uint32_t sector, const uint8_t* data, uint16_t fatSector, Before before) {
    journal[journalLength++] = JournalEntry{sector, fatSector, before};
    const uint8_t status = WriteSector(sector, data);
    if (status != kDiskOk) {
        Fail(status);
        return false;
    }
    return true;
}

bool WriteFatSectors(uint16_t sectors, Before before) {
    const Volume& volume = TheVolume();
    for (uint16_t copy = 0; copy < volume.fats; ++copy) {
        for (uint16_t i = 0; i < volume.sectorsPerFat; ++i) {
            if ((sectors >> i & 1) != 0 &&
                !WriteJournaled(volume.fatStart + copy * volume.sectorsPerFat + i, workFat + i * kSectorBytes, i,
                                before)) {
                return false;
            }
        }
    }
    return true;
}

// Puts back what the journal's writes wrote over, last first. The last
// one failed: it is undone too, in case it wrote part of its sector, and
// whether that works changes nothing; any other failed undo ends the
// undoing, so that the disk stays as one of the steps left it.
void UndoWrites() {
    GiveBackOldClusters(false);  // the work FAT as step 1 wrote it
    for (uint16_t i = journalLength; i-- > 0;) {
        const JournalEntry& entry = journal[i];
        const uint8_t* data = oldDirectory;
        if (entry.before == Before::diskFat) {
            data = VolumeFat() + entry.fatSector * kSectorBytes;
        } else if (entry.before == Before::fatOfStep1) {
            data = workFat + entry.fatSector * kSectorBytes;
        }
        if (WriteSector(entry.sector, data) != kDiskOk && i + 1 != journalLength) {
            file.undoFailed = true;
            return;
        }
    }
}

// The directory sector as it is and as the save leaves it: the entry with
// the name, the archive attribute, the clock's date and time, the first
// cluster and the size.
bool MakeDirectorySectors() {
    uint8_t status;
    const uint8_t* sector = CachedSector(file.place.sector, status);
    if (sector == nullptr) {
        Fail(status);
        return false;
    }
    for (uint16_t i = 0; i < kSectorBytes; ++i) {
        oldDirectory[i] = sector[i];
        newDirectory[i] = sector[i];
    }
    ForgetCachedSector();
    DirectoryEntry& entry = *reinterpret_cast<DirectoryEntry*>(newDirectory + file.place.index * 32);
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
    return true;
}

bool WriteSteps() {
    if (!WriteFatSectors(SectorsChangedFromDisk(), Before::diskFat) ||
        !WriteJournaled(file.place.sector, newDirectory, 0, Before::directory)) {
        return false;
    }
    GiveBackOldClusters(true);
    return WriteFatSectors(SectorsOfOldClusters(), Before::fatOfStep1);
}

bool WriteSave() {
    journalLength = 0;
    if (!MakeDirectorySectors()) {
        return false;
    }
    if (!WriteSteps()) {
        UndoWrites();
        return false;
    }
    return true;
}

void PrintStatusByte(uint8_t value) {
    const char* digits = "0123456789ABCDEF";
    char text[4] = {digits[value >> 4], digits[value & 0x0F], 'h', '\0'};
    ConsolePrint(text);
}

void PrintSaved() {
    ConsolePrint("Saved ");
    ConsolePrint(file.shownName);
    ConsolePrint(": ");
    ConsolePrintNumber(file.size);
    ConsolePrint(" bytes\r\n");
    if (file.crossLinked) {
        ConsolePrint(file.shownName);
        ConsolePrint(": the old file's clusters ran into another file's, which keeps them\r\n");
    }
}

// The name part as typed, up to its dot.
void PrintDeviceName() {
    ConsolePrint("Bad file name: \"");
    ConsolePrint(file.shownName);
    ConsolePrint("\" (");
    for (const char* c = file.shownName; *c != '\0' && *c != '.'; ++c) {
        ConsolePut(static_cast<uint8_t>(*c));
    }
    ConsolePrint(" is the name of a DOS device); nothing saved\r\n");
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
    if (IsDeviceName(file.name)) {
        PrintDeviceName();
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
        if (FindClustersOfOtherEntries(file.place, heldByOthers) != kErrorNone) {
            PrintProblem("the disk cannot be read");
            return false;
        }
    } else if (error == kErrorFileNotFound) {
        if (FindFreeRootSlot(file.place) != kErrorNone) {
            PrintProblem("the root directory is full");
            return false;
        }
    } else {
        PrintProblem("the disk cannot be read");
        return false;
    }
    CopyFat(VolumeFat(), workFat);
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
        ClearClusters(oldClusters);
        if (file.replacing) {
            FindOldClusters();
        }
        if (WriteSave()) {
            CopyFat(workFat, VolumeFat());
            PrintSaved();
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
    if (file.undoFailed) {
        ConsolePrint("Not all of it could be undone: no file lost a cluster, but CHKDSK /F is due\r\n");
    }
}
