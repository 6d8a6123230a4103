/* Reads a shell link back for the tests:
 *   link_reader.exe CSIDL NAME
 * opens the link NAME (relative to the special folder CSIDL, a number) and
 * prints "target=", "arguments=", "description=", "folder=" (working folder)
 * and "icon=" lines; exits 1 when the link cannot be loaded.
 * Built by the Wine tests with x86_64-w64-mingw32-gcc. */
#include <windows.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  char path[MAX_PATH], text[MAX_PATH];
  wchar_t wide[MAX_PATH];
  int icon = -1;
  if (argc != 3 || !SHGetSpecialFolderPathA(NULL, path, atoi(argv[1]), FALSE)) return 1;
  lstrcatA(path, "\\");
  lstrcatA(path, argv[2]);
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
  CoInitialize(NULL);
  IShellLinkA* link;
  IPersistFile* file;
  if (FAILED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkA, (void**)&link))) return 1;
  if (FAILED(link->lpVtbl->QueryInterface(link, &IID_IPersistFile, (void**)&file))) return 1;
  if (FAILED(file->lpVtbl->Load(file, wide, STGM_READ))) return 1;
  link->lpVtbl->GetPath(link, text, MAX_PATH, NULL, 0);
  printf("target=%s\n", text);
  text[0] = 0;
  link->lpVtbl->GetArguments(link, text, MAX_PATH);
  printf("arguments=%s\n", text);
  text[0] = 0;
  link->lpVtbl->GetDescription(link, text, MAX_PATH);
  printf("description=%s\n", text);
  text[0] = 0;
  link->lpVtbl->GetWorkingDirectory(link, text, MAX_PATH);
  printf("folder=%s\n", text);
  text[0] = 0;
  link->lpVtbl->GetIconLocation(link, text, MAX_PATH, &icon);
  printf("icon=%s,%d\n", text, icon);
  return 0;
}
