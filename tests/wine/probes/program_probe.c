/* A setup program for the tests: appends what it saw to the file named by
 * %ZENDOR_PROBE_LOG%: its arguments, its current folder and the names in it,
 * and the variables sfxcmd and sfxname, one "key=value" line each, then "end".
 * With %ZENDOR_PROBE_SLEEP% it waits that many milliseconds first (so that a
 * test can tell whether the module waited for it).
 * Built by the Wine tests with x86_64-w64-mingw32-gcc. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  char text[8192];
  if (GetEnvironmentVariableA("ZENDOR_PROBE_SLEEP", text, sizeof text)) Sleep(atoi(text));
  if (!GetEnvironmentVariableA("ZENDOR_PROBE_LOG", text, sizeof text)) return 2;
  FILE* log = fopen(text, "a");
  if (log == NULL) return 2;
  for (int i = 1; i < argc; i++) fprintf(log, "arg=%s\n", argv[i]);
  GetCurrentDirectoryA(sizeof text, text);
  fprintf(log, "folder=%s\nfiles=", text);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("*", &found);
  if (search != INVALID_HANDLE_VALUE) {
    do
      if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) fprintf(log, "%s ", found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
  }
  fprintf(log, "\n");
  if (GetEnvironmentVariableA("sfxcmd", text, sizeof text)) fprintf(log, "sfxcmd=%s\n", text);
  if (GetEnvironmentVariableA("sfxname", text, sizeof text)) fprintf(log, "sfxname=%s\n", text);
  fprintf(log, "end\n");
  fclose(log);
  return 0;
}
