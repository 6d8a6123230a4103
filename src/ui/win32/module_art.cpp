#include "ui/win32/module_art.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstring>

#include "ui/win32/resource_ids.h"

namespace {

const ModuleArt noArt;
const ModuleArt* currentArt = nullptr;  // none set: noArt

// Newer common controls register their classes through InitCommonControlsEx;
// it is looked up because older systems lack it.
void InitializeCommonControls() {
  InitCommonControls();
  HMODULE comctl = GetModuleHandleW(L"COMCTL32.DLL");
  if (comctl == nullptr) return;
  using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto initEx = reinterpret_cast<InitEx>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
  if (initEx == nullptr) return;
  INITCOMMONCONTROLSEX classes;
  classes.dwSize = 8;
  classes.dwICC = 0x7FF;
  initEx(&classes);
}

// A library of the system folder, by its full path: never one of the same name
// that lies beside the module.
HMODULE LoadSystemLibrary(const char* name) {
  char path[MAX_PATH + 32];
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  path[length] = '\\';
  strcpy(path + length + 1, name);
  return LoadLibraryA(path);
}

}  // namespace

void ModuleArt::Load(HINSTANCE instance) {
  icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ID_ICON_MODULE), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  bitmap = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(ID_BITMAP_MODULE), IMAGE_BITMAP, 0, 0, 0));
  // A library that does not load is not reported: the log then stays a plain
  // edit control.
  richEdit1 = LoadSystemLibrary("riched32.dll");
  richEdit2 = LoadSystemLibrary("riched20.dll");
  InitializeCommonControls();
  if (SHGetMalloc(&shellAllocator) != S_OK) shellAllocator = nullptr;
}

void ModuleArt::Release() {
  if (richEdit1 != nullptr) FreeLibrary(richEdit1);
  if (richEdit2 != nullptr) FreeLibrary(richEdit2);
  if (shellAllocator != nullptr) shellAllocator->Release();
  if (icon != nullptr) DestroyIcon(icon);
  if (bitmap != nullptr) DeleteObject(bitmap);
  *this = ModuleArt();
}

const ModuleArt& CurrentModuleArt() { return currentArt != nullptr ? *currentArt : noArt; }

void SetCurrentModuleArt(const ModuleArt* art) { currentArt = art; }
