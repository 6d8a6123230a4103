/*
 * Converts entry names between UTF-8 and UTF-16, builds the name field a header stores for a name,
 * and reports why a name could not be restored. EncodeNameField checks the name and picks a form.
 * For the packed form it writes the narrow name, a NUL, then the output of EncodePackedName.
 * EncodePackedName walks the UTF-16 units using the narrow name's bytes at the same index as a
 * base, and emits runs or single units through a builder that groups 2-bit operations under flag
 * bytes. NarrowFormOf gives that base one byte per unit, so the indexes line up.
 * WhyNameCannotBeStored splits the name on backslashes and checks each component.
 */
#include "kovpack/entry_name.h"

#include <array>
#include <stdexcept>

#include "kovpack/format.h"
#include "support/unicode.h"

namespace kovpack {

// ---- UTF-8 and UTF-16 ---------------------------------------------------------

// The module's decoder (support/unicode.h), with the forms it lets through
// refused as well: overlong forms and surrogate values are not valid UTF-8.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  auto fail = [] { throw std::invalid_argument("not valid UTF-8"); };
  while (i < text.size()) {
    uint32_t code = 0;
    // A length of 0 means no character could be read at i; any other value is the byte count that
    // i advances by below.
    int length = DecodeUtf8Char(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i, &code);
    if (length == 0) fail();
    // Indexed by length: a two-byte form must carry at least 0x80, three bytes 0x800 and four
    // bytes 0x10000, so C1 81, which decodes to 0x41 in two bytes, is refused as overlong.
    static constexpr std::array<uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF)) fail();
    // Above 0xFFFF the value becomes a surrogate pair: 0x1F600 minus 0x10000 is 0xF600, whose top
    // ten bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
    if (code >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(char16_t(code));
    }
    i += size_t(length);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    uint32_t code = text[i];
    // A high surrogate followed by a low one is joined and both units are consumed: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i++;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      throw std::invalid_argument("unpaired surrogate in a UTF-16 name");
    }
    if (code < 0x80) {
      out.push_back(char(code));
    } else if (code < 0x800) {
      out.push_back(char(0xC0 | code >> 6));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(char(0xE0 | code >> 12));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else {
      out.push_back(char(0xF0 | code >> 18));
      out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

// ---- Packed encoding ------------------------------------------------------------

namespace {

constexpr size_t kMaxRun = 129;  // a run's length byte holds length - 2 in 7 bits

// Collects 2-bit operations four to a flag byte, each followed by its operands.
class PackedNameBuilder {
 public:
  explicit PackedNameBuilder(uint8_t high) { out_.push_back(high); }

  // Every fourth operation starts a new flag byte, placed ahead of that operation's operands; the
  // group's first operation fills bits 7-6 and the fourth fills bits 1-0, so operations 0, 1 and 3
  // give the flag 0x1C.
  void Operation(unsigned op, std::initializer_list<uint8_t> operands) {
    if (opsInFlag_ == 4) opsInFlag_ = 0;
    if (opsInFlag_ == 0) {
      flagPos_ = out_.size();
      out_.push_back(0);
    }
    out_[flagPos_] |= uint8_t(op << (6 - 2 * opsInFlag_));
    opsInFlag_++;
    out_.insert(out_.end(), operands);
  }

  Bytes Take() { return std::move(out_); }

 private:
  Bytes out_;
  size_t flagPos_ = 0;
  int opsInFlag_ = 0;
};

// The high byte shared by most units that have one; they then take one byte.
uint8_t CommonHighByte(std::u16string_view name) {
  // Units whose high byte is 0 are not counted, so counts[0] stays 0 and 0 is returned only when
  // no unit is wide; the strict test sends ties to the lowest high byte, so two 0x04xx units and
  // one 0x03xx give 0x04.
  std::array<size_t, 256> counts{};
  for (char16_t unit : name)
    if (unit >> 8) counts[unit >> 8]++;
  uint8_t best = 0;
  for (int h = 1; h < 256; h++)
    if (counts[h] > counts[best]) best = uint8_t(h);
  return best;
}

// Units from `d` on that equal the base name's bytes.
size_t CopyRunLength(std::string_view base, std::u16string_view name, size_t d) {
  // A unit matches only when it equals the base byte read as unsigned, so units of 0x100 and above
  // never copy.
  size_t n = 0;
  while (n < kMaxRun && d + n < base.size() && d + n < name.size() && name[d + n] == uint8_t(base[d + n])) n++;
  return n;
}

// Units from `d` on that equal base byte + `shift` (mod 256) under the common high byte.
size_t ShiftRunLength(std::string_view base, std::u16string_view name, size_t d, uint8_t high, uint8_t shift) {
  // For example, base byte 0x41 with unit 0x0442 under common high byte 0x04 has shift 1, and the
  // run continues while each later unit is its base byte plus 1 under 0x04.
  size_t n = 0;
  while (n < kMaxRun && d + n < base.size() && d + n < name.size() && (name[d + n] >> 8) == high &&
         uint8_t(name[d + n]) == uint8_t(uint8_t(base[d + n]) + shift))
    n++;
  return n;
}

}  // namespace

Bytes EncodePackedName(std::string_view base, std::u16string_view name) {
  uint8_t high = CommonHighByte(name);
  PackedNameBuilder builder(high);
  size_t d = 0;
  while (d < name.size()) {
    // A copy run costs one byte for two or more units; a shifted run two bytes,
    // which pays from three units on.
    size_t copy = CopyRunLength(base, name, d);
    if (copy >= 2) {
      builder.Operation(3, {uint8_t(copy - 2)});
      d += copy;
      continue;
    }
    if (d < base.size()) {
      // The shift comes from this unit alone; if its high byte is not the common one,
      // ShiftRunLength returns 0 and the unit is stored singly.
      uint8_t shift = uint8_t(uint8_t(name[d]) - uint8_t(base[d]));
      size_t shifted = ShiftRunLength(base, name, d, high, shift);
      if (shifted >= 3) {
        // The length byte's top bit, left free by the 7-bit length, marks a shifted run, and the
        // shift byte follows; a copy run's length byte stays below 0x80.
        builder.Operation(3, {uint8_t(0x80 | (shifted - 2)), shift});
        d += shifted;
        continue;
      }
    }
    // Operation 0 stores a low byte under high byte 0, operation 1 a low byte under the common
    // high byte, and operation 2 the low and then the high byte.
    char16_t unit = name[d];
    if ((unit >> 8) == 0)
      builder.Operation(0, {uint8_t(unit)});
    else if ((unit >> 8) == high)
      builder.Operation(1, {uint8_t(unit)});
    else
      builder.Operation(2, {uint8_t(unit), uint8_t(unit >> 8)});
    d++;
  }
  return builder.Take();
}

// ---- Name field -----------------------------------------------------------------

std::string NarrowFormOf(std::u16string_view name) {
  std::string narrow;
  // Each UTF-16 unit gives exactly one byte, so a surrogate pair becomes two underscores and
  // positions stay aligned with the name.
  for (char16_t unit : name) narrow.push_back(unit < 0x80 ? char(unit) : '_');
  return narrow;
}

namespace {

bool IsPlainAscii(std::u16string_view name) {
  for (char16_t unit : name)
    if (unit >= 0x80) return false;
  return true;
}

[[noreturn]] void NameTooLong(std::u16string_view name, const char* why) {
  throw std::invalid_argument("name too long to store (" + std::string(why) + "): " + Utf16ToUtf8(name));
}

}  // namespace

NameField EncodeNameField(std::u16string_view name, NameForm form, const std::optional<std::string>& narrowGiven) {
  if (name.empty()) throw std::invalid_argument("empty entry name");
  for (char16_t unit : name)
    if (unit == 0) throw std::invalid_argument("entry name holds a NUL");
  if (form == NameForm::Auto) form = IsPlainAscii(name) ? NameForm::NarrowOnly : NameForm::Packed;

  // A given narrow name is used as is and may differ in length from the name; past its end the
  // packed encoding simply finds no base bytes to match.
  std::string narrow = narrowGiven ? *narrowGiven : NarrowFormOf(name);
  // In the packed form a NUL ends the narrow name ahead of the packed bytes, so a NUL inside it
  // would end it early.
  if (narrow.find('\0') != std::string::npos) throw std::invalid_argument("narrow name holds a NUL");

  NameField field;
  switch (form) {
    case NameForm::Auto:
    case NameForm::NarrowOnly:
      if (narrow.size() > kMaxNarrowName) NameTooLong(name, "more than 1023 bytes");
      field.bytes.assign(narrow.begin(), narrow.end());
      break;
    case NameForm::Utf8: {
      // The UTF-8 decoder keeps one of its 1023 units for the terminator.
      if (name.size() > kMaxNarrowName - 1) NameTooLong(name, "more than 1022 UTF-16 units");
      std::string utf8 = Utf16ToUtf8(name);
      field.bytes.assign(utf8.begin(), utf8.end());
      field.unicode = true;
      break;
    }
    case NameForm::Packed: {
      if (narrow.size() > kMaxNarrowName) NameTooLong(name, "more than 1023 bytes");
      if (name.size() > kMaxNarrowName) NameTooLong(name, "more than 1023 UTF-16 units");
      field.bytes.assign(narrow.begin(), narrow.end());
      field.bytes.push_back(0);
      PutBytes(field.bytes, EncodePackedName(narrow, name));
      field.unicode = true;
      break;
    }
  }
  // Checked on the finished field, because the narrow name, NUL and packed bytes together can pass
  // this limit even when each part is within its own.
  if (field.bytes.size() > kMaxNameField) NameTooLong(name, "name field over 4095 bytes");
  return field;
}

// ---- Storable names ---------------------------------------------------------------

namespace {

bool StartsWithReservedPrefix(std::u16string_view component) {
  static constexpr std::u16string_view kPrefix = u"__kov_";
  // Only ASCII capitals are folded, so "__KOV_" matches as well.
  if (component.size() < kPrefix.size()) return false;
  for (size_t i = 0; i < kPrefix.size(); i++) {
    char16_t c = component[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> WhyNameCannotBeStored(std::u16string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > kMaxNarrowName - 1) return "the name is longer than 1022 characters";
  std::string utf8;
  try {
    utf8 = Utf16ToUtf8(name);
  } catch (const std::invalid_argument&) {
    return "the name is not valid Unicode";
  }
  if (utf8.size() > kMaxNarrowName) return "the name is longer than 1023 bytes in UTF-8";

  size_t start = 0;
  // The test is <= so that a trailing backslash yields a last, empty component that is refused:
  // "a\b\" splits into "a", "b" and "". A leading backslash gives an empty first component.
  while (start <= name.size()) {
    size_t end = name.find(u'\\', start);
    if (end == std::u16string_view::npos) end = name.size();
    std::u16string_view component = name.substr(start, end - start);
    if (component.empty()) return "the name has an empty component";
    if (component == u"." || component == u"..") return "the name has a \".\" or \"..\" component";
    for (char16_t c : component) {
      if (c < 32) return "the name holds a control character";
      if (std::u16string_view(u"<>:\"|?*/").find(c) != std::u16string_view::npos)
        return "the name holds one of the characters < > : \" | ? * / that Windows names cannot hold";
    }
    if (component.back() == u' ' || component.back() == u'.')
      return "a name component ends with a space or a dot, which Windows drops";
    // Only the last component is tested, so "__kov_x\a" passes while "a\__KOV_x" does not.
    if (end == name.size() && StartsWithReservedPrefix(component))
      return "names beginning with \"__kov_\" are never extracted";
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace kovpack
