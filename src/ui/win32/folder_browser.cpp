/*
 * Shows the shell folder browser and copies the chosen folder's file-system path into the caller's
 * buffer. COM is initialized around the call.
 */
#include "ui/win32/folder_browser.h"

#include <shlobj.h>

#include "support/strings.h"
#include "ui/win32/module_art.h"

bool BrowseForFolderPath(HWND owner, const char* title, char* path, size_t capacity) {
  // The new dialog style needs COM on this thread.
  HRESULT com = CoInitialize(nullptr);
  char displayName[MAX_PATH];
  BROWSEINFOA info = {};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE items = SHBrowseForFolderA(&info);
  bool chosen = false;
  if (items != nullptr) {
    char folder[MAX_PATH];
    if (SHGetPathFromIDListA(items, folder)) {
      StrCopyTerminated(path, folder, capacity);
      chosen = true;
    }
    IMalloc* allocator = CurrentModuleArt().shellAllocator;
    // Frees the item list with the module's shell allocator when it has one, otherwise with the
    // COM task allocator.
    if (allocator != nullptr) allocator->Free(items);
    else CoTaskMemFree(items);
  }
  // S_FALSE from CoInitialize also counts as success and needs this matching call.
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}
