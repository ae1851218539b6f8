// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Core side of the seam: the INT 21h functions that the programs call and
// the simulated DOS answers, by their number in AH (or AX with a
// subfunction), and the DOS error codes they return in AX. The one
// vocabulary of these numbers: the DOS services, the simulated PC and
// BUSDUMP.COM all name them from here.
#pragma once
#include <stdint.h>

constexpr uint8_t kDosInterrupt = 0x21;

namespace DosFunction {

constexpr uint8_t kTerminate = 0x00;
constexpr uint8_t kCharacterOutput = 0x02;
constexpr uint8_t kPrintString = 0x09;
constexpr uint8_t kGetDosVersion = 0x30;
constexpr uint8_t kBreakAndVersion = 0x33;  // subfunctions in AL
constexpr uint8_t kOpenFile = 0x3D;
constexpr uint8_t kCloseFile = 0x3E;
constexpr uint8_t kReadFile = 0x3F;
constexpr uint8_t kWriteFile = 0x40;
constexpr uint8_t kSeekFile = 0x42;  // move file pointer
constexpr uint8_t kAllocateMemory = 0x48;
constexpr uint8_t kFreeMemory = 0x49;
constexpr uint8_t kResizeMemory = 0x4A;
constexpr uint8_t kTerminateWithReturnCode = 0x4C;
constexpr uint16_t kGetBreakFlag = 0x3300;
constexpr uint16_t kSetBreakFlag = 0x3301;
constexpr uint16_t kGetBootDrive = 0x3305;
constexpr uint16_t kGetTrueVersion = 0x3306;
constexpr uint16_t kGetDbcsLeadByteTable = 0x6300;

}  // namespace DosFunction

namespace DosError {

constexpr uint8_t kInvalidFunction = 0x01;
constexpr uint8_t kFileNotFound = 0x02;
constexpr uint8_t kTooManyOpenFiles = 0x04;
constexpr uint8_t kAccessDenied = 0x05;
constexpr uint8_t kInvalidHandle = 0x06;
constexpr uint8_t kInsufficientMemory = 0x08;
constexpr uint8_t kInvalidBlock = 0x09;
constexpr uint8_t kInvalidAccess = 0x0C;

}  // namespace DosError
