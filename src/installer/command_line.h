#pragma once
// The switches a parent process can pass: -D<path>, -EL, -P<password>, -S, -S1,
// -S2 and -SP<parameters> (letters in any case, "-" or "/" in front).
#include "installer/install_state.h"

// Reads the whole command line as the system reports it (program path first)
// and stores the switches it finds in `state`. Never fails and never reports:
// what it does not understand it ignores.
void ParseCommandLine(const char* commandLine, InstallState& state);
