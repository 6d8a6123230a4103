#include "installer/setup_launch.h"

#include <cstring>

#include "fs/file_system.h"
#include "fs/path_names.h"
#include "installer/install_state.h"
#include "installer/installer_ui.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "support/strings.h"

namespace {

// Longer commands are not run at all.
constexpr size_t kLongestCommand = 1013;

void CopyRange(char* out, size_t capacity, const char* from, const char* to) {
  size_t length = to > from ? size_t(to - from) : 0;
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, from, length);
  out[length] = 0;
}

}  // namespace

bool SplitSetupCommand(char* command, bool slashEndsProgram, SetupCommandParts* parts) {
  size_t length = std::strlen(command);
  if (length > kLongestCommand) return false;
  const char* start = command[0] == '"' ? command + 1 : command;
  char* p = command;
  const char* programEnd = command + length;
  parts->parameters = nullptr;
  for (; *p != 0; p++) {
    if (*p == '"') {
      // A quoted stretch belongs to the program; its closing quote becomes the
      // space that ends it.
      char* close = std::strchr(p + 1, '"');
      if (close == nullptr) break;
      *close = ' ';
      p = close;
    }
    if (*p == ' ') {
      programEnd = p;
      *p = 0;
      parts->parameters = p + 1;
      break;
    }
    if (slashEndsProgram && p[1] == '/') {
      programEnd = p + 1;
      parts->parameters = p + 1;
      break;
    }
  }
  CopyRange(parts->program, sizeof parts->program, start, programEnd);
  CopyRange(parts->written, sizeof parts->written, command, programEnd);
  return true;
}

void RunSetupCommand(char* command, bool isPresetup) {
  using namespace platform;
  InstallState& state = GetInstallState();
  SetupCommandParts parts;
  // A slash starts an option only where it is no folder separator.
  if (!SplitSetupCommand(command, PathSeparator() != '/', &parts)) return;
  const char* parameters = state.setupParameters[0] != 0 ? state.setupParameters : parts.parameters;
  const char* verb = HasExtension(parts.program, "inf") ? "Install" : nullptr;

  if (FileExists(parts.program, nullptr)) {
    FullPathOf(parts.program, parts.program);
  } else if (isPresetup) {
    // A pre-setup program runs only when it exists, perhaps without its ".exe".
    char withExe[kPathCapacity];
    FormatString(withExe, sizeof withExe, "%s.exe", parts.program);
    if (!FileExists(withExe, nullptr)) return;
  }

  ProcessHandle process = kNoProcess;
  bool isDocument = false;
  StartRequest request = {parts.program, parameters, verb, false};
  if (!StartProgram(request, &process, &isDocument)) {
    // Once more as written, and this time the system may say what went wrong.
    request = {parts.written, parameters, verb, true};
    if (!StartProgram(request, &process, &isDocument)) return;
  }

  bool hidden = false;
  if (state.tempMode || isPresetup) {
    hidden = Ui().HideStartDialog();
    WaitUntilIdle(process, 2000);
    WaitForProcess(process);
  }
  CloseProcess(process);
  // A document is opened by another program, which may still be starting.
  if (isDocument) SleepMilliseconds(state.tempMode && !isPresetup ? 7000 : isPresetup ? 200 : 1000);
  if (hidden) Ui().ShowStartDialog();
}
