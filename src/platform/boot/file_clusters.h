// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Which clusters the boot disk's directory entries hold: what a replace
// must not give back, even where a damaged FAT links the replaced file's
// chain into another file's (a cross-link).
#pragma once
#include <stdint.h>

#include "platform/boot/fat12_volume.h"

// One bit for each cluster number FAT12 has.
struct ClusterSet {
    uint8_t bits[4096 / 8];
};

void ClearClusters(ClusterSet& set);
bool HasCluster(const ClusterSet& set, uint16_t cluster);
void AddCluster(ClusterSet& set, uint16_t cluster);

// Puts into `held` the clusters of every entry of the root and of every
// folder reached from it, the folders' own, except the entry at `except`.
// An entry holds its chain from its first cluster as far as the first FAT
// leads, up to a cluster that the FAT marks free; such a cluster is not
// the entry's (CHKDSK too ends a chain there). Each cluster is walked and
// each folder cluster read at most once. kErrorNone, or kErrorReadFault
// when a folder cannot be read.
uint8_t FindClustersOfOtherEntries(const EntryPlace& except, ClusterSet& held);
