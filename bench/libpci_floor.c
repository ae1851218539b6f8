/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Copyright The Busroll authors */
/* The least that a listing of this machine through libpci costs: find the
 * functions and read the first 64 bytes of each, which lspci -n and busroll
 * both read, and nothing else. */
#include <stddef.h>

#include <pci/pci.h>

int main(void) {
    struct pci_access* access = pci_alloc();
    pci_init(access);
    pci_scan_bus(access);
    for (struct pci_dev* dev = access->devices; dev != NULL; dev = dev->next) {
        unsigned char header[64];
        pci_read_block(dev, 0, header, sizeof header);
    }
    pci_cleanup(access);
    return 0;
}
