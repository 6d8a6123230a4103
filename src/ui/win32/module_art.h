#pragma once
// What the dialogs need from the module and the system while the start dialog
// runs: icon 100 and bitmap 101 (either may be missing), the rich-edit
// libraries, the common controls and the shell's allocator.
#include <windows.h>
#include <objidl.h>

struct ModuleArt {
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;
  HMODULE richEdit1 = nullptr;
  HMODULE richEdit2 = nullptr;
  IMalloc* shellAllocator = nullptr;

  void Load(HINSTANCE instance);
  // Unloads the libraries and releases the allocator, the icon and the bitmap.
  void Release();
};

// The art of the running start dialog, for the other dialogs of the module.
const ModuleArt& CurrentModuleArt();
void SetCurrentModuleArt(const ModuleArt* art);
