// Reading a password from the terminal on Linux.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/memory.h"

namespace platform {

namespace {

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

void WriteText(const char* text) {
  size_t length = strlen(text);
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= size_t(n);
  }
}

// Reads byte by byte so that nothing after the line is taken from the input.
// Returns false at the end of the input before a line end, or on an interrupt.
bool ReadLine(char* out, size_t capacity) {
  size_t used = 0;
  for (;;) {
    char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR && !g_interrupted) continue;
    if (n <= 0) return false;
    if (c == '\n') break;
    if (used + 1 < capacity) out[used++] = c;
  }
  if (used > 0 && out[used - 1] == '\r') used--;
  out[used] = 0;
  return true;
}

}  // namespace

bool ReadSecretLine(const char* prompt, char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = 0;
  WriteText(prompt);

  bool terminal = isatty(STDIN_FILENO) != 0;
  struct termios saved;
  if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
    struct termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    silent.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  } else {
    terminal = false;
  }
  // Ctrl+C while the echo is off must give the terminal back: it ends the read
  // (no restart) and counts as no answer.
  struct sigaction interrupt = {}, previous = {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  g_interrupted = 0;
  sigaction(SIGINT, &interrupt, &previous);

  bool complete = ReadLine(out, capacity);

  sigaction(SIGINT, &previous, nullptr);
  if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (g_interrupted) WriteText("\n");
  if (!complete || g_interrupted) {
    SecureWipe(out, capacity);
    return false;
  }
  return true;
}

}  // namespace platform
