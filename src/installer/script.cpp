/*
 * Runs one pass of the script. ReadScriptLine cuts each line into a name and an expanded value,
 * and SplitValueParts divides the value into six comma-separated parts. FindCommand matches the
 * name without regard to case, and RunCommand runs the command only in the passes it acts in. Text
 * and License commands without "=" read the lines after them as a block through ReadTextBlock.
 * What a command decides goes to the install record, so later passes see it; Silent and Overwrite
 * are applied in every pass.
 */
#include "installer/script.h"

#include <cstring>

#include "fs/path_names.h"
#include "installer/delete_command.h"
#include "installer/destination_path.h"
#include "installer/install_state.h"
#include "installer/installer_ui.h"
#include "installer/license_step.h"
#include "installer/setup_launch.h"
#include "installer/shortcuts.h"
#include "installer/temp_folder.h"
#include "platform/platform.h"
#include "support/memory.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace {

// In the order in which a line's name is compared with them.
enum ScriptCommand {
  CMD_DELETE,
  CMD_TEXT,
  CMD_TITLE,
  CMD_PATH,
  CMD_SILENT,
  CMD_OVERWRITE,
  CMD_SETUP,
  CMD_TEMP_MODE,
  CMD_LICENSE,
  CMD_PRESETUP,
  CMD_SHORTCUT,
  CMD_SAVE_PATH,
  CMD_COUNT
};

// Indexed by ScriptCommand, so the names must stay in the enum's order; FindCommand returns the
// index of the first name that matches.
const char* const kCommandNames[CMD_COUNT] = {"Delete",  "Text",     "Title",   "Path",     "Silent",   "Overwrite",
                                              "Setup",   "TempMode", "License", "Presetup", "Shortcut", "SavePath"};

// The question and the title of a TempMode line each get this many bytes on the stack of
// ApplyTempMode.
constexpr size_t kQuestionCapacity = 2048;
constexpr size_t kBlockLimit = kTextBlockCapacity - 5;  // room for CR LF and the terminator

// One line of the script as ProcessScript sees it.
struct ScriptLine {
  // While ReadScriptLine works, this also holds the text after "=" until it is expanded into
  // value.
  char name[kScriptLineCapacity];
  char value[kScriptLineCapacity];
  // The six comma parts of value; parts after the last one present are empty.
  char parts[kValuePartCount][kScriptLineCapacity];
  bool hasEquals;
  const char* next;  // where the following line (or a block) begins
};

// A name that matches none gives CMD_COUNT, which RunCommand ignores, so unknown lines and plain
// text lines do nothing.
ScriptCommand FindCommand(const char* name) {
  for (int i = 0; i < CMD_COUNT; i++)
    if (CompareNoCase(name, kCommandNames[i]) == 0) return ScriptCommand(i);
  return CMD_COUNT;
}

void SplitValueParts(ScriptLine& line) {
  const char* p = line.value;
  for (char* part : line.parts) {
    // Once SplitValuePart reports the value exhausted (null), every later part is emptied: "a,b"
    // gives "a", "b" and four empty parts.
    if (p != nullptr) p = SplitValuePart(p, part, kScriptLineCapacity);
    else part[0] = 0;
  }
}

// Appends `separator` and `more` to the heap text `text`; a text that is
// still none becomes `more` alone.
void AppendToHeapText(HeapBuffer<char>& text, const char* separator, const char* more) {
  // A text that is still none adds no separator either: Text lines "Hi" and "Bye" give "Hi", then
  // "Hi<br>Bye".
  size_t oldLength = text ? std::strlen(text.get()) : 0;
  size_t separatorLength = text ? std::strlen(separator) : 0;
  size_t moreLength = std::strlen(more);
  size_t total = oldLength + separatorLength + moreLength + 1;
  // The join is built in a scratch block because text itself is allocated anew below, and its old
  // contents are needed until then.
  char* joined = static_cast<char*>(MemAllocOrDie(total));
  if (text) {
    std::memcpy(joined, text.get(), oldLength);
    std::memcpy(joined + oldLength, separator, separatorLength);
  }
  std::memcpy(joined + oldLength + separatorLength, more, moreLength + 1);
  text.Allocate(total);
  std::memcpy(text.get(), joined, total);
  MemFree(joined);
}

