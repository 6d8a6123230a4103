/*
 * Computes the Path command's destination folder and remembers folders between runs.
 * ResolveScriptPath turns the value into a folder. ApplyPathCommand keeps it in scriptPath, lets
 * LoadSavedPath replace it by a remembered folder, and fills the destination field and its
 * choices. Remembered folders are keyed by SavedPathValueName of scriptPath, so
 * SaveDestinationPath finds the same key that LoadSavedPath read.
 */
#include "installer/destination_path.h"

#include <cstring>

#include "installer/install_state.h"
#include "installer/installer_ui.h"
#include "platform/platform.h"
#include "support/strings.h"

namespace {

// The separator the Linux build writes between folders. There a script may
// also write "/" where a Windows script writes "\": "/opt/app" is absolute and
// "./data" relative, as Linux users expect.
bool IsScriptSeparator(char c) { return c == '\\' || c == platform::PathSeparator(); }

}  // namespace

bool ResolveScriptPath(const char* value, char* out, size_t capacity) {
  // An opening quote is skipped here; a closing quote is removed from the result at the end.
  const char* rest = value[0] == '"' ? value + 1 : value;
  size_t restLength = std::strlen(rest);
  // Both limits make the copies below fit: the value is shorter than kPathCapacity and out holds
  // at least that much.
  if (restLength >= kPathCapacity || capacity < kPathCapacity) return false;

  // ".\data" yields "data", which is relative to the current folder.
  if (rest[0] == '.' && IsScriptSeparator(rest[1])) {
    StrCopyTerminated(out, rest + 2, capacity);  // relative to the current folder
  } else if (IsScriptSeparator(rest[0]) || (rest[0] != 0 && rest[1] == ':')) {
    StrCopyTerminated(out, rest, capacity);  // absolute
  } else {
    char programFiles[kPathCapacity];
    out[0] = 0;
    if (platform::GetProgramFilesFolder(programFiles, sizeof programFiles)) {
      size_t length = std::strlen(programFiles);
      // "C:\Program Files" becomes "C:\Program Files\" before the value is added.
      if (length > 0 && !IsScriptSeparator(programFiles[length - 1]) && length + 1 < sizeof programFiles) {
        programFiles[length++] = platform::PathSeparator();
        programFiles[length] = 0;
      }
      StrCopyTerminated(out, programFiles, capacity);
      // When the joined path would not fit, out keeps only the program-files folder.
      if (length + restLength < kPathCapacity - 1) StrCopyTerminated(out + length, rest, capacity - length);
    } else {
      // Without a program-files folder, the value stays as it is and is therefore relative.
      StrCopyTerminated(out, rest, capacity);
    }
  }
  // A closing quote goes with the opening one.
  const char* lastQuote = std::strrchr(out, '"');
  // A quote is removed only when it is the last character.
  if (lastQuote != nullptr && lastQuote[1] == 0) out[lastQuote - out] = 0;
  return true;
}

void SavedPathValueName(const char* path, char* out, size_t capacity) {
  StrCopyTerminated(out, path, capacity);
  // For example, "C:\Apps" becomes "C%%Apps".
  for (char* p = out; *p != 0; p++)
    if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
}

void LoadSavedPath(char* path) {
  if (!GetInstallState().savePath) return;
  char valueName[kPathCapacity], saved[kPathCapacity];
  SavedPathValueName(path, valueName, sizeof valueName);
  // The path stays unchanged when nothing was remembered for it; path must hold kPathCapacity
  // bytes.
  if (platform::ReadSavedPath(valueName, saved, sizeof saved)) StrCopyTerminated(path, saved, kPathCapacity);
}

void ApplyPathCommand(const char* value) {
  InstallState& state = GetInstallState();
  char folder[kPathCapacity];
  if (!ResolveScriptPath(value, folder, sizeof folder)) return;
  // scriptPath keeps the folder from before LoadSavedPath, because it is the key of the remembered
  // one.
  StrCopyTerminated(state.scriptPath, folder, sizeof state.scriptPath);
  LoadSavedPath(folder);
  Ui().SetPartText(StartDialogPart::Destination, folder);
  Ui().AddDestinationChoice(state.scriptPath);
  if (StrEqual(folder, state.scriptPath) != 0) Ui().AddDestinationChoice(folder);
}

void SaveDestinationPath(const char* destination) {
  InstallState& state = GetInstallState();
  // Without a Path command there is no key, so nothing is remembered.
  if (!state.savePath || state.scriptPath[0] == 0) return;
  char valueName[kPathCapacity];
  SavedPathValueName(state.scriptPath, valueName, sizeof valueName);
  platform::WriteSavedPath(valueName, destination);
}
