// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A fixture for the listing lines: the current header image, the scan
// position and the BIOS report set directly, and a simulated PC that only
// has to print.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "driver/bus_scan.h"
#include "names/class_names.h"
#include "pci/config_header.h"
#include "platform/machine_file/machine_from_text.h"
#include "platform/sim/simulated_pc.h"
#include "run/run_state.h"

class ListingTest : public testing::Test {
protected:
    ListingTest() : pc_(MachineFromText("bios\n")) {}

    void SetUp() override {
        ResetRunState();
        biosInfo = BiosInfo{0x02, 0x10, 1, 0};
    }

    static void SetByte(uint8_t offset, uint8_t value) {
        uint32_t& dword = configHeader.dword[offset >> 2];
        const unsigned shift = (offset & 3) * 8;
        dword = (dword & ~(0xFFu << shift)) | static_cast<uint32_t>(value) << shift;
    }
    static void SetWord(uint8_t offset, uint16_t value) {
        SetByte(offset, static_cast<uint8_t>(value));
        SetByte(static_cast<uint8_t>(offset + 1), static_cast<uint8_t>(value >> 8));
    }
    static void SetDword(uint8_t offset, uint32_t value) { configHeader.dword[offset >> 2] = value; }

    static void At(uint16_t bus, uint16_t device, uint16_t function, uint16_t multiFunction) {
        scanState.bus = bus;
        scanState.device = device;
        scanState.function = function;
        scanState.functionCount = multiFunction ? 8 : 1;
        scanState.multiFunction = multiFunction;
    }

    // What one listing operation prints for the current function.
    std::string Printed(void (*print)()) {
        pc_.ClearOutput();
        print();
        return pc_.Output();
    }

    SimulatedPc pc_;
};
