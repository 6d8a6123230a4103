#include "ui/console/console_ui.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "feedback/messages.h"
#include "feedback/silent_feedback.h"
#include "feedback/cancel_state.h"
#include "installer/install_state.h"
#include "installer/installation_flow.h"
#include "installer/overwrite_question.h"
#include "installer/silent_installer_ui.h"
#include "platform/platform.h"
#include "support/strings.h"
#include "ui/console/dialog_texts.h"
#include "ui/overwrite_details.h"
#include "ui/plain_text.h"

// The terminal front end. The start dialog becomes a prompt: the start text is
// printed (the built-in one, which speaks of buttons, gives way to the
// terminal's own guidance), then the user presses Enter to install, types
// another destination folder, or q to cancel; the end of input cancels, so a
// run without a terminal and without -s never waits. After a run with errors
// the prompt's Enter, and the end of input, mean Close. Log lines go to
// standard output (errors to standard error), and progress is a bar on a
// terminal and plain lines otherwise. Ctrl+C is the Cancel button. Messages
// come translated through LoadMessage, the prompts' words are the dialogs'
// texts (ui/console/dialog_texts.h).
// The questions of a run are asked in the same order and with the same outcomes
// as the dialogs: the password without echo; the license page by page with
// accept or decline; an existing file with y/n/a/s/r/c and both files' sizes
// and dates, then the new name for r; the next volume by a typed path. Without
// a terminal on the standard input, and in silent mode 1, nobody is asked: the
// license counts as declined (silent mode 1 never shows it), an existing file
// is handled as the script's Overwrite command says or else kept (and logged),
// and a missing volume is not found.

namespace {

constexpr size_t kTextCapacity = 1024;
constexpr int kBarWidth = 40;
constexpr int kLicensePageLines = 20;

// Whether a question may wait for an answer: only a terminal can give one, and
// silent mode 1 asks nothing.
bool CanAsk() { return platform::StdinIsTerminal() && GetInstallState().silentMode != 1; }

// A name as the system writes it ("notes/first.txt" on Linux).
void ToSystemSeparators(char* name) {
  for (char* p = name; *p; p++)
    if (*p == '\\') *p = platform::PathSeparator();
}

// The first character of a typed answer, lower-cased; 0 at the end of the
// input, 3 (Ctrl+C) for an interrupt.
char ReadAnswerKey(const char* prompt) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  char line[64];
  if (!platform::ReadInputLine(line, sizeof line)) {
    std::fputs("\n", stderr);
    return platform::TakeInterrupt() ? 3 : 0;
  }
  char c = line[0];
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c == 0 ? '\n' : c;
}

// The terminal's replace dialog.
int AskReplaceOnTerminal(const OverwriteQuestion& question) {
  if (!CanAsk()) return kReplaceNotShown;
  char shown[kTextCapacity];
  StrCopyTerminated(shown, question.name, sizeof shown);
  ToSystemSeparators(shown);
  OverwriteDetails details;
  DescribeOverwrite(question, &details);
  std::fprintf(stderr, "%s\n  %s\n%s\n", LoadMessage(MSG_TERMINAL_FILE_EXISTS), shown,
               LoadMessage(MSG_TERMINAL_REPLACE_EXISTING));
  std::fprintf(stderr, "  %s%s%s\n", details.existingSize, details.existingSize[0] ? ", " : "", details.existingDate);
  std::fprintf(stderr, "%s\n", LoadMessage(MSG_TERMINAL_WITH_THIS_ONE));
  std::fprintf(stderr, "  %s%s%s\n", details.archivedSize, details.archivedSize[0] ? ", " : "", details.archivedDate);
  for (;;) {
    switch (ReadAnswerKey(LoadMessage(MSG_TERMINAL_OVERWRITE_CHOICES))) {
      case 'y': return kReplaceYes;
      case 'n': return kReplaceNo;
      case 'a': return kReplaceYesToAll;
      case 's': return kReplaceNoToAll;
      case 'r': return kReplaceRename;
      case 'c':
      case 3: return kReplaceCancel;  // Ctrl+C is the dialog's Cancel
      case 0: return kReplaceNotShown;  // the input ended: nobody is left to ask
      default: break;
    }
  }
}

// The terminal's rename dialog: an empty line or the end of the input is its Cancel.
bool AskRenameOnTerminal(const char* name, char* newName, size_t capacity) {
  char shown[kTextCapacity];
  StrCopyTerminated(shown, name, sizeof shown);
  ToSystemSeparators(shown);
  std::fprintf(stderr, LoadMessage(MSG_TERMINAL_RENAME_TO), shown);
  std::fflush(stderr);
  if (!platform::ReadInputLine(newName, capacity)) {
    platform::TakeInterrupt();
    std::fputs("\n", stderr);
    newName[0] = 0;
  }
  return newName[0] != 0;
}

