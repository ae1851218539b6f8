// The program's entry point: start-up, command line, BIOS report, south
// bridge, then the routing report or one listing over every bus.
#include "driver/main_flow.h"

#include "driver/bus_scan.h"
#include "driver/command_line.h"
#include "driver/options.h"
#include "driver/south_bridge.h"
#include "driver/start_up.h"
#include "names/class_names.h"
#include "pci/pci_bios.h"
#include "pci/routing_table.h"
#include "platform/dos_services.h"
#include "report/routing_report.h"
#include "text/text_output.h"

Options options;

namespace {

char kBiosNotFound[] = "PCI BIOS not found.    Aborted.\r\n";
char kMechanismLabel[] = "Configuration mechanism ";
char kMechanism1Text[] = "#1 ";
char kMechanism2Text[] = "#2";
char kBaseAddressHeader[] = "Bus Dev Func  Class      Base address\r\n";
char kVendorHeader[] =
    "Bus Dev Func Class      Vendor     VenID  DevID  Rev   SubSystemVendor SysID\r\n";
char kStatusHeader[] =
    "Bus Dev Func Class      Vendor   IRQ INT B/M P/E I/O MEM MWI SER PED DPD SED CL\r\n";

// Every run starts from the state of a freshly loaded program: the shared
// records that live for the whole run. What belongs to one function's line
// is made afresh by its listing.
void ResetProgramState() {
    options = Options{};
    scanState = ScanState{};
    SouthBridge = kNoFunction;
    slotsPerBus = 32;
    pc98Machine = false;
    configHeader = ConfigHeader{};
    biosInfo = BiosInfo{};
    UsePcAtClassNames();
    ResetRouteBuffer();
}

void PrintBiosReport() {
    PrintFormatted("PCI BIOS Version %X.%X,  ", biosInfo.majorVersion, biosInfo.minorVersion);
    PrintFormatted("Last bus number(BIOS)=%d, ", biosInfo.lastBus);
    PrintText(kMechanismLabel);
    if (biosInfo.mechanism & kConfigMechanism1) {
        PrintText(kMechanism1Text);
    }
    if (biosInfo.mechanism & kConfigMechanism2) {
        PrintText(kMechanism2Text);
    }
    PrintText(LineEnd);
}

void PrintColumnHeader() {
    if (options.bases) {
        PrintText(kBaseAddressHeader);
    } else if (options.vendor) {
        PrintText(kVendorHeader);
    } else {
        PrintText(kStatusHeader);
    }
}

}  // namespace

uint16_t BusrollMain() {
    ResetProgramState();
    StartUp();
    ParseCommandLine();
    if (DetectPciBios(biosInfo) == 0) {
        PrintText(kBiosNotFound);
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
    PrintText(LineEnd);
    if (options.routing) {
        return PrintRoutingReport();
    }
    PrintColumnHeader();
    ScanBuses();
    return 0;
}
