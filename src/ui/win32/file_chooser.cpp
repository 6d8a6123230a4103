/*
 * Builds the filter list for the system open and save dialogs as consecutive terminated strings:
 * description, pattern, and so on. Then it runs the chosen dialog directly on the caller's name
 * buffer. If the dialog rejects the initial name, it runs once more with an empty name.
 */
#include "ui/win32/file_chooser.h"

#include <cderr.h>
#include <commdlg.h>

#include "feedback/messages.h"
#include "fs/path_names.h"
#include "support/limits_and_versions.h"
#include "support/strings.h"

namespace {

// Appends `text` and its terminator at `*length`, within the capacity.
void AppendPart(char* list, size_t capacity, size_t* length, const char* text) {
  // When there is no room for even one character and its terminator, nothing is added. Because
  // filters starts zeroed, the bytes after the last part stay zero and close the list.
  if (*length + 1 >= capacity) return;
  StrCopyTerminated(list + *length, text, capacity - *length - 1);
  while (list[*length] != 0) ++*length;
  // Steps past the part's terminator, so that copying "*" at length 10 leaves length at 12.
  ++*length;
}

}  // namespace

bool ChooseFile(HWND owner, const char* title, char* name, size_t capacity, bool save, const char* filterName) {
  char filters[2 * kPathCapacity + 64] = {};
  size_t length = 0;
  if (filterName != nullptr && filterName[0] != 0) {
    AppendPart(filters, sizeof filters, &length, filterName);
    // The same text serves as the filter's description and as its pattern.
    AppendPart(filters, sizeof filters, &length, filterName);
  }
  AppendPart(filters, sizeof filters, &length, LoadMessage(MSG_ALL_FILES));
  AppendPart(filters, sizeof filters, &length, "*");
  char folder[kPathCapacity] = {};
  if (NamePart(name) == name) GetCurrentDirectoryA(sizeof folder, folder);

  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filters;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name;
  // The chosen path is written back into name, so it must fit within capacity.
  dialog.nMaxFile = DWORD(capacity);
  dialog.lpstrInitialDir = folder[0] != 0 ? folder : nullptr;
  dialog.lpstrTitle = title;
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  for (int attempt = 0; attempt < 2; attempt++) {
    if (save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog)) return true;
    // A name the dialog cannot start with: once more without it.
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return false;
    // Only an invalid initial name gets the second try. Any other failure, including the user
    // cancelling, has already returned false.
    name[0] = 0;
  }
  return false;
}
