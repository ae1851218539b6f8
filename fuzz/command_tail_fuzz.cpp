// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The command tail: any bytes at 81h (up to the end of the prefix; a CR
// ends the tail), through the whole program on the example 440FX PC.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunAndCheck(ExamplePc(), ExampleMachine(), std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
