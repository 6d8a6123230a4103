#pragma once
// A user interface for installer tests: it records what the installation flow
// shows and plays a scripted user at the start dialog.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/ui_host.h"

class ScriptedStartDialog : public UiHost {
 public:
  struct MessageBoxShown {
    std::string text;
    std::string caption;
    MessageBoxKind kind;
  };

  // Called whenever the dialog waits for the user; it acts on the handlers
  // (presses buttons). Without it, a waiting dialog counts as never answered.
  std::function<void(StartDialogHandlers&)> user;
  // Called on each PumpOneMessage while the dialog exists.
  std::function<void(StartDialogHandlers&)> onPump;

  bool ended = false;
  int result = -1;
  bool visibleDialog = true;  // whether HasStartDialog reports a window
  int userTurns = 0;
  std::vector<int> postedCommands;
  std::map<int, std::string> texts;
  std::map<int, bool> enabled;
  std::string html;
  std::vector<std::string> logLines;
  std::vector<MessageBoxShown> messageBoxes;
  MessageBoxResult messageBoxAnswer = MessageBoxResult::Ok;  // what every message box answers
  std::vector<std::string> destinationChoices;
  bool licenseAccepted = false;  // the answer of the license dialog
  std::vector<std::string> licensesShown;  // "title|text"

  int RunStartDialog(StartDialogHandlers& handlers) override {
    handlers_ = &handlers;
    ended = false;
    handlers.OnInitialize();
    while (!ended) {
      if (!postedCommands.empty()) {
        int command = postedCommands.front();
        postedCommands.erase(postedCommands.begin());
        if (command == 1) handlers.OnInstall();
        else if (command == 2) handlers.OnCancel();
        continue;
      }
      if (!user || userTurns >= 10) break;
      userTurns++;
      user(handlers);
    }
    handlers_ = nullptr;
    return result;
  }
  void EndStartDialog(int r) override {
    ended = true;
    result = r;
  }
  bool HasStartDialog() override { return visibleDialog && handlers_ != nullptr; }
  void ShowStartDialog() override {}
  void PostCommand(int controlId) override { postedCommands.push_back(controlId); }
  void SetDialogTitle(const char* text) override { texts[0] = text; }
  void SetControlText(int controlId, const char* text) override { texts[controlId] = text; }
  void GetControlText(int controlId, char* buffer, size_t capacity) override {
    std::string text = texts[controlId].substr(0, capacity - 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
  }
  void EnableControl(int controlId, bool enable) override { enabled[controlId] = enable; }
  void ShowHtmlText(const char* text) override { html = text; }
  void AddDestinationChoice(const char* folder) override { destinationChoices.push_back(folder); }
  void AddLogLine(bool isError, const char* text) override { logLines.push_back(text); }
  void SetProgressPercent(int percent) override {}
  void PumpOneMessage() override {
    if (onPump && handlers_ != nullptr) onPump(*handlers_);
  }
  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override {
    messageBoxes.push_back({text, caption, kind});
    return messageBoxAnswer;
  }
  PasswordDialogResult RunPasswordDialog(PasswordKind, const char*, char*, size_t) override {
    return PasswordDialogResult::NotShown;
  }
  char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) override { return 'N'; }
  bool AskNextVolume(char* volumeName, size_t capacity) override { return false; }
  bool BrowseForFolder(char* path, size_t capacity) override { return false; }
  bool RunLicenseDialog(const char* title, const char* text) override {
    licensesShown.push_back(std::string(title) + "|" + text);
    return licenseAccepted;
  }

 private:
  StartDialogHandlers* handlers_ = nullptr;
};
