# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""A FAT12 image as the tests read it: where each file's clusters, the FATs
and the root directory lie, so that a test can name every sector a save
may change. (The files' bytes are read back with mtools.)"""

import struct

SECTOR = 512


class Fat12Image:
    def __init__(self, data):
        self.data = data
        (self.bytes_per_sector, self.sectors_per_cluster, self.reserved, self.fats,
         self.root_entries, total, _, self.sectors_per_fat) = struct.unpack_from("<HBHBHHBH", data, 11)
        if self.bytes_per_sector != SECTOR:
            raise ValueError("not 512-byte sectors")
        self.root_start = self.reserved + self.fats * self.sectors_per_fat
        self.root_sectors = self.root_entries * 32 // SECTOR
        self.data_start = self.root_start + self.root_sectors
        self.fat = data[self.reserved * SECTOR:(self.reserved + self.sectors_per_fat) * SECTOR]

    def fat_sectors(self):
        return set(range(self.reserved, self.root_start))

    def entry(self, cluster):
        pair = struct.unpack_from("<H", self.fat, cluster + cluster // 2)[0]
        return pair >> 4 if cluster & 1 else pair & 0x0FFF

    def chain(self, first):
        clusters = []
        cluster = first
        while 2 <= cluster < 0xFF8 and len(clusters) < 4096:
            clusters.append(cluster)
            cluster = self.entry(cluster)
        return clusters

    def cluster_sectors(self, clusters):
        sectors = set()
        for cluster in clusters:
            first = self.data_start + (cluster - 2) * self.sectors_per_cluster
            sectors.update(range(first, first + self.sectors_per_cluster))
        return sectors

    def root_entry(self, name83):
        """(sector, entry bytes) of an 11-byte name in the root directory."""
        for index in range(self.root_entries):
            offset = self.root_start * SECTOR + index * 32
            raw = self.data[offset:offset + 32]
            if raw[0] == 0:
                break
            if raw[:11] == name83 and raw[0] != 0xE5:
                return offset // SECTOR, raw
        return None, None

    def file_sectors(self, name83):
        """The directory sector and the data sectors of a root file."""
        sector, raw = self.root_entry(name83)
        if raw is None:
            return set()
        first = struct.unpack_from("<H", raw, 26)[0]
        return {sector} | self.cluster_sectors(self.chain(first))

    def free_clusters(self):
        count = (len(self.data) // SECTOR - self.data_start) // self.sectors_per_cluster
        return sum(1 for cluster in range(2, count + 2) if self.entry(cluster) == 0)


def changed_sectors(before, after):
    return {n for n in range(len(before) // SECTOR)
            if before[n * SECTOR:(n + 1) * SECTOR] != after[n * SECTOR:(n + 1) * SECTOR]}


def name83(name):
    base, _, extension = name.upper().partition(".")
    return base.ljust(8).encode() + extension.ljust(3).encode()
