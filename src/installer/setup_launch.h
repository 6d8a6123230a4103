#pragma once
// Starting the programs the script names: Setup after a successful
// extraction, Presetup before it.

// Runs `command` (a program and its parameters; -SP replaces the parameters)
// as a setup or a pre-setup command, and waits for it. May change the text.
void RunSetupCommand(char* command, bool isPresetup);
