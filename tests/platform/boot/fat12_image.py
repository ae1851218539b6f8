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

    def cluster_count(self):
        return (len(self.data) // SECTOR - self.data_start) // self.sectors_per_cluster

    def free_clusters(self):
        return sum(1 for cluster in range(2, self.cluster_count() + 2) if self.entry(cluster) == 0)

    def first_free_cluster(self):
        return next(c for c in range(2, self.cluster_count() + 2) if self.entry(c) == 0)

    def first_cluster(self, name83):
        _, raw = self.root_entry(name83)
        return struct.unpack_from("<H", raw, 26)[0]

    def file_bytes(self, name83):
        """A root file's bytes through its chain in the first FAT, cut at
        its size; None when there is no such entry."""
        _, raw = self.root_entry(name83)
        if raw is None:
            return None
        data = b"".join(self.data[s * SECTOR:(s + 1) * SECTOR]
                        for c in self.chain(self.first_cluster(name83))
                        for s in sorted(self.cluster_sectors([c])))
        return data[:struct.unpack_from("<I", raw, 28)[0]]

    def fat_sector(self, copy, cluster):
        """The sector of FAT copy (0 or 1) that holds the first byte of a
        cluster's entry."""
        return self.reserved + copy * self.sectors_per_fat + (cluster + cluster // 2) // SECTOR

    def free_root_slot_sector(self):
        for index in range(self.root_entries):
            offset = self.root_start * SECTOR + index * 32
            if self.data[offset] in (0x00, 0xE5):
                return offset // SECTOR
        return None

    def used_root_entries(self):
        count = 0
        for index in range(self.root_entries):
            first = self.data[self.root_start * SECTOR + index * 32]
            if first == 0:
                break
            count += first != 0xE5
        return count

    def fats_equal(self):
        size = self.sectors_per_fat * SECTOR
        start = self.reserved * SECTOR
        return all(self.data[start:start + size] == self.data[start + n * size:start + (n + 1) * size]
                   for n in range(1, self.fats))


def with_fat_entries(data, entries):
    """The image with {cluster: value} set in every FAT copy."""
    image = Fat12Image(data)
    changed = bytearray(data)
    for copy in range(image.fats):
        start = (image.reserved + copy * image.sectors_per_fat) * SECTOR
        for cluster, value in entries.items():
            at = start + cluster + cluster // 2
            pair = struct.unpack_from("<H", changed, at)[0]
            if cluster & 1:
                pair = (pair & 0x000F) | (value << 4)
            else:
                pair = (pair & 0xF000) | value
            struct.pack_into("<H", changed, at, pair)
    return bytes(changed)


def changed_sectors(before, after):
    return {n for n in range(len(before) // SECTOR)
            if before[n * SECTOR:(n + 1) * SECTOR] != after[n * SECTOR:(n + 1) * SECTOR]}


def name83(name):
    base, _, extension = name.upper().partition(".")
    return base.ljust(8).encode() + extension.ljust(3).encode()
