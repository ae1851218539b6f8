// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The identify line of one function: device prefix, class name, VVVV:DDDD,
// then "vendor | device"; an ordinary function with subsystem IDs gets a
// second line, SSSS:SSSS and "subsystem vendor | subsystem". A text that
// would pass column 79 goes on in continuation lines under the names.
#include "report/identify_listing.h"

#include "names/class_names.h"
#include "names/ids_database.h"
#include "pci/pci_bios.h"
#include "platform/seam/dos_services.h"
#include "run/run_state.h"
#include "report/device_line.h"
#include "text/line_break.h"
#include "text/text_output.h"

namespace {

constexpr uint16_t kLastColumn = 79;

char identifyHeader[] = "Bus Dev Func Class      IDs       Vendor | Device";
char notFoundLine[] = "BUSROLL.IDS not found\r\n";
char damagedLine[] = "BUSROLL.IDS is damaged\r\n";
char noMemoryLine[] = "BUSROLL.IDS: not enough memory\r\n";
char subsystemLabel[] = "Subsystem ";
char blanks[kLastColumn + 1];

void PrintBlanks(uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        blanks[i] = ' ';
    }
    blanks[count] = '\0';
    PrintText(blanks);
}

uint16_t TextLength(const char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}


// The name, or the ID with the mark of an ID that the database lacks.
const char* NameOrMarkedId(const char* name, uint16_t id, char* marked) {
    if (name != nullptr) {
        return name;
    }
    FormatText(marked, 6, "?%4.4X", id);
    return marked;
}

void PrintStateLine(IdsState state) {
    if (state == kIdsNotFound) {
        PrintText(notFoundLine);
    } else if (state == kIdsDamaged) {
        PrintText(damagedLine);
    } else if (state == kIdsNoMemory) {
        PrintText(noMemoryLine);
    }
}

// Room behind the longest line for the subsystem's name while the
// subsystem vendor's is looked up, which overwrites the names found.
constexpr uint16_t kHeldName = kLineBufferSize - 256;

// The subsystem line: its IDs, the subsystem vendor's name (the function's
// vendor's when it is the same vendor, else looked up) and the subsystem's.
// False when the lookup finds the file damaged.
bool PrintSubsystemLine(uint16_t indent, uint16_t vendorId, uint16_t subvendorId,
                        uint16_t subdeviceId, const IdsNames& names) {
    char marked[6];
    FormatText(lineBuffer + kHeldName, 256, "%s", NameOrMarkedId(names.subsystem, subdeviceId, marked));
    const char* vendor = names.vendor;
    if (subvendorId != vendorId) {
        vendor = LookUpIds(subvendorId, 0, 0, 0).vendor;
        if (IdsDatabaseState() != kIdsReady) {
            return false;
        }
    }
    const uint16_t prefix = static_cast<uint16_t>(indent - (sizeof subsystemLabel - 1) - 11);
    for (uint16_t i = 0; i < prefix; ++i) {
        lineBuffer[i] = ' ';
    }
    FormatText(lineBuffer + prefix, kHeldName - prefix, "%s %4.4X:%4.4X %s | %s", subsystemLabel,
               subvendorId, subdeviceId, NameOrMarkedId(vendor, subvendorId, marked),
               lineBuffer + kHeldName);
    PrintWrapped(indent);
    return true;
}

}  // namespace

char lineArt[kLineArtSize];

// Prints lineBuffer, whose names begin at `indent`, in lines of at most
// kLastColumn characters after the line art; each continuation line begins
// with the line art and is indented to `indent` after it.
void PrintWrapped(uint16_t indent) {
    const uint16_t art = TextLength(lineArt);
    char* text = lineBuffer;
    uint16_t room = static_cast<uint16_t>(kLastColumn - art);
    for (;;) {
        const uint16_t length = TextLength(text);
        if (length <= room) {
            break;
        }
        const uint16_t end = LineBreak(text, room);
        const char kept = text[end];
        text[end] = '\0';
        PrintText(text);
        text[end] = kept;
        PrintText(lineEnd);
        text += end;
        if (*text == ' ') {
            ++text;
        }
        PrintText(lineArt);
        PrintBlanks(indent);
        room = static_cast<uint16_t>(kLastColumn - art - indent);
    }
    PrintText(text);
    PrintText(lineEnd);
}

void PrintIdentifyHeader() {
    OpenIdsDatabase();
    PrintText(identifyHeader);
    if (IdsDatabaseState() == kIdsReady) {
        PrintFormatted(" (pci.ids %s)", IdsVersion());
    }
    PrintText(lineEnd);
    PrintStateLine(IdsDatabaseState());
}

void PrintIdentifyLine() {
    const uint8_t headerType = HeaderByte(configHeader, kHeaderType);
    PrintIdentifyLines(HeaderWord(configHeader, kSubsystemVendorId),
                       HeaderWord(configHeader, kSubsystemId),
                       (headerType & kHeaderTypeLayoutMask) == kOrdinaryLayout);
}

void PrintIdentifyLines(uint16_t subvendorId, uint16_t subdeviceId, bool subsystem) {
    const char* className = DeviceClassName(configHeader, biosInfo);
    const uint16_t vendorId = HeaderWord(configHeader, kVendorId);
    const uint16_t deviceId = HeaderWord(configHeader, kDeviceId);
    const bool ready = IdsDatabaseState() == kIdsReady;
    const IdsNames names = LookUpIds(vendorId, deviceId, subvendorId, subdeviceId);
    const bool damagedNow = ready && IdsDatabaseState() != kIdsReady;

    uint16_t at = FormatDevicePrefix();
    at = static_cast<uint16_t>(at + FormatText(lineBuffer + at, kLineBufferSize - at, "%s %4.4X:%4.4X",
                                               className, vendorId, deviceId));
    const uint16_t indent = static_cast<uint16_t>(at + 1);
    if (ready && !damagedNow) {
        char markedVendor[6];
        char markedDevice[6];
        FormatText(lineBuffer + at, kLineBufferSize - at, " %s | %s",
                   NameOrMarkedId(names.vendor, vendorId, markedVendor),
                   NameOrMarkedId(names.device, deviceId, markedDevice));
    }
    PrintWrapped(indent);
    // The tree listing draws no subsystem lines.
    if (damagedNow || (ready && subsystem && !options.tree && (subvendorId | subdeviceId) != 0 &&
                       !PrintSubsystemLine(indent, vendorId, subvendorId, subdeviceId, names))) {
        PrintStateLine(kIdsDamaged);
    }
}

void EndIdentifyListing() {
    CloseIdsDatabase();
}
