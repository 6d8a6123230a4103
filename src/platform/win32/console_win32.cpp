// Reading a password from the console on Windows (used by the packer; the
// module itself asks with its dialog).
#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "support/memory.h"

namespace platform {

namespace {

constexpr DWORD kMaxLine = 1024;

void WriteText(const char* text) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (error != nullptr && error != INVALID_HANDLE_VALUE) ::WriteFile(error, text, DWORD(strlen(text)), &written, nullptr);
}

// Cuts a line at its end (CR or LF) and keeps at most capacity - 1 bytes;
// returns whether a line end was found.
bool TakeLine(const char* line, DWORD length, char* out, size_t capacity) {
  size_t used = 0;
  for (DWORD i = 0; i < length; i++) {
    if (line[i] == '\r' || line[i] == '\n') {
      out[used] = 0;
      return true;
    }
    if (used + 1 < capacity) out[used++] = line[i];
  }
  out[used] = 0;
  return false;
}

}  // namespace

bool ReadSecretLine(const char* prompt, char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = 0;
  WriteText(prompt);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return false;

  bool complete = false;
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) {
    // A console: read the line as UTF-16 with the echo off, then convert.
    SetConsoleMode(input, (mode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    wchar_t line[kMaxLine + 1];
    DWORD read = 0;
    if (ReadConsoleW(input, line, kMaxLine, &read, nullptr) && read > 0) {
      DWORD length = 0;
      while (length < read && line[length] != L'\r' && line[length] != L'\n') length++;
      complete = length < read;
      line[length] = 0;
      char narrow[kMaxLine * 2 + 1];
      int bytes = WideCharToMultiByte(CP_ACP, 0, line, -1, narrow, sizeof(narrow), nullptr, nullptr);
      if (complete && bytes > 0) TakeLine(narrow, DWORD(bytes - 1), out, capacity);
      SecureWipe(narrow, sizeof(narrow));
    }
    SecureWipe(line, sizeof(line));
    SetConsoleMode(input, mode);
    WriteText("\r\n");
  } else {
    // A pipe or a file: byte by byte up to the line end.
    char line[kMaxLine];
    DWORD length = 0, read = 0;
    char c;
    while (length < kMaxLine && ::ReadFile(input, &c, 1, &read, nullptr) && read == 1) {
      line[length++] = c;
      if (c == '\n') break;
    }
    complete = TakeLine(line, length, out, capacity);
    SecureWipe(line, sizeof(line));
  }
  if (!complete) {
    SecureWipe(out, capacity);
    return false;
  }
  return true;
}

}  // namespace platform
