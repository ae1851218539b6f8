// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The machine-file loader: lspci dumps plus the statements bios, dos,
// machine, routing and fail (docs/machine-file.md).
#pragma once
#include <string>
#include <string_view>

#include "platform/sim/machine_model.h"

// `path` as the messages name it: <stdin> for "-", else escaped and cut as
// file text is in messages, so that no control byte of a name reaches the
// terminal and a name of any length gives a short message.
std::string ShownFileName(const std::string& path);

// Reads the file at `path` ("-" for standard input; pipes work) into
// `model`. On failure `error` holds one line: file, line number, fault.
bool LoadMachineFile(const std::string& path, MachineModel& model, std::string& error);

// The same for a text in memory; `fileName` names it in the message. With
// `pieceBytes` the text goes to the loader in pieces of that many bytes, as
// reads of a pipe may cut it (the result is the same).
bool ParseMachineText(std::string_view fileName, std::string_view text, MachineModel& model,
                      std::string& error, size_t pieceBytes = 0);
