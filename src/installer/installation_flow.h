#pragma once
// The start dialog's controller: what happens at its initialization, on Install,
// on Cancel and on Browse. Both front ends (the Win32 dialog procedure and the
// terminal) drive these handlers; the installation runs inside them.
#include "installer/installer_ui.h"

class InstallationFlow final : public StartDialogHandlers {
 public:
  void OnInitialize() override;
  void OnInstall() override;
  void OnCancel() override;
  void OnBrowse() override;
};

// The default start text: for the messages 150 to 155 in order, a space and the
// message. `capacity` of 2048 holds the built-in texts.
void BuildDefaultStartText(char* out, size_t capacity);
