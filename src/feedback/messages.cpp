#include "feedback/messages.h"

#include <cstdarg>
#include <cstring>

#include "feedback/cancel_state.h"
#include "feedback/user_feedback.h"
#include "platform/platform.h"
#include "support/strings.h"
#include "support/wide_division.h"

namespace {

constexpr int kRingSize = 8;
constexpr size_t kMessageCapacity = 256;
char messageRing[kRingSize][kMessageCapacity];
int ringIndex = 0;
int errorMessageCount = 0;
bool logStarted = false;
MessageTranslation messageTranslation = nullptr;
bool pumpedBefore = false;
uint32_t lastPumpTime = 0;

}  // namespace

const char* LoadMessage(int id) {
  ringIndex = (ringIndex + 1) % kRingSize;
  char* buffer = messageRing[ringIndex];
  buffer[0] = 0;
  platform::LoadStringResource(id, buffer, kMessageCapacity);
  if (messageTranslation != nullptr) messageTranslation(buffer, kMessageCapacity);
  return buffer;
}

void SetMessageTranslation(MessageTranslation translation) { messageTranslation = translation; }

void AddLogLine(bool isError, const char* text) {
  Feedback().AddLogLine(isError, text);
  logStarted = true;
}

void LogMessage(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  FormatStringV(line, sizeof line, format, args);
  va_end(args);
  AddLogLine(false, line);
}

void LogError(const char* format, ...) {
  if (format == nullptr) {
    errorMessageCount++;
    return;
  }
  if (format[0] == 0) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  FormatStringV(line, sizeof line, format, args);
  va_end(args);
  AddLogLine(true, line);
  errorMessageCount++;
}

void ReportError(const char* archiveName, const char* format, ...) {
  if (GetCancelState() != CancelState::None || format == nullptr || format[0] == 0) return;
  // The caller may still look at the error of the call that failed.
  uint32_t lastError = platform::LastError();
  char text[4096];
  va_list args;
  va_start(args, format);
  FormatStringV(text, sizeof text, format, args);
  va_end(args);
  LogError("%s", text);
  if (lastError != 0) platform::SetLastError(lastError);
}

bool ShowExtractingFile(const char* name, bool skipping) {
  // Archived names separate folders with "\"; the log shows the system's separator.
  char shown[1024];
  StrCopyTerminated(shown, name, sizeof shown);
  for (char* p = shown; *p; p++)
    if (*p == '\\') *p = platform::PathSeparator();
  LogMessage(LoadMessage(skipping ? MSG_SKIPPING : MSG_EXTRACTING), shown);
  PumpMessagesWhenDue();
  return GetCancelState() == CancelState::None;
}

void ShowVolumeLine(const char* volumeName) {
  const char* namePart = volumeName;
  for (const char* p = volumeName; *p; p++)
    if (*p == '\\' || *p == '/') namePart = p + 1;
  char line[1536];
  FormatString(line, sizeof line, LoadMessage(MSG_EXTRACTING_FROM), namePart);
  AddLogLine(false, line);
}

void SetProgress(uint64_t total64, uint64_t done64) {
  // The low 32 bits of both; the product is formed in 64 bits, so no precision
  // has to be given up to keep it from overflowing (3,000,000 of 6,000,000 is 50).
  uint64_t total = uint32_t(total64), done = uint32_t(done64);
  int percent = total == 0 ? 0 : done > total ? 100 : int(DivideWide(done * 100, uint32_t(total)));
  Feedback().SetProgressPercent(percent);
  PumpMessagesWhenDue();
}

void PumpMessagesWhenDue() {
  // The tick count is read from memory the system keeps up to date (no call
  // into the kernel on either system), so asking costs next to nothing.
  uint32_t now = platform::TickCount();
  if (pumpedBefore && now - lastPumpTime < kPumpIntervalMs) return;
  pumpedBefore = true;
  lastPumpTime = now;
  Feedback().PumpMessages();
}

int ErrorMessageCount() { return errorMessageCount; }

void AddErrorMessageCount(int n) { errorMessageCount += n; }

bool LogStarted() { return logStarted; }

void SetLogStarted(bool started) { logStarted = started; }
