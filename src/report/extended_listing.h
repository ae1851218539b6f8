// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The extended list of the details listing (docs/capability-listing.md,
// "The extended list"): the route to the ECAM window once a run, and for
// each PCI Express function its capabilities at 100h-FFFh, read from its
// 4 KB page.
#pragma once

// After the details listing's header: the route to the window; when it
// fails, the one line that says why.
void OpenExtendedSpace();
// Before a function's lines: at the first function the window reaches, the
// check of its first dword; when it fails, the one line.
void CheckExtendedSpace();
// After a PCI Express function's standard list: its extended list, or the
// line that says why it cannot be read.
void PrintExtendedLines();
