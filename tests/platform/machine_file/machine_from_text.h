// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// For tests: the machine of a machine-file text, read by the loader as a
// file is. A text that breaks a rule throws std::runtime_error with the
// loader's message, so that the test stops there and says why.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/machine_file/machine_file.h"

inline MachineModel MachineFromText(std::string_view text) {
    MachineModel model;
    std::string error;
    if (!ParseMachineText("machine text", text, model, error)) {
        throw std::runtime_error(error);
    }
    return model;
}
