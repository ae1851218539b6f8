// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The status line of one function: class, vendor, interrupt line and pin,
// six Command bits, three Status error bits and the cache line size.
#include "report/status_listing.h"

#include "names/class_names.h"
#include "names/vendor_names.h"
#include "report/device_line.h"
#include "run/run_state.h"
#include "report/interrupt_line.h"
#include "text/text_output.h"

const char* const kPinNames[5] = {"   ", "[A]", "[B]", "[C]", "[D]"};

namespace {

constexpr uint8_t kLastPin = 4;

// Up to three digits of the cache line size and the NUL.
char cacheLineText[4];

const char* EnableText(uint16_t reg, uint16_t bit) {
    return (reg & bit) ? "Yes" : " No";
}

const char* ErrorText(uint16_t reg, uint16_t bit) {
    return (reg & bit) ? " o " : " - ";
}

const char* CacheLineText(uint8_t size) {
    if (size == 0) {
        return " -";
    }
    FormatText(cacheLineText, sizeof cacheLineText, "%2d", size);
    return cacheLineText;
}

// The INT column of a pin of 5 or more.
const char kPinError[] = "err";

}  // namespace

void BuildStatusTexts(const ConfigHeader& header, StatusColumns& columns) {
    const uint16_t command = HeaderWord(header, kCommand);
    const uint16_t status = HeaderWord(header, kStatus);
    // A PCI-to-PCI bridge reports parity on its secondary bus.
    const uint16_t parityStatus = IsPciToPciBridgeLayout(HeaderByte(header, kHeaderType))
                                      ? HeaderWord(header, kSecondaryStatus)
                                      : status;
    columns.busMaster = EnableText(command, kCommandBusMaster);
    columns.parityResponse = EnableText(command, kCommandParityErrorResponse);
    columns.ioSpace = EnableText(command, kCommandIoSpace);
    columns.memorySpace = EnableText(command, kCommandMemorySpace);
    columns.writeInvalidate = EnableText(command, kCommandMemoryWriteAndInvalidate);
    columns.serrEnable = EnableText(command, kCommandSerrEnable);
    columns.parityDetected = ErrorText(parityStatus, kStatusDetectedParityError);
    columns.dataParity = ErrorText(parityStatus, kStatusMasterDataParityError);
    columns.systemError = ErrorText(status, kStatusSignaledSystemError);
    columns.cacheLine = CacheLineText(HeaderByte(header, kCacheLineSize));
}

void PrintStatusLine() {
    const char* className = DeviceClassName(configHeader, biosInfo);
    StatusColumns columns;  // this line's texts only
    columns.irq = InterruptLineText(HeaderByte(configHeader, kInterruptLine));
    const uint8_t pin = HeaderByte(configHeader, kInterruptPin);
    const bool pinShown = pin <= kLastPin;
    columns.pin = pinShown ? kPinNames[pin] : nullptr;
    BuildStatusTexts(configHeader, columns);
    const char* vendorName = VendorName(HeaderWord(configHeader, kVendorId));

    const StatusColumns& c = columns;
    PrintDeviceLine("%s %s %s %s %s %s %s %s %s %s %s %s %s %s\r\n", className, vendorName, c.irq,
                    pinShown ? c.pin : kPinError, c.busMaster, c.parityResponse, c.ioSpace,
                    c.memorySpace, c.writeInvalidate, c.serrEnable, c.parityDetected,
                    c.dataParity, c.systemError, c.cacheLine);
}
