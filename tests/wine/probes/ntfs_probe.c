// What a Windows system (or Wine) keeps of alternate data streams and security
// descriptors in a folder. Not part of the tests; build and run it by hand:
//   x86_64-w64-mingw32-gcc -municode -o ntfs_probe.exe tests/wine/probes/ntfs_probe.c -ladvapi32
//   wine64 ntfs_probe.exe 'Z:\tmp\some folder'
// It creates host.txt there, writes the stream host.txt:extra, lists the file's
// streams, sets a security descriptor and reads it back.
//
// Wine 8.0 on a Unix-backed drive: the stream is written and read back, but as
// a separate Unix file named "host.txt:extra" (a directory listing shows it as a
// second file); FindFirstStreamW fails with 38 (no streams); BackupRead fails
// with 50. SetFileSecurityW succeeds, yet only the Unix permission bits change
// (0644 became 0774 for the descriptor below); GetFileSecurityW gives the same
// made-up descriptor before and after (owner S-1-5-21-0-0-0-1000, an access list
// for SYSTEM, the owner and Everyone), 160 bytes. SeSecurityPrivilege is granted.
#include <windows.h>
#include <sddl.h>
#include <stdio.h>

static void ListStreams(const wchar_t* file) {
  WIN32_FIND_STREAM_DATA data;
  HANDLE find = FindFirstStreamW(file, FindStreamInfoStandard, &data, 0);
  if (find == INVALID_HANDLE_VALUE) {
    printf("  FindFirstStreamW failed: %lu\n", GetLastError());
    return;
  }
  do wprintf(L"  stream %ls, %lld bytes\n", data.cStreamName, data.StreamSize.QuadPart);
  while (FindNextStreamW(find, &data));
  FindClose(find);
}

static void TryBackupRead(const wchar_t* file) {
  HANDLE handle = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
  if (handle == INVALID_HANDLE_VALUE) return;
  void* context = 0;
  BYTE buffer[64];
  DWORD got = 0;
  BOOL ok = BackupRead(handle, buffer, 20, &got, FALSE, TRUE, &context);
  printf("  BackupRead: %s (error %lu)\n", ok ? "works" : "fails", ok ? 0 : GetLastError());
  if (ok) BackupRead(handle, 0, 0, &got, TRUE, FALSE, &context);
  CloseHandle(handle);
}

static void ShowSecurity(const wchar_t* file) {
  const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  BYTE descriptor[4096];
  DWORD needed = 0;
  wchar_t* text = 0;
  if (!GetFileSecurityW(file, wanted, descriptor, sizeof descriptor, &needed)) {
    printf("  GetFileSecurityW failed: %lu\n", GetLastError());
    return;
  }
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, wanted, &text, 0)) {
    wprintf(L"  %ls (%lu bytes)\n", text, GetSecurityDescriptorLength(descriptor));
    LocalFree(text);
  }
}

static void SetSecurity(const wchar_t* file) {
  PSECURITY_DESCRIPTOR descriptor = 0;
  // Owner Administrators, group Users; Everyone may read, Administrators anything.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAG:BUD:P(A;;FR;;;WD)(A;;FA;;;BA)", SDDL_REVISION_1,
                                                            &descriptor, 0))
    return;
  BOOL ok = SetFileSecurityW(file, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                             descriptor);
  printf("SetFileSecurityW: %s (error %lu)\n", ok ? "succeeds" : "fails", ok ? 0 : GetLastError());
  LocalFree(descriptor);
}

static void EnableSecurityPrivilege(void) {
  HANDLE token;
  TOKEN_PRIVILEGES privileges = {1};
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  BOOL ok = LookupPrivilegeValueW(0, L"SeSecurityPrivilege", &privileges.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, 0, 0);
  printf("SeSecurityPrivilege: %s\n", ok && GetLastError() == ERROR_SUCCESS ? "granted" : "not granted");
  CloseHandle(token);
}

int wmain(int argc, wchar_t** argv) {
  const wchar_t* folder = argc > 1 ? argv[1] : L".";
  wchar_t file[1024], stream[1024];
  char read[32] = {0};
  DWORD count;
  swprintf(file, 1024, L"%ls\\host.txt", folder);
  swprintf(stream, 1024, L"%ls\\host.txt:extra", folder);

  HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  WriteFile(handle, "host data", 9, &count, 0);
  CloseHandle(handle);
  handle = CreateFileW(stream, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  printf("writing host.txt:extra: %s\n", handle == INVALID_HANDLE_VALUE ? "fails" : "works");
  if (handle != INVALID_HANDLE_VALUE) {
    WriteFile(handle, "stream!", 7, &count, 0);
    CloseHandle(handle);
  }
  handle = CreateFileW(stream, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  if (handle != INVALID_HANDLE_VALUE) {
    ReadFile(handle, read, sizeof read - 1, &count, 0);
    CloseHandle(handle);
  }
  printf("reading it back: \"%s\"\n", read);
  printf("streams of host.txt:\n");
  ListStreams(file);
  TryBackupRead(file);
  printf("security descriptor of host.txt:\n");
  ShowSecurity(file);
  SetSecurity(file);
  printf("and after setting one:\n");
  ShowSecurity(file);
  EnableSecurityPrivilege();
  return 0;
}
