// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// INT 15h AH = 87h, move extended memory block, as the PC/AT BIOS defines
// it: CX words from one 32-bit linear address to another, both given as
// segment descriptors of a global descriptor table at ES:SI. The one
// vocabulary of the call: the program, the simulated PC and BUSDUMP.COM
// all name it from here.
#pragma once
#include <stdint.h>

constexpr uint8_t kSystemServicesInterrupt = 0x15;

namespace ExtendedMemory {

constexpr uint8_t kMoveBlock = 0x87;  // AH

// The caller's table: six descriptors of 8 bytes. The BIOS fills the
// dummy, the table's own and its code and stack descriptors; the caller
// gives the source and the target.
constexpr uint16_t kDescriptorBytes = 8;
constexpr uint16_t kTableBytes = 6 * kDescriptorBytes;
constexpr uint16_t kSourceDescriptor = 2 * kDescriptorBytes;
constexpr uint16_t kTargetDescriptor = 3 * kDescriptorBytes;
// In a descriptor: the limit (word at 0), base bits 23..0 (bytes 2-4), the
// access rights (byte 5), and base bits 31..24 (byte 7, the 386 form).
constexpr uint16_t kLimit = 0;
constexpr uint16_t kBaseLow = 2;
constexpr uint16_t kAccessRights = 5;
constexpr uint16_t kBaseHigh = 7;
// A data segment, present, readable and writable.
constexpr uint8_t kDataSegmentRights = 0x93;
// The most one call moves: 8000h words, 64 KB.
constexpr uint16_t kLargestWordCount = 0x8000;

// Return codes in AH.
constexpr uint8_t kSuccessful = 0x00;
constexpr uint8_t kParityError = 0x01;
constexpr uint8_t kExceptionError = 0x02;
constexpr uint8_t kGateA20Failed = 0x03;
// AH of any INT 15h function that the BIOS does not have.
constexpr uint8_t kFunctionNotSupported = 0x86;

}  // namespace ExtendedMemory
