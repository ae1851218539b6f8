// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Core side of the seam: the process start that each build's start-up code calls;
// each program defines it (Busroll's runs the main flow and exits with its status).
#pragma once

[[noreturn]] void ProgramStart();
