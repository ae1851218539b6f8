// The IRQ routing report: the south bridge's PIRQ registers and the BIOS table.
#pragma once
#include <stdint.h>

uint16_t PrintRoutingReport();
