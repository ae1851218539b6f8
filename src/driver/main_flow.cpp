// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The program's entry point: start-up, command line, BIOS report, south
// bridge, then the routing report or one listing over every bus.
#include "driver/main_flow.h"

#include "driver/bus_scan.h"
#include "driver/command_line.h"
#include "run/run_state.h"
#include "driver/south_bridge.h"
#include "driver/start_up.h"
#include "names/class_names.h"
#include "pci/pci_bios.h"
#include "pci/routing_table.h"
#include "platform/seam/dos_services.h"
#include "report/identify_listing.h"
#include "report/routing_report.h"
#include "report/tree_listing.h"
#include "text/text_output.h"

namespace {

char biosNotFound[] = "PCI BIOS not found.    Aborted.\r\n";
char mechanismLabel[] = "Configuration mechanism ";
char mechanism1Text[] = "#1 ";
char mechanism2Text[] = "#2";
char baseAddressHeader[] = "Bus Dev Func  Class      Base address\r\n";
char vendorHeader[] =
    "Bus Dev Func Class      Vendor     VenID  DevID  Rev   SubSystemVendor SysID\r\n";
char statusHeader[] =
    "Bus Dev Func Class      Vendor   IRQ INT B/M P/E I/O MEM MWI SER PED DPD SED CL\r\n";

void PrintBiosReport() {
    PrintFormatted("PCI BIOS Version %X.%X,  ", biosInfo.majorVersion, biosInfo.minorVersion);
    PrintFormatted("Last bus number(BIOS)=%d, ", biosInfo.lastBus);
    PrintText(mechanismLabel);
    if (biosInfo.mechanism & kConfigMechanism1) {
        PrintText(mechanism1Text);
    }
    if (biosInfo.mechanism & kConfigMechanism2) {
        PrintText(mechanism2Text);
    }
    PrintText(lineEnd);
}

bool ListsTree() {
    return options.tree && !options.bases && !options.vendor;
}

void PrintColumnHeader() {
    if (options.bases) {
        PrintText(baseAddressHeader);
    } else if (options.vendor) {
        PrintText(vendorHeader);
    } else if (options.tree) {
        PrintTreeHeader();
    } else if (options.identify) {
        PrintIdentifyHeader();
    } else {
        PrintText(statusHeader);
    }
}

}  // namespace

uint16_t BusrollMain() {
    ResetRunState();
    StartUp();
    ParseCommandLine();
    if (DetectPciBios(biosInfo) == 0) {
        PrintText(biosNotFound);
        TerminateWithReturnCode(128);
    }
    PrintBiosReport();
    // Mechanism #2 maps one device's configuration space into the I/O ports
    // C000h to CFFFh, with the device number in port address bits 11..8:
    // four bits, so it reaches 16 devices a bus.
    if (biosInfo.mechanism & kConfigMechanism2) {
        slotsPerBus = 16;
    }
    FindSouthBridge();
    PrintText(lineEnd);
    if (options.routing) {
        return PrintRoutingReport();
    }
    PrintColumnHeader();
    ScanBuses();
    if (ListsTree()) {
        PrintTree();
    }
    EndIdentifyListing();
    return 0;
}
