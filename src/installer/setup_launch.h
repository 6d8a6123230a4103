#pragma once
// Starting the programs the script names: Setup after a successful
// extraction, Presetup before it.
#include <cstddef>

// A setup command split into the program and its parameters. `program` is
// the program as the command names it (without its opening quote); `written`
// is the command from its first character up to where the program ended (an
// opening quote kept), which the second attempt to start it uses.
struct SetupCommandParts {
  char program[1024];
  char written[1024];
  const char* parameters;  // into the command text; null when there are none
};

// Splits `command` (changed in place: the space that ends the program, and a
// closing quote, become the end of the text). A quoted program ends at its
// closing quote; an unquoted one at its first space, or, where `slashEndsProgram`
// (Windows, where "/" starts an option and is no folder separator), before the
// first slash after its first character. False when the command is too long.
bool SplitSetupCommand(char* command, bool slashEndsProgram, SetupCommandParts* parts);

// Runs `command` (a program and its parameters; -SP replaces the parameters)
// as a setup or a pre-setup command. A pre-setup command, and every command in
// temporary folder mode, is waited for while the start dialog is hidden. May
// change the text.
void RunSetupCommand(char* command, bool isPresetup);
