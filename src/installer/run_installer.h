#pragma once
// The process's main routine: start-up, the start dialog (where the whole
// installation happens), clean-up, and the end of the process with the exit code.

[[noreturn]] void RunInstaller();

// The pieces of RunInstaller, in the order it runs them.
// Start-up before the start dialog: the command line, `sfxcmd`, the module's
// own path and `sfxname`, the fatal-exit hook.
void StartUpInstaller();
// Runs the start dialog modally; the installation happens inside.
void RunStartDialog();
// Clean-up after the start dialog has ended; returns the exit code the process
// ends with (255 for a cancelled run that recorded nothing else).
int CleanUpInstaller();

// Called by FatalExit just before it ends the process: keeps the start dialog
// open with its log until the user closes it (when there is something to read).
void OnFatalExit();
