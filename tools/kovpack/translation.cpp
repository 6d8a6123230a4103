/*
 * Builds and checks the translation block that follows the installer module. Keys are CRC-32
 * values of a kind byte, a context and the English text, written as eight lower-case hex digits.
 * TranslationTemplate lists every known text under its key. MakeTranslationBlock turns a user's
 * file into a block, refuses what the module could not read, and warns about entries through
 * CheckEntries. BlockLines splits a block the way the module does, so ReadTranslationEntries and
 * the checks see the lines the installer will.
 */
#include "kovpack/translation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kovpack/module_texts.h"
#include "kovpack/packer.h"
#include "support/crc32.h"

namespace kovpack {

namespace {

// A message is loaded into a 256-byte buffer, a dialog text into 1024 bytes.
constexpr size_t kMessageCapacity = 256;
constexpr size_t kDialogTextCapacity = 1024;
// Smaller scales leave controls overlapping and texts unreadable.
constexpr unsigned kSmallestSensibleScale = 50;
// The layout entry uses "LTR" as both its context and its text, and the template also writes "LTR"
// as its value.
constexpr char kLayoutContext[] = "LTR";
constexpr char kLayoutText[] = "LTR";

// Writes the escapes that BlockLines resolves, so an escaped text reads back unchanged.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

void AddEntry(std::string& out, const std::string& key, std::string_view text) {
  out += key + "=\"" + Escaped(text) + "\"\n";
}

bool IsLowerHexKey(std::string_view text) {
  return text.size() >= 8 && std::all_of(text.begin(), text.begin() + 8, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Accepts either case, to spot lines meant as entries that IsLowerHexKey turns away.
bool IsHexKey(std::string_view text) {
  return text.size() >= 8 && std::all_of(text.begin(), text.begin() + 8, [](char c) { return std::isxdigit(uint8_t(c)); });
}

// The lines of a block as the module splits them: escapes resolved, unescaped
// CR and LF ending lines, a zero byte or the block's size limit ending all.
std::vector<std::string> BlockLines(std::span<const uint8_t> block) {
  // Starts with one empty line so text before the first break has a line. A CR LF pair yields an
  // extra empty line, which no entry check accepts.
  std::vector<std::string> lines(1);
  size_t end = std::min(block.size(), kTranslationBlockLimit);
  for (size_t i = 0; i < end && block[i] != 0; i++) {
    char c = char(block[i]);
    char next = i + 1 < end ? char(block[i + 1]) : 0;
    // Only the five listed escapes are resolved, each pair giving one character. A backslash
    // before any other byte, or at the end, is kept as it is.
    if (c == '\\' && next != 0 && std::strchr("nrt\"\\", next) != nullptr) {
      lines.back() += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
      i++;
    } else if (c == '\r' || c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// The % conversions of a format in order ("s", "d", "*d", "ls" ...): what the
// module's formatter takes arguments for. "%%" takes none.
std::vector<std::string> Conversions(std::string_view format) {
  std::vector<std::string> conversions;
  for (size_t i = 0; i < format.size(); i++) {
    if (format[i] != '%') continue;
    size_t j = i + 1;
    // Skips both characters of "%%", so the percent sign adds no conversion.
    if (j < format.size() && format[j] == '%') {
      i = j;
      continue;
    }
    std::string conversion;
    while (j < format.size() && std::strchr("-+ #0", format[j]) != nullptr) j++;
    for (int part = 0; part < 2; part++) {  // width, then precision after "."
      if (part == 1) {
        if (j >= format.size() || format[j] != '.') break;
        j++;
      }
      if (j < format.size() && format[j] == '*') conversion += format[j++];
      while (j < format.size() && std::isdigit(uint8_t(format[j]))) j++;
    }
    // Length modifiers are kept, and so are the digits after "I": "%I64d" yields "I64d".
    while (j < format.size() && std::strchr("hlLqjztI", format[j]) != nullptr) {
      conversion += format[j++];
      if (conversion.back() == 'I')
        while (j < format.size() && std::isdigit(uint8_t(format[j]))) conversion += format[j++];
    }
    // A "%" at the very end of the format still counts, as an empty conversion.
    if (j < format.size()) conversion += format[j];
    conversions.push_back(conversion);
    i = j;
  }
  return conversions;
}

std::string ConversionList(const std::vector<std::string>& conversions) {
  if (conversions.empty()) return "none";
  std::string list;
  for (const std::string& c : conversions) list += (list.empty() ? "%" : " %") + c;
  return list;
}

// "N*M" with two numbers.
bool ReadScale(const std::string& value, unsigned* x, unsigned* y) {
  size_t star = value.find('*');
  auto number = [](std::string_view digits, unsigned* out) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digits.empty() || digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), digit)) return false;
    *out = unsigned(std::stoul(std::string(digits)));
    return true;
  };
  return star != std::string::npos && number(std::string_view(value).substr(0, star), x) &&
         number(std::string_view(value).substr(star + 1), y);
}

bool Contains(std::span<const uint8_t> bytes, std::span<const uint8_t> part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The 13 bytes the module looks for: the marker line without its last asterisk.
Bytes MarkerBytes() {
  std::string line = TranslationMarkerLine();
  return Bytes(line.begin(), line.end() - 1);
}

// The part of the archive signature that ends the module's scan.
std::span<const uint8_t> ScanSignature() { return std::span<const uint8_t>(kSignature).first(6); }

// What each known key stands for, to check the entries against.
struct KnownText {
  enum class Kind { Message, DialogText, Size, Layout } kind;
  std::string english;
  std::string where;
};

// When two texts of one dialog give the same key, emplace keeps the first, so a text repeated in a
// dialog is listed once.
std::map<std::string, KnownText> KnownKeys() {
  std::map<std::string, KnownText> known;
  for (const ModuleMessage& m : ModuleMessages())
    known.emplace(TranslationKey(kMessageKind, "", m.text),
                  KnownText{KnownText::Kind::Message, m.text, "message " + std::to_string(m.id)});
  for (const ModuleDialog& d : ModuleDialogs()) {
    known.emplace(TranslationKey(kDialogKind, d.name, d.caption), KnownText{KnownText::Kind::DialogText, d.caption, d.name});
    for (const std::string& text : d.texts)
      known.emplace(TranslationKey(kDialogKind, d.name, text), KnownText{KnownText::Kind::DialogText, text, d.name});
    // An empty text stands for the dialog's size entry, whose English value is 100*100.
    known.emplace(TranslationKey(kDialogKind, d.name, ""), KnownText{KnownText::Kind::Size, "100*100", d.name + " size"});
  }
  known.emplace(TranslationKey(kDialogKind, kLayoutContext, kLayoutText),
                KnownText{KnownText::Kind::Layout, kLayoutText, "layout"});
  return known;
}

void CheckEntries(std::span<const uint8_t> block, const Warn& warn) {
  const std::map<std::string, KnownText> known = KnownKeys();
  for (const std::string& line : BlockLines(block)) {
    // First pass. A line with a hex key followed by "=" or a blank, but not in the exact entry
    // shape, gets a warning, because ReadTranslationEntries would skip it silently. An upper-case
    // key such as 0123ABCD="x" is one case.
    bool entryShape = line.size() >= 10 && IsLowerHexKey(line) && line[8] == '=' && line[9] == '"';
    if (!entryShape && IsHexKey(line) && line.size() > 8 && (line[8] == '=' || line[8] == ' '))
      warn("the line \"" + line + "\" is no entry: write the key in lower case, then =\" and the text");
  }
  // Second pass, over the entries that do parse: unknown keys only warn, and each known key is
  // checked by its kind.
  for (const auto& [key, text] : ReadTranslationEntries(block)) {
    auto found = known.find(key);
    if (found == known.end()) {
      warn("the key " + key + " (\"" + text + "\") matches no text of the module");
      continue;
    }
    const KnownText& english = found->second;
    const std::string label = english.where + " (" + key + ", \"" + Escaped(english.english) + "\")";
    switch (english.kind) {
      case KnownText::Kind::Message: {
        std::vector<std::string> expected = Conversions(english.english), given = Conversions(text);
        // Unlike the other checks this one throws, since the installer formats the text with the
        // English arguments. English "%s" against a translation with "%d" reports %d where %s is
        // expected.
        if (expected != given)
          throw PackError("the translation of " + label + " has the conversions " + ConversionList(given) +
                          " where the installer formats it with " + ConversionList(expected) +
                          ": keep them in order and write no other % (%% for a percent sign)");
        // The 256-byte buffer keeps 255 bytes and the terminator, so a text of 256 bytes or more
        // does not fit.
        if (text.size() >= kMessageCapacity)
          warn("the translation of " + label + " is " + std::to_string(text.size()) + " bytes; the module keeps " +
               std::to_string(kMessageCapacity - 1));
        break;
      }
      case KnownText::Kind::DialogText:
        if (text.size() >= kDialogTextCapacity)
          warn("the translation of " + label + " is " + std::to_string(text.size()) + " bytes; the module keeps " +
               std::to_string(kDialogTextCapacity - 1));
        break;
      case KnownText::Kind::Size: {
        unsigned x = 0, y = 0;
        if (!ReadScale(text, &x, &y))
          warn("the " + english.where + " entry \"" + text + "\" is not WIDTH*HEIGHT in percent; the dialog keeps its size");
        else if (x < kSmallestSensibleScale || y < kSmallestSensibleScale)
          warn("the " + english.where + " entry \"" + text + "\" shrinks the dialog below half its size");
        break;
      }
      case KnownText::Kind::Layout:
        if (text != "RTL" && text != "LTR")
          warn("the layout entry \"" + text + "\" is neither RTL nor LTR; dialogs stay left to right");
        break;
    }
  }
}

}  // namespace

std::string TranslationMarkerLine() { return std::string(3, '*') + "messages" + std::string(3, '*'); }

std::string TranslationKey(char kind, std::string_view context, std::string_view text) {
  // A single CRC-32 runs over kind, context and text, starting from all ones and inverted at the
  // end. Nothing separates the parts, so context "ab" with text "c" gives the same key as "a" with
  // "bc".
  uint32_t crc = Crc32(0xFFFFFFFFu, &kind, 1);
  crc = Crc32(crc, context.data(), context.size());
  crc = ~Crc32(crc, text.data(), text.size());
  char key[9];
  // Nine bytes hold eight zero-padded lower-case hex digits and the terminator, the shape
  // IsLowerHexKey expects.
  std::snprintf(key, sizeof key, "%08x", crc);
  return key;
}

std::string TranslationTemplate() {
  std::string out = TranslationMarkerLine() + "\n";
  out +=
      "; Translation of the Zendor SFX installer module.\n"
      ";\n"
      "; Each entry is KEY=\"text\": translate the text between the quotes and keep\n"
      "; the key, which stands for the English text. Entries left out stay English.\n"
      "; Escapes: \\n line feed, \\r carriage return, \\t tab, \\\" quote, \\\\ backslash.\n"
      "; Lines that are not entries, such as these, are ignored.\n"
      "; The installer formats messages: keep each %s, in the same order.\n"
      "; Save the file in the code page the installer shows it in: the ANSI code\n"
      "; page of the Windows systems it is meant for (1252, 1255, ...), UTF-8 for\n"
      "; the Linux installer.\n"
      "; Pack it with: kovpack create setup.exe --sfx MODULE --language FILE ...\n"
      "\n"
      "; Messages. 150 to 155 are the default start text, joined with blanks.\n";
  // Messages have an empty context, so only their text tells them apart.
  for (const ModuleMessage& m : ModuleMessages()) AddEntry(out, TranslationKey(kMessageKind, "", m.text), m.text);
  for (const ModuleDialog& d : ModuleDialogs()) {
    out += "\n; Dialog " + d.name + ": its caption, then its controls (& marks the key letter).\n";
    AddEntry(out, TranslationKey(kDialogKind, d.name, d.caption), d.caption);
    for (const std::string& text : d.texts) AddEntry(out, TranslationKey(kDialogKind, d.name, text), text);
    out += "; " + d.name + " size in percent of the English one, width*height.\n";
    AddEntry(out, TranslationKey(kDialogKind, d.name, ""), "100*100");
  }
  out += "\n; Layout of every dialog: RTL for right to left.\n";
  AddEntry(out, TranslationKey(kDialogKind, kLayoutContext, kLayoutText), kLayoutText);
  return out;
}

std::map<std::string, std::string> ReadTranslationEntries(std::span<const uint8_t> block) {
  std::map<std::string, std::string> entries;
  for (const std::string& line : BlockLines(block)) {
    if (line.size() < 10 || !IsLowerHexKey(line) || line[8] != '=' || line[9] != '"') continue;
    std::string text = line.substr(10);
    // The text ends at the line's last quote, so quotes inside it need no escape. With no closing
    // quote the rest of the line is kept.
    if (size_t quote = text.rfind('"'); quote != std::string::npos) text.resize(quote);
    entries.emplace(line.substr(0, 8), text);  // the first entry of a key wins
  }
  return entries;
}

Bytes MakeTranslationBlock(std::span<const uint8_t> file, const Warn& warn) {
  static const uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
  // A UTF-8 byte order mark is dropped. The zero-byte check below then catches UTF-16 files, whose
  // ASCII characters carry zero bytes.
  if (file.size() >= 3 && std::equal(kUtf8Mark, kUtf8Mark + 3, file.begin())) file = file.subspan(3);
  // As BlockLines shows, a zero byte would end the block for the module, so the file is refused.
  if (std::find(file.begin(), file.end(), 0) != file.end())
    throw PackError("the translation holds zero bytes (UTF-16 text?): save it in the code page it is shown in");

  Bytes block;
  const Bytes marker = MarkerBytes();
  // A file that does not begin with the marker bytes gets the full marker line and CR LF in front.
  // So the block is never empty when back() is read below, even for an empty file.
  if (file.size() < marker.size() || !std::equal(marker.begin(), marker.end(), file.begin())) {
    std::string head = TranslationMarkerLine() + "\r\n";
    block.assign(head.begin(), head.end());
  }
  block.insert(block.end(), file.begin(), file.end());
  if (block.back() != '\n' && block.back() != '\r') {
    block.push_back('\r');
    block.push_back('\n');
  }
  // The limit counts the added marker and line end too.
  if (block.size() > kTranslationBlockLimit)
    throw PackError("the translation is " + std::to_string(block.size()) + " bytes; the module reads only the first " +
                    std::to_string(kTranslationBlockLimit));
  // Checked on the whole block, marker included, because the module's scan ends at these bytes.
  if (Contains(block, ScanSignature()))
    throw PackError("the translation holds the archive signature; the module would stop looking there");
  // Entry checks run on the finished block, as the module would read it.
  CheckEntries(block, warn);
  return block;
}

void CheckModuleForTranslation(std::span<const uint8_t> module) {
  // A module must fit within kTranslationScanEnd bytes and hold neither the marker nor the
  // signature, or the scan would never reach a block placed after it.
  if (module.size() > kTranslationScanEnd)
    throw PackError("the module is " + std::to_string(module.size()) + " bytes; a translation after it is found only within the first " +
                    std::to_string(kTranslationScanEnd) + " bytes");
  if (Contains(module, MarkerBytes()))
    throw PackError("the module already holds a translation marker (is it an installer?); the translation after it would not be found");
  if (Contains(module, ScanSignature()))
    throw PackError("the module holds the archive signature (is it an installer?); a translation after it would not be found");
}

}  // namespace kovpack
