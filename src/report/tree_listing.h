// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The tree listing: every present function under the bridge that leads to
// its bus, drawn after the scan from a table of the functions that it found
// (docs/tree-listing.md).
#pragma once

// The identify listing's header, and an empty table.
void PrintTreeHeader();
// Keeps the function at the scan's position in the table.
void KeepTreeFunction();
// Draws the functions kept: bus 0's at the root, each bridge's secondary
// bus under it, then the buses that no bridge reaches.
void PrintTree();
