#pragma once
// The silent host of the installer's interface: there is no start dialog (it
// returns 0 at once), no folder browser and no license. The process has it until
// a front end installs its own; every host derives from it and overrides only
// what it uses. Kept out of installer_ui.h for the reason given in
// feedback/silent_feedback.h.
#include "installer/installer_ui.h"

class SilentInstallerUi : public InstallerUi {
 public:
  int RunStartDialog(StartDialogHandlers& handlers) override { return 0; }
  void EndStartDialog(int result) override {}
  bool HasStartDialog() override { return false; }
  void ShowStartDialog() override {}
  bool HideStartDialog() override { return false; }
  void SetPartText(StartDialogPart part, const char* text) override {}
  void GetPartText(StartDialogPart part, char* buffer, size_t capacity) override {
    if (capacity > 0) buffer[0] = 0;
  }
  void EnablePart(StartDialogPart part, bool enable) override {}
  void ShowHtmlText(const char* html) override {}
  void ReleaseTextViews() override {}
  void AddDestinationChoice(const char* folder) override {}
  void WaitForMessage() override {}
  void PressButton(StartDialogPart button) override {}
  bool BrowseForFolder(char* path, size_t capacity) override { return false; }
  bool RunLicenseDialog(const char* title, const char* text) override { return false; }
};
