// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Each open file remembers the cluster that its pointer lies in, so that
// reading a file from start to end walks its chain once: a read costs its
// bytes plus the clusters that the pointer moves over.
#include "platform/boot/file_handles.h"

#include "platform/boot/disk.h"
#include "platform/boot/far_memory.h"
#include "platform/boot/fat12_volume.h"
#include "platform/seam/dos_functions.h"

namespace {

constexpr int kMaxOpenFiles = 8;
using namespace DosError;

constexpr uint8_t kAccessModeMask = 0x07;
constexpr uint8_t kReadOnlyAccess = 0x00;

struct OpenFileState {
    bool open;
    uint16_t firstCluster;
    uint32_t size;
    uint32_t position;
    uint16_t clusterIndex;  // which cluster of the chain `cluster` is
    uint16_t cluster;
};

OpenFileState files[kMaxOpenFiles];

OpenFileState* FileOf(uint16_t handle) {
    if (handle < kFirstFileHandle || handle >= kFirstFileHandle + kMaxOpenFiles) {
        return nullptr;
    }
    OpenFileState& file = files[handle - kFirstFileHandle];
    return file.open ? &file : nullptr;
}

// The cluster that holds byte `position`, or 0 when the chain breaks off
// before it.
uint16_t ClusterAt(OpenFileState& file, uint32_t position) {
    const uint32_t index = position / ClusterBytes();
    if (index >= TheVolume().clusterCount) {
        return 0;  // no chain is that long: the size in the entry is wrong
    }
    const uint16_t wanted = static_cast<uint16_t>(index);
    if (wanted < file.clusterIndex || file.cluster == 0) {
        file.clusterIndex = 0;
        file.cluster = file.firstCluster;
    }
    while (file.clusterIndex < wanted) {
        if (!IsDataCluster(file.cluster)) {
            return 0;
        }
        file.cluster = FatEntry(VolumeFat(), file.cluster);
        ++file.clusterIndex;
    }
    return IsDataCluster(file.cluster) ? file.cluster : 0;
}

}  // namespace

void CloseAllDiskFiles() {
    for (OpenFileState& file : files) {
        file.open = false;
    }
}

uint8_t OpenDiskFile(const char* path, uint8_t accessMode, uint16_t& handle) {
    if ((accessMode & kAccessModeMask) > 2) {
        return kInvalidAccess;
    }
    DirectoryEntry entry;
    const uint8_t error = ResolvePath(path, entry);
    if (error != kErrorNone) {
        return error;
    }
    // The disk is only read: opening for writing is refused as DOS refuses
    // it for a read-only file.
    if ((accessMode & kAccessModeMask) != kReadOnlyAccess) {
        return kErrorAccessDenied;
    }
    for (int i = 0; i < kMaxOpenFiles; ++i) {
        if (!files[i].open) {
            files[i] = OpenFileState{true, entry.firstCluster, entry.size, 0, 0, entry.firstCluster};
            handle = static_cast<uint16_t>(kFirstFileHandle + i);
            return kErrorNone;
        }
    }
    return kTooManyOpenFiles;
}

uint8_t CloseDiskFile(uint16_t handle) {
    OpenFileState* file = FileOf(handle);
    if (file == nullptr) {
        return kInvalidHandle;
    }
    file->open = false;
    return kErrorNone;
}

uint8_t ReadDiskFile(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t& count) {
    OpenFileState* file = FileOf(handle);
    if (file == nullptr) {
        count = 0;
        return kInvalidHandle;
    }
    const uint16_t wanted = count;
    uint16_t done = 0;
    while (done < wanted && file->position < file->size) {
        const uint16_t cluster = ClusterAt(*file, file->position);
        if (cluster == 0) {
            break;  // the chain is shorter than the size says: read what there is
        }
        const uint16_t inCluster = static_cast<uint16_t>(file->position % ClusterBytes());
        uint8_t status;
        const uint8_t* sector = CachedSector(ClusterSector(cluster) + inCluster / kSectorBytes, status);
        if (sector == nullptr) {
            count = done;
            return done == 0 ? kErrorReadFault : kErrorNone;
        }
        const uint16_t inSector = inCluster % kSectorBytes;
        uint32_t piece = kSectorBytes - inSector;
        if (piece > static_cast<uint32_t>(wanted - done)) {
            piece = wanted - done;
        }
        if (piece > file->size - file->position) {
            piece = file->size - file->position;
        }
        CopyToFar(Normalized(segment, static_cast<uint32_t>(offset) + done), sector + inSector,
                  static_cast<uint16_t>(piece));
        done = static_cast<uint16_t>(done + piece);
        file->position += piece;
    }
    count = done;
    return kErrorNone;
}

uint8_t SeekDiskFile(uint16_t handle, uint8_t origin, int32_t distance, uint32_t& position) {
    OpenFileState* file = FileOf(handle);
    if (file == nullptr) {
        return kInvalidHandle;
    }
    uint32_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = file->position; break;
        case 2: base = file->size; break;
        default: return kInvalidFunction;
    }
    // DOS takes the distance from the end or the pointer as signed and
    // keeps the pointer as a 32-bit number; a pointer before the start
    // wraps, and a read there reads nothing.
    file->position = base + static_cast<uint32_t>(distance);
    position = file->position;
    return kErrorNone;
}