void ApplyText(const ScriptLine& line) {
  InstallState& state = GetInstallState();
  if (line.hasEquals) {
    AppendToHeapText(state.scriptText, "<br>", line.value);
    return;
  }
  // Without "=", the lines after the command are the text, read as a block starting at line.next.
  char* block = ReadTextBlock(line.next);
  AppendToHeapText(state.scriptText, "<br>", block);
  MemFree(block);
}

void ApplySilent(const char* value) {
  InstallState& state = GetInstallState();
  // Once silent mode is 1, the script does not change it.
  if (state.silentMode == 1) return;
  // A digit sets that mode; no value or any other first character gives 2, so "Silent" alone means
  // mode 2.
  state.silentMode = IsDigit(uint8_t(value[0])) ? value[0] - '0' : 2;
}

void ApplyOverwrite(const char* value) {
  InstallState& state = GetInstallState();
  // The last Overwrite line read decides from then on; a first character other than 0, 1, 2 or
  // none leaves both flags as they were.
  switch (value[0]) {
    case '0':
      state.overwriteAll = false;
      state.skipExisting = false;
      break;
    case 0:
    case '1':
      state.overwriteAll = true;
      state.skipExisting = false;
      break;
    case '2':
      state.overwriteAll = false;
      state.skipExisting = true;
      break;
    default:
      break;
  }
}

void ApplyTempMode(const ScriptLine& line, ScriptPass pass) {
  InstallState& state = GetInstallState();
  // The Settings pass only records temporary folder mode, and it makes the run silent in mode 2
  // unless a mode is already set.
  if (pass == ScriptPass::Settings) {
    state.tempMode = true;
    if (state.silentMode == 0) state.silentMode = 2;
    return;
  }
  // The TempFolder pass chooses the folder first; the question is asked only when the value is not
  // empty and silent mode did not come from the command line.
  ChooseTempFolder();
  if (line.value[0] == 0 || state.silentFromCommandLine) return;
  char question[kQuestionCapacity], title[kQuestionCapacity];
  SplitTempModeQuestion(line.value, question, title, kQuestionCapacity);
  AskTempModeQuestion(question, title);
}

void ApplyLicense(const ScriptLine& line) {
  InstallState& state = GetInstallState();
  if (line.value[0] != 0) SetLicenseCaption(line.value);
  char* block = ReadTextBlock(line.next);
  // A later License command replaces the earlier text; the copy includes the terminator.
  state.licenseText.Free();
  size_t length = std::strlen(block) + 1;
  state.licenseText.Allocate(length);
  std::memcpy(state.licenseText.get(), block, length);
  MemFree(block);
}

// What the command of `line` does in `pass`; most act in one pass only.
void RunCommand(ScriptCommand command, ScriptLine& line, ScriptPass pass) {
  switch (command) {
    case CMD_DELETE:
      if (pass == ScriptPass::Delete) RunDeleteCommand(line.value);
      break;
    case CMD_TEXT:
      if (pass == ScriptPass::Dialog) ApplyText(line);
      break;
    case CMD_TITLE:
      if (pass == ScriptPass::Dialog) Ui().SetPartText(StartDialogPart::Title, line.value);
      break;
    case CMD_PATH:
      // Path acts only while no destination is set, so a destination that is already set is kept.
      if (pass == ScriptPass::Dialog && GetInstallState().destinationPath[0] == 0) ApplyPathCommand(line.value);
      break;
    case CMD_SILENT:
      // Silent and Overwrite act in every pass.
      ApplySilent(line.value);
      break;
    case CMD_OVERWRITE:
      ApplyOverwrite(line.value);
      break;
    case CMD_SETUP:
      if (pass == ScriptPass::Setup) RunSetupCommand(line.value, false);
      break;
    case CMD_TEMP_MODE:
      if (pass == ScriptPass::Settings || pass == ScriptPass::TempFolder) ApplyTempMode(line, pass);
      break;
    case CMD_LICENSE:
      if (pass == ScriptPass::License) ApplyLicense(line);
      break;
    case CMD_PRESETUP:
      if (pass == ScriptPass::PreSetup) RunSetupCommand(line.value, true);
      break;
    case CMD_SHORTCUT:
      if (pass == ScriptPass::Shortcuts) {
        const char* parts[kValuePartCount];
        // ApplyShortcutCommand takes the parts as an array of pointers, so one is built from the
        // part buffers.
        for (int i = 0; i < kValuePartCount; i++) parts[i] = line.parts[i];
        ApplyShortcutCommand(parts);
      }
      break;
    case CMD_SAVE_PATH:
      if (pass == ScriptPass::Settings) GetInstallState().savePath = true;
      break;
    case CMD_COUNT:
      break;
  }
}

}  // namespace

