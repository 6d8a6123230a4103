#pragma once
// The installation script, which is the archive comment: a reader of its lines
// and of the comma-separated parts of a value, and ProcessScript, which scans
// the whole script once per pass and runs each of the twelve commands in the
// passes it belongs to. The scan keeps no state between passes: everything
// lasting goes to the install record.
#include <cstddef>

// The passes, by the number each has always had; the start dialog runs them in
// the order Settings, Dialog, License, TempFolder, PreSetup, Delete, Shortcuts,
// Setup.
enum class ScriptPass : int {
  Dialog = 0,
  TempFolder = 1,
  Delete = 2,
  License = 3,
  Setup = 4,
  PreSetup = 5,
  Shortcuts = 6,
  Settings = 7,
};

constexpr size_t kScriptLineCapacity = 4096;   // a line, a value, a value part
constexpr size_t kTextBlockCapacity = 65536;   // a Text or License block
constexpr int kValuePartCount = 6;

// Runs the commands of `comment` (none: nothing happens) that act in `pass`.
void ProcessScript(const char* comment, ScriptPass pass);

// Reads the line at `text` into `name` (and, with a value buffer, splits it at
// its first "=" and puts the expanded text after it into `value`); both hold
// `capacity` bytes. A line takes at most capacity - 1 characters; the rest of a
// longer one is read as a further line (`wasCut`). Returns where the next line
// begins, or null at the end of the text.
const char* ReadScriptLine(const char* text, char* name, char* value, size_t capacity, bool* hasEquals,
                           bool* wasCut);

// The block of lines at `text` (the lines after a Text or License command) as
// a new heap text of kTextBlockCapacity bytes: leading "{" lines skipped, up to
// a line that begins with "}" or the end, each line with its trailing spaces
// removed and CR LF after it. Free it with MemFree.
char* ReadTextBlock(const char* text);

// Reads the part of a value at `text` into `part` (`capacity` bytes); returns
// where the next part begins, or null when the value is exhausted.
const char* SplitValuePart(const char* text, char* part, size_t capacity);

// In place: "\\" becomes "\" and "\n" a line feed; everything else stays.
void UnescapeText(char* text);

// The question and the title of a TempMode value, 2048 bytes each; the
// question already unescaped. Empty question: nothing is asked.
void SplitTempModeQuestion(const char* value, char* question, char* title, size_t capacity);
