// The shell's services in the Windows module: ShellExecuteEx for programs,
// documents and the elevated copy, a pagefile section for the password handed
// to that copy, shell links, special folders and the temporary folder.
#include <windows.h>

#include <cstring>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/platform.h"
#include "platform/shell.h"
#include "support/strings.h"
#include "platform/win32/wide_name_win32.h"

namespace platform {

namespace {

bool StartShell(SHELLEXECUTEINFOA& info, ProcessHandle* process) {
  info.cbSize = sizeof info;
  info.fMask |= SEE_MASK_NOCLOSEPROCESS;
  info.nShow = SW_SHOWNORMAL;
  *process = kNoProcess;
  if (!ShellExecuteExA(&info)) return false;
  *process = reinterpret_cast<ProcessHandle>(info.hProcess);
  return true;
}

bool IsExe(const char* name) {
  int length = int(strlen(name));
  return length >= 4 && lstrcmpiA(name + length - 4, ".exe") == 0;
}

}  // namespace

bool StartProgram(const StartRequest& request, ProcessHandle* process, bool* isDocument) {
  SHELLEXECUTEINFOA info = {};
  info.fMask = SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT | (request.showErrors ? 0 : SEE_MASK_FLAG_NO_UI);
  info.lpVerb = request.verb;
  info.lpFile = request.program;
  info.lpParameters = request.parameters;
  *isDocument = !IsExe(request.program);
  return StartShell(info, process);
}

void WaitUntilIdle(ProcessHandle process, uint32_t milliseconds) {
  if (process != kNoProcess) WaitForInputIdle(reinterpret_cast<HANDLE>(process), milliseconds);
}

// The messages that arrive meanwhile are taken and dropped, so the (hidden)
// start dialog does not react while the program runs.
void WaitForProcess(ProcessHandle process) {
  if (process == kNoProcess) return;
  while (WaitForSingleObject(reinterpret_cast<HANDLE>(process), 10) == WAIT_TIMEOUT) {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
  }
}

int ProcessExitCode(ProcessHandle process) {
  DWORD code;
  if (process == kNoProcess || !GetExitCodeProcess(reinterpret_cast<HANDLE>(process), &code)) return -1;
  return int(code);
}

void CloseProcess(ProcessHandle process) {
  if (process != kNoProcess) CloseHandle(reinterpret_cast<HANDLE>(process));
}

bool StartElevatedCopy(const char* parameters, ProcessHandle* process) {
  char self[MAX_PATH];
  if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return false;
  SHELLEXECUTEINFOA info = {};
  info.hwnd = GetActiveWindow();  // the start dialog owns the system's question
  info.lpVerb = "runas";
  info.lpFile = self;
  info.lpParameters = parameters;
  info.lpDirectory = ".";
  return StartShell(info, process);
}

// The secret waits in an unnamed pagefile section of this process; the ticket
// names this process and the section's handle in it. The copy duplicates the
// handle into itself and closes it here, so the section is gone with the copy's
// view; a process without the right to take handles from this one (another
// user's) cannot reach it.
bool OfferSecret(const char* secret, char* ticket, size_t capacity) {
  if (capacity < 18) return false;  // two 8-digit hexadecimal numbers and a dot
  HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  if (section == nullptr) return false;
  char* view = static_cast<char*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0));
  if (view == nullptr) {
    CloseHandle(section);
    return false;
  }
  StrCopyTerminated(view, secret, 4096);
  UnmapViewOfFile(view);
  FormatString(ticket, capacity, "%lx.%lx", GetCurrentProcessId(), DWORD(reinterpret_cast<UINT_PTR>(section)));
  return true;
}

bool TakeOfferedSecret(const char* ticket, char* secret, size_t capacity) {
  // Two hexadecimal numbers: the offering process and its handle.
  DWORD numbers[2] = {0, 0};
  int which = 0;
  for (const char* p = ticket; *p != 0 && which < 2; p++) {
    char c = *p;
    if (c == '.') which++;
    else numbers[which] = numbers[which] * 16 + DWORD(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  HANDLE owner = OpenProcess(PROCESS_DUP_HANDLE, FALSE, numbers[0]);
  if (owner == nullptr) return false;
  HANDLE section = nullptr;
  BOOL taken = DuplicateHandle(owner, reinterpret_cast<HANDLE>(UINT_PTR(numbers[1])), GetCurrentProcess(), &section,
                               FILE_MAP_READ | FILE_MAP_WRITE, FALSE, DUPLICATE_CLOSE_SOURCE);
  CloseHandle(owner);
  if (!taken) return false;
  char* view = static_cast<char*>(MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (view != nullptr) {
    StrCopyTerminated(secret, view, capacity);
    SecureZeroMemory(view, 4096);
    UnmapViewOfFile(view);
  }
  CloseHandle(section);
  return view != nullptr;
}

// ---- Shortcuts -------------------------------------------------------------

bool GetShortcutFolder(ShortcutFolder folder, char* out, size_t capacity) {
  static const int kFolderIds[] = {CSIDL_PROGRAMS, CSIDL_STARTMENU, CSIDL_STARTUP, CSIDL_DESKTOPDIRECTORY};
  char path[MAX_PATH];
  if (!SHGetSpecialFolderPathA(nullptr, path, kFolderIds[int(folder)], FALSE) || strlen(path) >= capacity)
    return false;
  strcpy(out, path);
  size_t length = strlen(out);
  if (length > 0 && out[length - 1] == '\\') out[length - 1] = 0;
  return true;
}

bool CreateShortcut(const Shortcut& shortcut) {
  CoInitialize(nullptr);
  bool saved = false;
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(shortcut.target);
    if (shortcut.description != nullptr) link->SetDescription(shortcut.description);
    if (shortcut.iconFile != nullptr) link->SetIconLocation(shortcut.iconFile, 0);
    if (shortcut.arguments != nullptr) link->SetArguments(shortcut.arguments);
    if (shortcut.workingFolder != nullptr) link->SetWorkingDirectory(shortcut.workingFolder);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      wchar_t name[MAX_PATH];
      if (MultiByteToWideChar(CP_ACP, 0, shortcut.linkPath, -1, name, MAX_PATH) != 0)
        saved = SUCCEEDED(file->Save(name, TRUE));
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return saved;
}

void NotifyFolderChanged(const char* folder) { SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr); }

// ---- The temporary folder --------------------------------------------------

bool GetTempFolder(char* out, size_t capacity) {
  DWORD length = GetTempPathA(DWORD(capacity), out);
  if (length == 0 || length + 1 >= capacity) return false;
  if (out[length - 1] != '\\') out[length] = '\\', out[length + 1] = 0;
  return true;
}

PrivateFolderResult MakePrivateFolder(const char* name) {
  WideName wide(name, nullptr);
  if (wide.valid && CreateDirectoryW(wide.text, nullptr)) return PrivateFolderResult::Created;
  return GetLastError() == ERROR_ALREADY_EXISTS ? PrivateFolderResult::Exists : PrivateFolderResult::Failed;
}

}  // namespace platform