const char* ReadScriptLine(const char* text, char* name, char* value, size_t capacity, bool* hasEquals,
                           bool* wasCut) {
  *hasEquals = false;
  *wasCut = false;
  // The value is emptied first, so a line without "=" leaves an empty value.
  if (value != nullptr && capacity > 0) value[0] = 0;
  // No text, an exhausted text or no room ends the scan with null; an empty line that is present
  // returns the position after its line end instead.
  if (text == nullptr || *text == 0 || capacity == 0) return nullptr;

  size_t length = 0;
  size_t equalsAt = 0;
  const char* p = text;
  size_t taken = 0;
  while (*p != 0) {
    char c = *p++;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && *p != 0) p++;  // the line feed of a CR LF pair, or whatever follows
      break;
    }
    // Only the first "=" splits the line, and only when a value buffer is given; ReadTextBlock
    // passes none, so its lines keep every "=".
    if (c == '=' && value != nullptr && !*hasEquals) {
      *hasEquals = true;
      equalsAt = length;
    } else {
      // Characters after the "=" are gathered in name too, from equalsAt on, and become the value
      // below.
      name[length++] = c;
    }
    // Every character counts, the "=" included: with capacity 4096 the line stops after 4095
    // characters, wasCut is set, and the rest is returned as the next line.
    if (++taken == capacity - 1) {
      *wasCut = true;
      break;
    }
  }
  name[length] = 0;
  if (*hasEquals) {
    // The text after "=" is expanded into value before the terminator at equalsAt ends the name
    // there.
    platform::ExpandEnvironmentText(name + equalsAt, value, capacity);
    name[equalsAt] = 0;
  }
  // Points past the line end, or at the terminator, where the next call returns null.
  return p;
}

char* ReadTextBlock(const char* text) {
  char* block = static_cast<char*>(MemAllocOrDie(kTextBlockCapacity));
  size_t length = 0;
  block[0] = 0;
  HeapBuffer<char> line(kScriptLineCapacity);
  bool hasEquals, wasCut;
  const char* p = text;
  while ((p = ReadScriptLine(p, line.get(), nullptr, kScriptLineCapacity, &hasEquals, &wasCut)) != nullptr) {
    // Opening "{" lines are skipped only while the block is still empty.
    if (length == 0 && line[0] == '{') continue;
    if (line[0] == '}') break;
    size_t lineLength = std::strlen(line.get());
    // A line that would pass kBlockLimit ends the block.
    if (length + lineLength > kBlockLimit) break;
    std::memcpy(block + length, line.get(), lineLength + 1);
    length += lineLength;
    if (wasCut) continue;  // joins its continuation
    while (length > 0 && block[length - 1] == ' ') length--;
    block[length++] = '\r';
    block[length++] = '\n';
    block[length] = 0;
  }
  return block;
}

