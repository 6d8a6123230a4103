// Ctrl+C on Linux, and the requests to end (SIGTERM, SIGHUP), which are the
// Cancel button too. The signal handler counts the interrupt and writes a byte
// into a pipe, so that a wait for input that began just after the interrupt
// still wakes up (a flag alone would be seen only after the next input).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

volatile sig_atomic_t pendingInterrupts = 0;
int wakeUp[2] = {-1, -1};

void OnInterrupt(int signal) {
  // Ctrl+C twice: the user means it. A request to end only ever cancels, so
  // that the cancel removes what is unfinished.
  if (pendingInterrupts > 0 && signal == SIGINT) _exit(255);
  pendingInterrupts = pendingInterrupts + 1;
  if (wakeUp[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wakeUp[1], &byte, 1);
    (void)ignored;
  }
}

void DrainWakeUp() {
  char bytes[16];
  if (wakeUp[0] >= 0)
    while (read(wakeUp[0], bytes, sizeof bytes) > 0) {
    }
}

// Waits until the standard input can be read; false when an interrupt came.
bool WaitForInput() {
  for (;;) {
    if (pendingInterrupts > 0) return false;
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeUp[0], POLLIN, 0}};
    int n = poll(waits, wakeUp[0] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (pendingInterrupts > 0) return false;
    return n > 0;
  }
}

// A write past the file-size limit then fails with EFBIG (a write error) rather
// than ending the process. A handler rather than ignoring the signal: programs
// the module starts get the default back.
void OnFileSizeLimit(int) {}

}  // namespace

void WatchInterrupts() {
  if (wakeUp[0] < 0 && pipe2(wakeUp, O_NONBLOCK | O_CLOEXEC) != 0) wakeUp[0] = wakeUp[1] = -1;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocking call returns with EINTR
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = OnFileSizeLimit;
  action.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &action, nullptr);
}

bool TakeInterrupt() {
  if (pendingInterrupts == 0) return false;
  DrainWakeUp();
  pendingInterrupts = 0;
  return true;
}

bool ReadInputLine(char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = 0;
  size_t used = 0;
  bool any = false;
  for (;;) {
    if (!WaitForInput()) return false;
    char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);  // byte by byte: nothing after the line is taken
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (used + 1 < capacity) out[used++] = c;
  }
  if (used > 0 && out[used - 1] == '\r') used--;
  out[used] = 0;
  return any;
}

}  // namespace platform