// Names and texts from the archive reach the terminal escaped (a name could
// otherwise carry control sequences); one line at a time, so one buffer.
const char* Printable(const char* text, bool keepLineBreaks = false) {
  static char escaped[4 * kTextCapacity];
  EscapeForTerminal(text, escaped, sizeof escaped, keepLineBreaks);
  return escaped;
}

class ConsoleUiHost final : public SilentFeedback, public SilentInstallerUi {
 public:
  int RunStartDialog(StartDialogHandlers& handlers) override {
    handlers_ = &handlers;
    platform::WatchInterrupts();
    ended_ = false;
    result_ = 0;
    destinationEnabled_ = true;
    DialogText("STARTDLG", "Zendor self-extracting archive", title_, sizeof title_);
    DialogText("STARTDLG", "Install", installText_, sizeof installText_);
    handlers.OnInitialize();
    while (!ended_) {
      StartDialogPart command = buttonPressed_ ? pressedButton_ : AskForCommand();
      buttonPressed_ = false;
      if (command == StartDialogPart::InstallButton) handlers.OnInstall();
      else if (command == StartDialogPart::CancelButton) handlers.OnCancel();
    }
    FinishProgressBar();
    handlers_ = nullptr;
    return result_;
  }
  void EndStartDialog(int result) override {
    result_ = result;
    ended_ = true;
    // The installation ran to its end: the bar shows it.
    if (percent_ >= 0 && GetCancelState() == CancelState::None) SetProgressPercent(100);
  }
  // HasStartDialog stays false: there is no window to keep open after a fatal
  // error, the log is already on the terminal.
  void PressButton(StartDialogPart button) override {
    pressedButton_ = button;
    buttonPressed_ = true;
  }

  void SetPartText(StartDialogPart part, const char* text) override {
    if (part == StartDialogPart::Title) StrCopyTerminated(title_, text, sizeof title_);
    else if (part == StartDialogPart::Destination) StrCopyTerminated(destination_, text, sizeof destination_);
    else if (part == StartDialogPart::InstallButton) StrCopyTerminated(installText_, text, sizeof installText_);
  }
  void GetPartText(StartDialogPart part, char* buffer, size_t capacity) override {
    StrCopyTerminated(buffer, part == StartDialogPart::Destination ? destination_ : "", capacity);
  }
  void EnablePart(StartDialogPart part, bool enable) override {
    if (part == StartDialogPart::Destination) destinationEnabled_ = enable;
  }
  // The start text waits for the prompt: a later text (the script's) replaces
  // an earlier one (the default) as it does in the dialog.
  // The built-in start text speaks of the dialog's buttons and folder tree:
  // the terminal gives its own guidance instead.
  void ShowHtmlText(const char* html) override {
    char builtIn[2048];
    BuildDefaultStartText(builtIn, sizeof builtIn);
    if (std::strcmp(html, builtIn) == 0) StrCopyTerminated(startText_, LoadMessage(MSG_TERMINAL_START_GUIDANCE), sizeof startText_);
    else HtmlToPlainText(html, startText_, sizeof startText_, "\n");
    startTextPending_ = true;
  }
  void AddDestinationChoice(const char* folder) override {
    if (StrEqual(folder, destination_) != 0) StrCopyTerminated(otherChoice_, folder, sizeof otherChoice_);
  }

  void AddLogLine(bool isError, const char* text) override {
    ClearProgressBar();
    if (isError) {
      bool color = platform::StderrIsTerminal();
      std::fprintf(stderr, color ? "\033[1;31m%s\033[0m\n" : "%s\n", Printable(text));
      std::fflush(stderr);
    } else {
      std::printf("%s\n", Printable(text));
    }
    DrawProgressBar();
  }
  void SetProgressPercent(int percent) override {
    if (percent == percent_) return;
    percent_ = percent;
    if (platform::StdoutIsTerminal()) {
      barShown_ = true;
      DrawProgressBar();
    } else if (percent / 10 != lastPrintedTenth_) {
      lastPrintedTenth_ = percent / 10;
      char label[kTextCapacity];
      std::printf("%s: %d%%\n", DialogText("STARTDLG", "Installation progress", label, sizeof label), percent);
    }
  }
  // Ctrl+C is the terminal's Cancel button: during an installation it asks the
  // work to stop at its next check, as Cancel in the dialog does.
  void PumpMessages() override {
    if (handlers_ != nullptr && platform::TakeInterrupt()) handlers_->OnCancel();
  }