const char* SplitValuePart(const char* text, char* part, size_t capacity) {
  size_t length = 0;
  auto put = [&](char c) {
    // Characters past capacity - 1 are dropped, while the scan still runs to the end of the part.
    if (length + 1 < capacity) part[length++] = c;
  };
  const char* p = text;
  const char* partStart = text;
  bool quoted = false;
  for (;;) {
    char c = *p;
    if (c == 0) {
      part[length] = 0;
      return nullptr;
    }
    if (c == '"') {
      if (p[1] == '"') {
        // An empty stretch opening a part that ends right there, else a
        // literal quote.
        if (p == partStart && (p[2] == ',' || p[2] == 0)) {
          // For example, `"",x` gives an empty part, and the next part starts at "x".
          p += 2;
          continue;
        }
        // `say ""hi""` gives `say "hi"`.
        put('"');
        p += 2;
        continue;
      }
      // A quote starts a quoted stretch only when another quote follows somewhere after it:
      // `"a,b",c` gives "a,b" and then "c".
      if (quoted || std::strchr(p + 1, '"') != nullptr) {
        quoted = !quoted;
        p++;
        continue;
      }
      put('"');  // a quote without a partner is a character
      p++;
      continue;
    }
    // A comma outside quotes ends the part, and blanks after it are skipped.
    if (c == ',' && !quoted) {
      p++;
      while (*p == ' ' || *p == '\t') p++;
      part[length] = 0;
      return p;
    }
    put(c);
    p++;
  }
}

void UnescapeText(char* text) {
  char* out = text;
  for (char* p = text; *p != 0;) {
    // The text never grows: each step writes no more than it reads, so out never passes p.
    if (p[0] == '\\' && (p[1] == '\\' || p[1] == 'n')) {
      *out++ = p[1] == 'n' ? '\n' : '\\';
      p += 2;
      continue;
    }
    // Other text is copied a whole character at a time, as far as NextChar steps, so a backslash
    // is looked for only where a character begins.
    char* next = NextChar(p);
    while (p < next) *out++ = *p++;
  }
  *out = 0;
}

void SplitTempModeQuestion(const char* value, char* question, char* title, size_t capacity) {
  question[0] = 0;
  title[0] = 0;
  // Without a comma the value is "question@title": "Extract?@Setup" gives "Extract?" and "Setup".
  if (std::strchr(value, ',') == nullptr) {
    // "question@title"
    const char* at = std::strchr(value, '@');
    size_t questionLength = at != nullptr ? size_t(at - value) : std::strlen(value);
    if (questionLength > capacity - 1) questionLength = capacity - 1;
    std::memcpy(question, value, questionLength);
    question[questionLength] = 0;
    if (at != nullptr) StrCopyTerminated(title, at + 1, capacity);
  }
  // Also reached when "@" gave no title. The whole value, read by the value part rules, then
  // becomes the question: "Extract?@" asks "Extract?@", while "a,b" gives "a" and "b".
  if (title[0] == 0) {
    // "question,title" with the rules of value parts.
    char part[kScriptLineCapacity];
    const char* next = SplitValuePart(value, part, sizeof part);
    StrCopyTerminated(question, part, capacity);
    if (next != nullptr) SplitValuePart(next, part, sizeof part);
    else part[0] = 0;
    StrCopyTerminated(title, part, capacity);
  }
  // Only the question is unescaped; the title keeps its backslashes.
  UnescapeText(question);
}

void ProcessScript(const char* comment, ScriptPass pass) {
  if (comment == nullptr) return;
  // A line with its six parts is 32 KiB: too much for the stack of a dialog
  // handler, so it lives on the heap for the scan.
  ScriptLine* line = NewObject<ScriptLine>();
  bool wasCut;
  const char* p = comment;
  while ((line->next = ReadScriptLine(p, line->name, line->value, kScriptLineCapacity, &line->hasEquals, &wasCut)) !=
         nullptr) {
    // Every line, whether it names a command or not, is split and handed to RunCommand; the rest
    // of a cut line is read on the next turn as a line of its own.
    SplitValueParts(*line);
    RunCommand(FindCommand(line->name), *line, pass);
    p = line->next;
  }
  DeleteObject(line);
}
