#include "pci/config_header.h"

ConfigHeader configHeader;
BiosInfo biosInfo;
