#pragma once
// Message texts by string-table id, the log (plain and error lines, errors
// counted), the per-file progress line, the progress bar and the message pump.
// Long work calls the pump as often as it likes; the front end gets control by
// elapsed time only, so what one call stands for (a block of symbols, a file)
// never decides what the user interface costs.
#include <cstddef>
#include <cstdint>

// String-table ids of the module's messages.
enum MessageId : int {
  MSG_SELECT_DESTINATION = 100,
  MSG_EXTRACTING = 101,
  MSG_SKIPPING = 102,
  MSG_UNEXPECTED_END = 103,
  MSG_HEADER_CORRUPT = 104,
  MSG_NOT_ENOUGH_MEMORY = 107,
  MSG_UNKNOWN_METHOD = 108,
  MSG_CANNOT_OPEN = 109,
  MSG_CANNOT_CREATE = 110,
  MSG_CANNOT_CREATE_FOLDER = 111,
  MSG_CRC_FAILED_ENCRYPTED = 112,
  MSG_CRC_FAILED = 113,
  MSG_PACKED_CRC_FAILED = 114,
  MSG_WRONG_PASSWORD = 115,
  MSG_WRITE_ERROR = 116,
  MSG_READ_ERROR = 117,
  MSG_CLOSE_ERROR = 118,
  MSG_VOLUME_ABSENT = 119,
  MSG_UNKNOWN_FORMAT = 120,
  MSG_EXTRACTING_FROM = 121,
  MSG_NEXT_VOLUME = 123,
  MSG_ARCHIVE_HEADER_CORRUPT = 124,
  MSG_CLOSE = 125,
  MSG_ERROR = 126,
  MSG_ERRORS_ENCOUNTERED = 127,
  MSG_BYTES = 128,
  MSG_MODIFIED_ON = 129,
  MSG_FOLDER_NOT_ACCESSIBLE = 130,
  MSG_CANNOT_CREATE_FILES = 131,
  MSG_FILES_CORRUPT = 132,
  MSG_ALL_FILES = 133,
  MSG_START_TEXT_FIRST = 150,
  MSG_START_TEXT_LAST = 155,
  MSG_TERMINAL_FILE_EXISTS = 200,
  MSG_TERMINAL_REPLACE_EXISTING = 201,
  MSG_TERMINAL_WITH_THIS_ONE = 202,
  MSG_TERMINAL_OVERWRITE_CHOICES = 203,
  MSG_TERMINAL_RENAME_TO = 204,
  MSG_TERMINAL_NEED_VOLUME = 205,
  MSG_TERMINAL_VOLUME_CHOICES = 206,
  MSG_TERMINAL_LICENSE_MORE = 207,
  MSG_TERMINAL_LICENSE_ANSWER = 208,
  MSG_TERMINAL_START_GUIDANCE = 209,
  MSG_SEEK_ERROR = 516,  // has no text: nothing is shown
};

// The message with this id, localized, in one of eight rotating 256-byte
// buffers: a fetched text stays valid until eight more have been fetched.
const char* LoadMessage(int id);

// How LoadMessage translates a text in place (at most capacity - 1 bytes). The
// localization (ui/localization.h) installs its translation when the module
// carries one and takes it away with the block; without one the texts stay
// English.
using MessageTranslation = void (*)(char* text, size_t capacity);
void SetMessageTranslation(MessageTranslation translation);

void AddLogLine(bool isError, const char* text);
void LogMessage(const char* format, ...);
// Counts an error line; with a null format it only counts.
void LogError(const char* format, ...);
// The error output of the reports: silent once a cancel is under way.
void ReportError(const char* archiveName, const char* format, ...);
// Shows "Extracting %s" or "Skipping %s", pumps when due; returns false when
// the user cancelled.
bool ShowExtractingFile(const char* name, bool skipping);
void ShowVolumeLine(const char* volumeName);
// The progress bar at done / total percent (the low 32 bits of both), then the
// pump when due.
void SetProgress(uint64_t total, uint64_t done);

// How long the front end may go without getting control while work runs: the
// window messages (Cancel) are handled and held-back log lines shown this often.
constexpr uint32_t kPumpIntervalMs = 30;
// Hands control to the front end (UserFeedback::PumpMessages) when
// kPumpIntervalMs have passed since it last had it, else returns at once; the
// first call always pumps.
void PumpMessagesWhenDue();

// Error lines written so far (and destination-access errors reported).
int ErrorMessageCount();
void AddErrorMessageCount(int n);

// Whether the first log line has been written, which replaced the start text by
// the log. Set by AddLogLine after the front end has shown the line (so the
// front end sees it still false on the first line); cleared by the start dialog.
bool LogStarted();
void SetLogStarted(bool started);