  MessageBoxResult ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind) override {
    ClearProgressBar();
    std::fprintf(stderr, "%s: ", Printable(caption));
    std::fprintf(stderr, "%s\n", Printable(text, true));
    MessageBoxResult result = kind == MessageBoxKind::ExclamationOk   ? MessageBoxResult::Ok
                              : kind == MessageBoxKind::QuestionYesNo ? MessageBoxResult::No
                                                                      : MessageBoxResult::Cancel;
    if (kind != MessageBoxKind::ExclamationOk && platform::StdinIsTerminal()) {
      // Yes and No as the replace question says them; Retry and Cancel as the
      // next-volume question does ("OK" tries again).
      bool yes = kind == MessageBoxKind::QuestionYesNo ? AskYesNo("REPLACEFILEDLG", "&Yes", "&No")
                                                       : AskYesNo("ASKNEXTVOL", "OK", "Cancel");
      if (yes) result = kind == MessageBoxKind::QuestionYesNo ? MessageBoxResult::Yes : MessageBoxResult::Retry;
    }
    DrawProgressBar();
    return result;
  }
  // The terminal form of the password dialog: the name, then a line typed
  // without echo. The end of the input or Ctrl+C is the dialog's Cancel.
  PasswordDialogResult RunPasswordDialog(PasswordKind kind, const char* name, char* typed, size_t capacity) override {
    ClearProgressBar();
    char label[kTextCapacity], prompt[2 * kTextCapacity];
    DialogText("GETPASSWORD1", "&Enter password for the encrypted file:", label, sizeof label);
    FormatString(prompt, sizeof(prompt), "%s\n%s\n", label, Printable(name));
    bool given = platform::ReadSecretLine(prompt, typed, capacity);
    DrawProgressBar();
    return given ? PasswordDialogResult::Ok : PasswordDialogResult::Cancelled;
  }
  char AskOverwrite(const OverwriteQuestion& question, char* newName, size_t capacity) override {
    ClearProgressBar();
    char answer = AnswerOverwrite(question, newName, capacity, AskReplaceOnTerminal, AskRenameOnTerminal);
    DrawProgressBar();
    return answer;
  }
  // The next-volume dialog: a typed path replaces the name, Enter tries the
  // shown name again, q, Ctrl+C or the end of the input cancel.
  bool AskNextVolume(char* volumeName, size_t capacity) override {
    if (!CanAsk()) return false;
    ClearProgressBar();
    std::fprintf(stderr, "%s\n  %s\n%s", LoadMessage(MSG_TERMINAL_NEED_VOLUME), volumeName,
                 LoadMessage(MSG_TERMINAL_VOLUME_CHOICES));
    std::fflush(stderr);
    char line[kTextCapacity];
    bool answered = platform::ReadInputLine(line, sizeof line);
    if (!answered) {
      platform::TakeInterrupt();
      std::fputs("\n", stderr);
    }
    answered = answered && !((line[0] == 'q' || line[0] == 'Q') && line[1] == 0);
    if (answered && line[0] != 0) StrCopyTerminated(volumeName, line, capacity);
    DrawProgressBar();
    return answered;
  }
  // The license dialog: the text as plain text, a page at a time, then accept
  // or decline. Ctrl+C, the end of the input and any other answer decline.
  bool RunLicenseDialog(const char* title, const char* text) override {
    if (!CanAsk()) return false;
    HeapBuffer<char> plain;
    size_t capacity = std::strlen(text) + 1;
    plain.Allocate(capacity);
    HtmlToPlainText(text, plain.get(), capacity, "\n");
    std::printf("%s\n\n", title[0] != 0 ? title : "License");
    const char* line = plain.get();
    for (int shown = 1; *line != 0; shown++) {
      const char* end = std::strchr(line, '\n');
      size_t length = end != nullptr ? size_t(end - line) : std::strlen(line);
      std::printf("%.*s\n", int(length), line);
      line += length + (end != nullptr ? 1 : 0);
      if (shown % kLicensePageLines == 0 && *line != 0) {
        std::fflush(stdout);
        char key = ReadAnswerKey(LoadMessage(MSG_TERMINAL_LICENSE_MORE));
        if (key == 'a') return true;
        if (key != '\n') return false;
      }
    }
    std::fflush(stdout);
    return ReadAnswerKey(LoadMessage(MSG_TERMINAL_LICENSE_ANSWER)) == 'a';
  }

 private:
  // "[y] Yes  [N] No: " in the words of the dialog `dialogName`.
  static bool AskYesNo(const char* dialogName, const char* yesText, const char* noText) {
    char yes[kTextCapacity], no[kTextCapacity];
    std::fprintf(stderr, "[y] %s  [N] %s: ", DialogText(dialogName, yesText, yes, sizeof yes),
                 DialogText(dialogName, noText, no, sizeof no));
    std::fflush(stderr);
    char answer[16];
    bool answered = platform::ReadInputLine(answer, sizeof answer);
    platform::TakeInterrupt();  // Ctrl+C here is the answer "no"
    return answered && (answer[0] == 'y' || answer[0] == 'Y');
  }

  // What the dialog's user does next: a button, or the destination after
  // changing it.
  StartDialogPart AskForCommand() {
    ShowTitle();
    if (startTextPending_) {
      static char escaped[sizeof startText_];
      EscapeForTerminal(startText_, escaped, sizeof escaped, true);
      std::printf("%s\n", escaped);
      startTextPending_ = false;
    }
    // The field's label, the folder, and the list's other choice below it.
    char label[kTextCapacity], cancel[kTextCapacity];
    DialogText("STARTDLG", "&Destination folder", label, sizeof label);
    std::printf("%s: %s\n", label, Printable(destination_));
    if (otherChoice_[0] != 0 && StrEqual(otherChoice_, destination_) != 0)
      std::printf("%*s%s\n", TerminalWidth(label) + 2, "", Printable(otherChoice_));
    // Enter is Install, q is Cancel; "[...]" stands for a folder typed instead.
    DialogText("STARTDLG", "Cancel", cancel, sizeof cancel);
    if (destinationEnabled_)
      std::printf("[Enter] %s  [q] %s  [...] %s: ", Printable(installText_), cancel, label);
    else
      std::printf("[Enter] %s  [q] %s: ", Printable(installText_), cancel);
    std::fflush(stdout);
    char line[kTextCapacity];
    if (!platform::ReadInputLine(line, sizeof line)) {  // end of input, or Ctrl+C
      bool interrupted = platform::TakeInterrupt();
      std::printf("\n");
      // After a run with errors the button reads "Close": the end of the input
      // closes, so the run ends with its own exit code.
      if (GetInstallState().finishedWithErrors && !interrupted) return StartDialogPart::InstallButton;
      return StartDialogPart::CancelButton;
    }
    if (line[0] == 0) return StartDialogPart::InstallButton;
    if ((line[0] == 'q' || line[0] == 'Q') && line[1] == 0) return StartDialogPart::CancelButton;
    if (destinationEnabled_) StrCopyTerminated(destination_, line, sizeof destination_);
    return StartDialogPart::Destination;
  }

  // Of UTF-8 text: the columns it takes (one for each character).
  static int TerminalWidth(const char* text) {
    int width = 0;
    for (const char* p = text; *p != 0; p++)
      if ((uint8_t(*p) & 0xC0) != 0x80) width++;
    return width;
  }

  void ShowTitle() {
    if (titleShown_) return;
    titleShown_ = true;
    std::printf("%s\n\n", Printable(title_));
  }

  void DrawProgressBar() {
    if (!barShown_) return;
    char bar[kBarWidth + 1];
    int filled = percent_ * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; i++) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = 0;
    std::printf("\r[%s] %3d%%", bar, percent_);
    std::fflush(stdout);
  }
  void ClearProgressBar() {
    if (!barShown_) return;
    std::printf("\r\033[K");
    std::fflush(stdout);
  }
  void FinishProgressBar() {
    if (barShown_) std::printf("\n");
    barShown_ = false;
    std::fflush(stdout);
  }

  StartDialogHandlers* handlers_ = nullptr;
  bool ended_ = false;
  int result_ = 0;
  bool buttonPressed_ = false;
  StartDialogPart pressedButton_ = StartDialogPart::InstallButton;
  char title_[kTextCapacity] = {};
  bool titleShown_ = false;
  char destination_[kTextCapacity] = {};
  char otherChoice_[kTextCapacity] = {};  // the script's folder when a remembered one replaced it
  char startText_[65536] = {};
  bool startTextPending_ = false;
  char installText_[64] = {};
  bool destinationEnabled_ = true;
  int percent_ = -1;
  int lastPrintedTenth_ = -1;
  bool barShown_ = false;
};

ConsoleUiHost consoleHost;

}  // namespace

void InstallConsoleUi() {
  SetFeedback(&consoleHost);
  SetInstallerUi(&consoleHost);
}
