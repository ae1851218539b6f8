// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The identify listing: class, Vendor and Device IDs, and the names that
// BUSROLL.IDS gives them and the function's subsystem (docs/identify-listing.md).
#pragma once
#include <stdint.h>

// The column header with the pci.ids version, after the database has been
// opened, and the line that says why there are no names when it could not be.
void PrintIdentifyHeader();
void PrintIdentifyLine();
// The same lines with the subsystem IDs given, and with no subsystem line
// when `subsystem` is false; PrintIdentifyLine takes them from 2Ch and 2Eh
// of an ordinary function.
void PrintIdentifyLines(uint16_t subvendorId, uint16_t subdeviceId, bool subsystem);
// Prints lineBuffer in lines of at most 79 characters, broken as the
// identify listing's long lines are; each continuation line begins with
// `indent` blanks.
void PrintWrapped(uint16_t indent);
// Closes the database after the scan.
void EndIdentifyListing();
