// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The details listing (docs/capability-listing.md): the identify lines of
// each function, then its capability list decoded. Its header is the
// identify listing's.
#pragma once

void PrintDetailsLines();
