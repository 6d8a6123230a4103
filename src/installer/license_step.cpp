/*
 * The License pass stores the caption through SetLicenseCaption and fills licenseText; the front
 * end's dialog then shows both.
 */
#include "installer/license_step.h"

#include "installer/install_state.h"
#include "installer/installer_ui.h"
#include "installer/script.h"
#include "support/strings.h"

namespace {
char licenseCaption[kScriptLineCapacity];
}

void SetLicenseCaption(const char* caption) { StrCopyTerminated(licenseCaption, caption, sizeof licenseCaption); }

bool RunLicenseStep(const char* comment) {
  InstallState& state = GetInstallState();
  // Cleared first, so a script without a caption gets an empty one and the dialog keeps its own.
  licenseCaption[0] = 0;
  ProcessScript(comment, ScriptPass::License);
  if (!state.licenseText) return true;
  bool accepted = Ui().RunLicenseDialog(licenseCaption, state.licenseText.get());
  // The text is freed whether or not it was accepted.
  state.licenseText.Free();
  return accepted;
}
