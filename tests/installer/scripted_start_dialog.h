#pragma once
// A user interface for installer tests: it records what the installation flow
// shows and plays a scripted user at the start dialog. It is both the installer's
// interface and the lower layers' feedback; Install() puts it in place of both.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "feedback/silent_feedback.h"
#include "installer/silent_installer_ui.h"

class ScriptedStartDialog : public SilentInstallerUi, public SilentFeedback {
 public:
  struct MessageBoxShown {
    std::string text;
    std::string caption;
    MessageBoxKind kind;
  };

  // Becomes the process's user interface; Uninstall puts the silent ones back.
  void Install() {
    SetInstallerUi(this);
    SetFeedback(this);
  }
  static void Uninstall() {
    SetInstallerUi(nullptr);
    SetFeedback(nullptr);
  }

  // Called whenever the dialog waits for the user; it acts on the handlers
  // (presses buttons). Without it, a waiting dialog counts as never answered.
  std::function<void(StartDialogHandlers&)> user;
  // Called on each PumpMessages while the dialog exists.
  std::function<void(StartDialogHandlers&)> onPump;

  bool ended = false;
  int result = -1;
  bool visibleDialog = true;  // whether HasStartDialog reports a window
  int userTurns = 0;
  std::vector<StartDialogPart> pressedButtons;
  std::map<StartDialogPart, std::string> texts;
  std::map<StartDialogPart, bool> enabled;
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
      if (!pressedButtons.empty()) {
        StartDialogPart button = pressedButtons.front();
        pressedButtons.erase(pressedButtons.begin());
        if (button == StartDialogPart::InstallButton) handlers.OnInstall();
        else if (button == StartDialogPart::CancelButton) handlers.OnCancel();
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
  void PressButton(StartDialogPart button) override { pressedButtons.push_back(button); }
  void SetPartText(StartDialogPart part, const char* text) override { texts[part] = text; }
  void GetPartText(StartDialogPart part, char* buffer, size_t capacity) override {
    std::string text = texts[part].substr(0, capacity - 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
  }
  void EnablePart(StartDialogPart part, bool enable) override { enabled[part] = enable; }
  void ShowHtmlText(const char* text) override { html = text; }
  void AddDestinationChoice(const char* folder) override { destinationChoices.push_back(folder); }
  void AddLogLine(bool isError, const char* text) override { logLines.push_back(text); }
  void PumpMessages() override {
    if (onPump && handlers_ != nullptr) onPump(*handlers_);
  }
  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override {
    messageBoxes.push_back({text, caption, kind});
    return messageBoxAnswer;
  }
  bool RunLicenseDialog(const char* title, const char* text) override {
    licensesShown.push_back(std::string(title) + "|" + text);
    return licenseAccepted;
  }

 private:
  StartDialogHandlers* handlers_ = nullptr;
};
