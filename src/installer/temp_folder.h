#pragma once
// The temporary folder of a TempMode package: chosen in the temporary folder
// pass, asked about when the script words a question, removed at the end.

// Creates a new temporary folder (KovSFX<n> in the user's temporary folder)
// and puts it into the destination field.
void ChooseTempFolder();
// Asks `question` (already unescaped) with the caption `title`; No cancels the
// installation (the start dialog ends, nothing is removed). True to go on.
bool AskTempModeQuestion(const char* question, const char* title);
// Removes the temporary folder of this run, if it made one.
void RemoveTempFolder();
