// Fixed-width (10-character) names of PCI class codes.
#pragma once
#include <stdint.h>
#include "pci/config_header.h"

const char* ClassName(uint16_t classWord);
const char* DeviceClassName(const ConfigHeader& header, const BiosInfo& info);
void UsePc98ClassNames();
// Back to the PC/AT names of program start.
void UsePcAtClassNames();
