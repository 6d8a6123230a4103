#pragma once
// The module's questions and messages on a terminal, while kovpack reads an
// archive with the module's code: messages go to standard error, a password is
// typed without echo, a missing volume is reported.
#include <optional>
#include <string>

#include "ui/ui_host.h"

namespace kovpack {

class TerminalUiHost : public UiHost {
 public:
  TerminalUiHost();  // installs itself
  ~TerminalUiHost() override;

  int RunStartDialog(StartDialogHandlers&) override { return 0; }
  void EndStartDialog(int) override {}
  bool HasStartDialog() override { return false; }
  void ShowStartDialog() override {}
  void SetDialogTitle(const char*) override {}
  void SetControlText(int, const char*) override {}
  void GetControlText(int, char* buffer, size_t capacity) override;
  void EnableControl(int, bool) override {}
  void ShowHtmlText(const char*) override {}
  void AddLogLine(bool isError, const char* text) override;
  void SetProgressPercent(int) override {}
  void PumpOneMessage() override {}
  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override;
  // No answer (end of input, Ctrl+C) counts as a question that could not be put,
  // not as a cancel: kovpack then reports the entry and goes on with the others.
  PasswordDialogResult RunPasswordDialog(PasswordKind kind, const char* name, char* typed, size_t capacity) override;
  char AskOverwrite(const OverwriteQuestion&, char*, size_t) override { return 'N'; }
  bool AskNextVolume(char* volumeName, size_t capacity) override;
  bool BrowseForFolder(char*, size_t) override { return false; }
  bool RunLicenseDialog(const char*, const char*) override { return false; }
};

}  // namespace kovpack
