// Core side of the seam: part of the core; each build's start-up code calls it.
// Process start: runs the program and ends the process with its exit status.
#pragma once

[[noreturn]] void ProgramStart();
