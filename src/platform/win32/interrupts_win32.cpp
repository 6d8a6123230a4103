// The Windows module is a GUI program without a terminal: its Cancel button is
// the only way to interrupt it, and its standard input is read only when a
// parent process gave it one.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void WatchInterrupts() {}

bool TakeInterrupt() { return false; }

bool ReadInputLine(char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = 0;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return false;
  size_t used = 0;
  bool any = false;
  for (;;) {
    char c;
    DWORD n = 0;
    if (!::ReadFile(input, &c, 1, &n, nullptr) || n == 0) break;
    any = true;
    if (c == '\n') break;
    if (used + 1 < capacity) out[used++] = c;
  }
  if (used > 0 && out[used - 1] == '\r') used--;
  out[used] = 0;
  return any;
}

}  // namespace platform
