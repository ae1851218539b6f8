// The status line of one function: class, vendor, interrupt line and pin,
// six Command bits, three Status error bits and the cache line size.
#include "report/status_listing.h"

#include "driver/main_flow.h"
#include "names/class_names.h"
#include "names/vendor_names.h"
#include "report/device_line.h"
#include "report/text_output.h"

StatusColumns statusColumns;

const char* const PinNames[5] = {"   ", "[A]", "[B]", "[C]", "[D]"};

namespace {

// Command register bits
constexpr uint16_t kIoSpace = 0x0001;
constexpr uint16_t kMemorySpace = 0x0002;
constexpr uint16_t kBusMaster = 0x0004;
constexpr uint16_t kMemoryWriteAndInvalidate = 0x0010;
constexpr uint16_t kParityErrorResponse = 0x0040;
constexpr uint16_t kSerrEnable = 0x0100;
// Status (and Secondary Status) register bits
constexpr uint16_t kMasterDataParityError = 0x0100;
constexpr uint16_t kSignaledSystemError = 0x4000;
constexpr uint16_t kDetectedParityError = 0x8000;

constexpr uint8_t kLastPin = 4;

// Up to three digits of the cache line size and the NUL.
char cacheLineText[4];

const char* EnableText(uint16_t reg, uint16_t bit) {
    return (reg & bit) ? "Yes" : " No";
}

const char* ErrorText(uint16_t reg, uint16_t bit) {
    return (reg & bit) ? " o " : " - ";
}

const char* InterruptLineText(uint8_t line) {
    if (line == 0xFF) {
        return "**";
    }
    if (line == 0) {
        return "--";
    }
    return FormatDecimalField(line, 2);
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

void BuildStatusTexts(const ConfigHeader& header) {
    const uint16_t command = HeaderWord(header, kCommand);
    const uint16_t status = HeaderWord(header, kStatus);
    // A PCI-to-PCI bridge reports parity on its secondary bus.
    const uint16_t parityStatus =
        (HeaderByte(header, kHeaderType) & 0x01) ? HeaderWord(header, kSecondaryStatus) : status;
    statusColumns.busMaster = EnableText(command, kBusMaster);
    statusColumns.parityResponse = EnableText(command, kParityErrorResponse);
    statusColumns.ioSpace = EnableText(command, kIoSpace);
    statusColumns.memorySpace = EnableText(command, kMemorySpace);
    statusColumns.writeInvalidate = EnableText(command, kMemoryWriteAndInvalidate);
    statusColumns.serrEnable = EnableText(command, kSerrEnable);
    statusColumns.parityDetected = ErrorText(parityStatus, kDetectedParityError);
    statusColumns.dataParity = ErrorText(parityStatus, kMasterDataParityError);
    statusColumns.systemError = ErrorText(status, kSignaledSystemError);
    statusColumns.cacheLine = CacheLineText(HeaderByte(header, kCacheLineSize));
}

void PrintStatusLine() {
    const char* className = DeviceClassName(configHeader, biosInfo);
    statusColumns.irq = InterruptLineText(HeaderByte(configHeader, kInterruptLine));
    const uint8_t pin = HeaderByte(configHeader, kInterruptPin);
    const bool pinShown = pin <= kLastPin;
    statusColumns.pin = pinShown ? PinNames[pin] : nullptr;
    BuildStatusTexts(configHeader);
    const char* vendorName = VendorName(HeaderWord(configHeader, kVendorId));

    const StatusColumns& c = statusColumns;
    PrintDeviceLine("%s %s %s %s %s %s %s %s %s %s %s %s %s %s\r\n", className, vendorName, c.irq,
                    pinShown ? c.pin : kPinError, c.busMaster, c.parityResponse, c.ioSpace,
                    c.memorySpace, c.writeInvalidate, c.serrEnable, c.parityDetected,
                    c.dataParity, c.systemError, c.cacheLine);
}
