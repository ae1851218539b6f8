// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The identify listing: class, Vendor and Device IDs, and the names that
// BUSROLL.IDS gives them and the function's subsystem (docs/identify-listing.md).
#pragma once
#include <stdint.h>

// The column header with the pci.ids version, after the database has been
// opened, and the line that says why there are no names when it could not be.
void PrintIdentifyHeader();
// The lines of the current function: its line with the names and, for an
// ordinary function that the database knows the subsystem of, the subsystem
// line (not in the tree listing).
void PrintIdentifyLine();
// The tree listing's line art, empty in the identify listing: the tree prints
// it before a function's line, and the line, kept within 79 columns after
// it, prints it again before each continuation line.
constexpr uint16_t kLineArtSize = 34;
extern char lineArt[kLineArtSize];
// Closes the database after the scan.
void EndIdentifyListing();
