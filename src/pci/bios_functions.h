// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The PCI BIOS functions as the PCI BIOS Specification names them (the
// number goes in AX: B1h in AH, the function in AL), their return codes in
// AH, the PC-98 form of the routing call and the PC-98's machine word. The
// one vocabulary of these numbers: the program, the simulated PC and
// BUSDUMP.COM all name them from here.
#pragma once
#include <stdint.h>

constexpr uint8_t kPciBiosInterrupt = 0x1A;
// On a PC-98 GET_IRQ_ROUTING_OPTIONS is reached through the machine's own
// BIOS interrupt, under its own function number.
constexpr uint8_t kPc98BiosInterrupt = 0x1F;

namespace PciBios {

// AH of every PCI BIOS call.
constexpr uint8_t PCI_FUNCTION_ID = 0xB1;

constexpr uint16_t PCI_BIOS_PRESENT = 0xB101;
constexpr uint16_t FIND_PCI_CLASS_CODE = 0xB103;
constexpr uint16_t READ_CONFIG_BYTE = 0xB108;
constexpr uint16_t READ_CONFIG_WORD = 0xB109;
constexpr uint16_t READ_CONFIG_DWORD = 0xB10A;
constexpr uint16_t GET_IRQ_ROUTING_OPTIONS = 0xB10E;
constexpr uint16_t PC98_GET_IRQ_ROUTING_OPTIONS = 0xCC0E;  // through kPc98BiosInterrupt

// Return codes in AH.
constexpr uint8_t SUCCESSFUL = 0x00;
constexpr uint8_t FUNC_NOT_SUPPORTED = 0x81;
constexpr uint8_t DEVICE_NOT_FOUND = 0x86;
constexpr uint8_t BAD_REGISTER_NUMBER = 0x87;
constexpr uint8_t BUFFER_TOO_SMALL = 0x89;

// EDX of PCI_BIOS_PRESENT: "PCI " in ASCII, low byte first.
constexpr uint32_t PCI_SIGNATURE = 0x20494350;

// DS of the routing call: the BIOS's data segment, and a PC-98's.
constexpr uint16_t kBiosDataSegment = 0xF000;
constexpr uint16_t kPc98BiosDataSegment = 0xD800;

}  // namespace PciBios

// An NEC PC-98 holds this word at F8E8:0000, in its system ROM.
constexpr uint16_t kPc98RomSegment = 0xF8E8;
constexpr uint16_t kPc98MachineWord = 0x2198;
