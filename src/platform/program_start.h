// Process start: runs the program and ends the process with its exit status.
#pragma once

[[noreturn]] void ProgramStart();
