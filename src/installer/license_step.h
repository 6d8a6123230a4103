#pragma once
// The license step of the start dialog: the script's license pass fills the
// text and the caption, and the front end's license dialog shows them.

// The caption the License command gives the license dialog.
void SetLicenseCaption(const char* caption);

// Runs the license pass and, when the script has a license text, the license
// dialog; true when the license was accepted (or there is none).
bool RunLicenseStep(const char* comment);
