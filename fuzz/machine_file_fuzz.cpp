// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The machine-file loader: any bytes, read whole and read in pieces of 1
// to 16 bytes (the first byte chooses), with the same result; a rejected
// text gets one short message line.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t pieceBytes = data[0] % 16 + 1;
    static MachineModel model;
    LoadAndCheck(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), pieceBytes,
                 model);
    return 0;
}
