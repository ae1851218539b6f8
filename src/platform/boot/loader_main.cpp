// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The loader, from the boot sector's jump: the console, the boot disk, the
// banner, then the prompt for good.
#include "platform/boot/console.h"
#include "platform/boot/dos_calls.h"
#include "platform/boot/fat12_volume.h"
#include "platform/boot/prompt.h"

#ifndef BUSROLL_VERSION
#error "BUSROLL_VERSION: the project's version, given by the build"
#endif

extern "C" [[noreturn]] void LoaderMain(uint8_t bootDrive);

extern "C" void LoaderMain(uint8_t bootDrive) {
    const SerialConsole serial = OpenConsole();
    ConsolePrint("\r\nBusroll " BUSROLL_VERSION " boot edition: BUSROLL and BUSDUMP on this PC, without DOS.\r\n");
    if (serial == SerialConsole::biosMirrored) {
        ConsolePrint("COM1: the screen comes through the BIOS's console redirection.\r\n");
    }
    if (!MountVolume(bootDrive)) {
        ConsolePrint("The boot disk's FAT12 file system cannot be read: no program can run.\r\n");
    }
    ConsolePrint("The programs see DOS 5.00. Type HELP for the commands.\r\n\r\n");
    RunPrompt();
}
