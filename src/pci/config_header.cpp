// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
#include "pci/config_header.h"

ConfigHeader configHeader;
BiosInfo biosInfo;
