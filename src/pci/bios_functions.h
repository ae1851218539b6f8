// The PCI BIOS functions as the PCI BIOS Specification names them (the
// number goes in AX: B1h in AH, the function in AL), the return codes in AH
// that the program tests, and the PC-98 form of the routing call.
#pragma once
#include <stdint.h>

constexpr uint8_t kPciBiosInterrupt = 0x1A;
// On a PC-98 GET_IRQ_ROUTING_OPTIONS is reached through the machine's own
// BIOS interrupt, under its own function number.
constexpr uint8_t kPc98BiosInterrupt = 0x1F;

enum PciBiosFunction : uint16_t {
    PCI_BIOS_PRESENT = 0xB101,
    FIND_PCI_CLASS_CODE = 0xB103,
    READ_CONFIG_BYTE = 0xB108,
    READ_CONFIG_WORD = 0xB109,
    READ_CONFIG_DWORD = 0xB10A,
    GET_IRQ_ROUTING_OPTIONS = 0xB10E,
    PC98_GET_IRQ_ROUTING_OPTIONS = 0xCC0E,  // through kPc98BiosInterrupt
};

enum PciBiosReturnCode : uint8_t {
    SUCCESSFUL = 0x00,
    BUFFER_TOO_SMALL = 0x89,
};
