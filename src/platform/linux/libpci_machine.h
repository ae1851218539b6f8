// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine's PCI functions through libpci, into a machine model:
// domain 0000 only, each function's configuration space read once, the
// first 64 bytes at once and the rest when the program first asks for it:
// the bytes up to FFh through the PCI BIOS, those at 100h-FFFh through the
// ECAM window.
// Mechanism #1 writes reach the hardware through libpci and are read back.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/machine_model.h"

struct pci_access;
struct pci_dev;

// Which libpci access method reads the machine: its automatic choice
// (sysfs on Linux) unless a method is named, with libpci parameters such as
// "dump.name" for the dump method.
struct LibpciSource {
    std::string method;
    std::vector<std::pair<std::string, std::string>> parameters;
};

struct LibpciRules {
    // Root: configuration writes are made. Not root: nothing is written.
    bool root = false;
    // One line on standard error (not root) the first time that bytes
    // above 3Fh cannot be had, and for each function whose bytes at
    // 100h-FFFh the ECAM window is asked for and cannot be had.
    bool noteRefusals = true;
};

// The configuration writes of a run: each action writes the dword at 04h
// of every function once.
struct ConfigWriteTally {
    unsigned tried = 0;    // writes asked for
    unsigned failed = 0;   // of them, those that did not reach the function
    bool refused = false;  // not root: none was made
    int firstError = 0;    // errno of the first failed write (0: none known)
};

class LibpciMachine {
public:
    LibpciMachine() = default;
    ~LibpciMachine();
    LibpciMachine(const LibpciMachine&) = delete;
    LibpciMachine& operator=(const LibpciMachine&) = delete;

    // Fills `model` with the functions of domain 0000 and counts the others;
    // the model's hooks then lead back here, so this object must outlive
    // every use of the model. When libpci finds no access method the model
    // stays without functions and `error` says why.
    bool Load(const LibpciSource& source, const LibpciRules& rules, MachineModel& model,
              std::string& error);

    const ConfigWriteTally& Writes() const { return writes_; }

private:
    void FillRest(BusDevFn address, ConfigSpace& space);
    void FillExtended(MachineModel& model, BusDevFn address, ConfigSpace& space);
    std::optional<uint32_t> WriteThrough(BusDevFn address, unsigned offset, uint32_t value);

    pci_dev* Device(BusDevFn address) const;
    bool ListSysfsFunctions(MachineModel& model, std::string& error);
    void ListScannedFunctions(MachineModel& model);
    bool RefuseRepeats(std::string& error);
    void ForgetDevices();

    pci_access* access_ = nullptr;
    std::vector<std::pair<BusDevFn, pci_dev*>> devices_;  // domain 0000, by address
    bool devicesOwned_ = false;  // made here (sysfs), not by libpci's scan
    LibpciRules rules_;
    bool restRefusalNoted_ = false;
    ConfigWriteTally writes_;
};
