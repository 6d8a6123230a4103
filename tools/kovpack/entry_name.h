#pragma once
// Entry names as a file header stores them. An archived name uses "\" between
// its components and exists in two forms: a narrow one in the OEM code page
// (at most 1023 bytes) and, when the name is not plain ASCII, a Unicode form.
// The Unicode form is stored either as UTF-8 filling the whole name field, or
// after the narrow name and a NUL in the packed encoding, which describes each
// UTF-16 unit relative to the narrow name's bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kovpack/byte_writer.h"

namespace kovpack {

enum class NameForm {
  Auto,        // narrow only for plain ASCII names, else packed
  NarrowOnly,  // no Unicode form
  Utf8,        // the field is the UTF-8 form of the name
  Packed,      // narrow name, NUL, packed encoding
};

struct NameField {
  Bytes bytes;           // the name field of the header
  bool unicode = false;  // the header needs FF_UNICODE
};

// Builds the name field. `narrow` is the OEM form; when absent it is made from
// the name (see NarrowFormOf). Throws std::invalid_argument when the name does
// not fit the reader's buffers.
NameField EncodeNameField(std::u16string_view name, NameForm form, const std::optional<std::string>& narrow = {});

// A narrow stand-in for a Unicode name: ASCII units as they are, every other
// unit as "_", so that each byte lines up with one UTF-16 unit.
std::string NarrowFormOf(std::u16string_view name);

// The packed encoding of `name` against the narrow base name `base`: the byte
// that holds the common high byte, then groups of a flag byte and up to four
// operations. Runs copy (or shift by a constant) the base name's bytes; other
// units take one byte (high byte 0 or the common one) or two.
Bytes EncodePackedName(std::string_view base, std::u16string_view name);

// UTF-8 <-> UTF-16. Invalid input throws std::invalid_argument.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Why a name (archived form, "\" separated) cannot be restored exactly by the
// module on Windows and Linux, or nothing when it can. Checked: empty names and
// components, "." and "..", characters Windows names cannot hold (control
// characters, < > : " | ? * and "/"), a component ending in a space or a dot,
// and the "__kov_" prefix, which extraction never selects.
std::optional<std::string> WhyNameCannotBeStored(std::u16string_view name);

}  // namespace kovpack
