#pragma once
// Translations for the installer module: the template of every key with its
// English text ("kovpack keys"), and the block that "create --language" places
// between the module and the archive, checked so that the module finds it and
// can use every text in it.
//
// A block is text: the marker line "***messages***", then lines
// `xxxxxxxx="text"` whose key is the CRC-32 (as 8 lower-case hex digits) of a
// kind byte ("s" for a message, "$" for a dialog text), the dialog's name for a
// dialog text, and the English text. Escapes \n \r \t \" \\ stand for those
// characters. Other lines are ignored (the template's comments start with ";").
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "kovpack/byte_writer.h"

namespace kovpack {

constexpr char kMessageKind = 's';
constexpr char kDialogKind = '$';
// Of a block, the module reads this much from the marker on.
constexpr size_t kTranslationBlockLimit = 65536;
// The module looks for the marker in 64 chunks of 8192 bytes that overlap by
// 16: the marker must begin at or before this offset of the installer.
constexpr uint64_t kTranslationScanEnd = 64 * (8192 - 16);

// "***messages***", put together so that no program holds it by accident.
std::string TranslationMarkerLine();

std::string TranslationKey(char kind, std::string_view context, std::string_view text);

// Every key of the module's built-in texts with its English text, ready to be
// translated: the messages, each dialog's caption and control texts, each
// dialog's size entry ("100*100") and the layout entry ("LTR").
std::string TranslationTemplate();

// The entries of a block as the module reads them: escapes resolved, the text
// up to the last quote of its line; for a key given twice, the first.
std::map<std::string, std::string> ReadTranslationEntries(std::span<const uint8_t> block);

using Warn = std::function<void(const std::string&)>;

// The block made of a translation file: a UTF-8 byte-order mark dropped, the
// marker line put first unless the file begins with it, a line end added at the
// end. Throws PackError for what the module could not use: a block beyond
// 65536 bytes, zero bytes (UTF-16 text), the archive signature, a message whose
// translation changes its % conversions (the module formats with it), a size
// entry that is not two numbers. Notes keys that match no built-in text, and
// texts that the module's buffers would cut, through `warn`.
Bytes MakeTranslationBlock(std::span<const uint8_t> file, const Warn& warn);

// Throws PackError when a block placed right after `module` would not be found:
// the module is too long for the scan, or holds the marker or the signature.
void CheckModuleForTranslation(std::span<const uint8_t> module);

}  // namespace kovpack
