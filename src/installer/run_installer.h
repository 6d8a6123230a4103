#pragma once
// The process's main routine: start-up, the start dialog (where the whole
// installation happens), clean-up, and the end of the process with the exit code.

[[noreturn]] void RunInstaller();
