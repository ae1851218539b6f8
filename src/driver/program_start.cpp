// The process start of Busroll: the main flow run, its exit status handed to DOS.
#include "platform/program_start.h"

#include "driver/main_flow.h"
#include "platform/dos_services.h"

void ProgramStart() {
    TerminateWithReturnCode(static_cast<uint8_t>(BusrollMain()));
}
