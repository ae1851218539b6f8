// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The second step of making BUSROLL.IDS: every name and the version made
// plain ASCII, as a DOS screen shows it in any code page. pci.ids is UTF-8;
// a letter with a diacritic becomes its letter, a few other characters an
// ASCII form (docs/ids-file.md lists them). Whatever else is not printable
// ASCII, and '$' (the end of DOS's print string), is refused.
#pragma once
#include <string>
#include <string_view>

#include "build_tools/pci_ids_reader.h"

// The ASCII form of one UTF-8 text; false with `problem` saying which
// character or byte has none.
bool AsciiText(std::string_view utf8, std::string& ascii, std::string& problem);

// Every name of `list` and its version in their ASCII forms, each name 1 to
// 255 bytes and the version 1 to 15; false with `problem` set to
// "PATH:LINE: what is wrong" for the first that cannot be.
bool MakeNamesAscii(PciIdsList& list, const std::string& path, std::string& problem);
