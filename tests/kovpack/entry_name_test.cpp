#include "kovpack/entry_name.h"

#include <gtest/gtest.h>

#include <random>

#include "kovpack/format.h"

namespace kovpack {
namespace {

// The packed-name decoder as the format describes it: `field` is the whole
// name field (base name, NUL, encoded bytes), read through a 4096-byte work
// buffer; base-name bytes come from that buffer, bytes beyond the field are 0.
std::u16string DecodePackedName(const Bytes& field) {
  uint8_t work[4096] = {};
  size_t n = std::min<size_t>(field.size(), 4095);
  std::copy(field.begin(), field.begin() + n, work);
  size_t baseLength = 0;
  while (work[baseLength] != 0) baseLength++;
  const uint8_t* b = work;
  const uint8_t* e = work + baseLength + 1;
  size_t encodedSize = n - baseLength - 1;
  auto byteAt = [&](size_t p) -> unsigned { return p < encodedSize ? e[p] : 0; };

  const size_t m = 1024;
  char16_t w[1024];
  unsigned high = byteAt(0);
  size_t p = 1, d = 0;
  int flagBits = 0;
  unsigned flags = 0;
  while (p < encodedSize && d < m) {
    if (flagBits == 0) {
      flags = byteAt(p++);
      flagBits = 8;
    }
    switch (flags >> 6) {
      case 0: w[d++] = char16_t(byteAt(p++)); break;
      case 1: w[d++] = char16_t(byteAt(p++) + high * 256); break;
      case 2: w[d++] = char16_t(byteAt(p) + byteAt(p + 1) * 256); p += 2; break;
      case 3: {
        unsigned k = byteAt(p++);
        if (k & 0x80) {
          unsigned c = byteAt(p++);
          for (unsigned i = 0; i < (k & 0x7F) + 2 && d < m; i++, d++) w[d] = char16_t(((b[d] + c) & 0xFF) + high * 256);
        } else {
          for (unsigned i = 0; i < k + 2 && d < m; i++, d++) w[d] = char16_t(b[d]);
        }
        break;
      }
    }
    flags = (flags << 2) & 0xFF;
    flagBits -= 2;
  }
  if (d >= m) d = m - 1;
  return std::u16string(w, d);
}

TEST(PackedName, DecoderFollowsTheFormatExample) {
  // Base abc, NUL, high 0, flags 0xC0 (a copy run), length byte 1: abc.
  EXPECT_EQ(DecodePackedName({'a', 'b', 'c', 0, 0x00, 0xC0, 0x01}), u"abc");
}

TEST(PackedName, RoundTripsThroughTheDecoder) {
  const std::u16string names[] = {
      u"caf\u00e9.txt",
      u"sub\\caf\u00e9 \u20ac.txt",
      u"\u65e5\u672c\u8a9e\\\u30d5\u30a1\u30a4\u30eb.txt",    // one high byte for most units
      u"\u0416\u0443\u043a.\u4e2d\u6587\u00e9A",               // several high bytes
      u"emoji \U0001F600 and \U0001F680.txt",                   // surrogate pairs
      u"\u0100\u0101\u0102\u0103\u0104\u0105\u0106\u0107x",    // a shifted run of the base bytes
      std::u16string(1023, u'\u00e9'),                           // the longest name
      std::u16string(300, u'a') + u"\u00e9" + std::u16string(300, u'b'),  // runs longer than one length byte
  };
  for (const std::u16string& name : names) {
    NameField field = EncodeNameField(name, NameForm::Packed);
    ASSERT_TRUE(field.unicode);
    std::string narrow = NarrowFormOf(name);
    ASSERT_EQ(std::string(field.bytes.begin(), field.bytes.begin() + narrow.size()), narrow);
    EXPECT_EQ(DecodePackedName(field.bytes), name) << Utf16ToUtf8(name);
  }
}

// Random names against random narrow names (as another code page would give
// them), so that runs, shifted runs and all single-unit forms meet.
TEST(PackedName, RandomNamesAndBases) {
  std::mt19937 random(11);
  const char16_t alphabet[] = {u'a', u'b', u'\\', u'.', u'\u00e9', u'\u00ff', u'\u0100', u'\u0141', u'\u4e00',
                               u'\u4eff', u'\u4f00', u'\uff21', u'\u0430', u'\u0431', u'~'};
  for (int round = 0; round < 400; round++) {
    std::u16string name(1 + random() % 40, u' ');
    for (char16_t& c : name) c = alphabet[random() % std::size(alphabet)];
    std::string base = NarrowFormOf(name);
    for (char& c : base)
      if (random() % 3 == 0) c = char(1 + random() % 255);
    base.resize(random() % (name.size() + 5), 'z');
    NameField field = EncodeNameField(name, NameForm::Packed, base);
    ASSERT_EQ(DecodePackedName(field.bytes), name) << "round " << round;
  }
}

TEST(NameField, Forms) {
  NameField ascii = EncodeNameField(u"dir\\file.txt", NameForm::Auto);
  EXPECT_FALSE(ascii.unicode);
  EXPECT_EQ(std::string(ascii.bytes.begin(), ascii.bytes.end()), "dir\\file.txt");

  NameField utf8 = EncodeNameField(u"\u00e9t\u00e9", NameForm::Utf8);
  EXPECT_TRUE(utf8.unicode);
  EXPECT_EQ(utf8.bytes, Bytes({0xC3, 0xA9, 't', 0xC3, 0xA9}));

  NameField automatic = EncodeNameField(u"\u00e9t\u00e9", NameForm::Auto);
  EXPECT_TRUE(automatic.unicode);
  EXPECT_EQ(automatic.bytes[3], 0) << "packed: narrow name, NUL, encoding";

  // Buffer limits of the reader: 1023 units packed, 1022 through UTF-8.
  EXPECT_NO_THROW(EncodeNameField(std::u16string(1023, u'\u00e9'), NameForm::Packed));
  EXPECT_THROW(EncodeNameField(std::u16string(1024, u'\u00e9'), NameForm::Packed), std::invalid_argument);
  EXPECT_NO_THROW(EncodeNameField(std::u16string(1022, u'\u00e9'), NameForm::Utf8));
  EXPECT_THROW(EncodeNameField(std::u16string(1023, u'\u00e9'), NameForm::Utf8), std::invalid_argument);
  EXPECT_THROW(EncodeNameField(std::u16string(1024, u'a'), NameForm::NarrowOnly), std::invalid_argument);
}

TEST(NameField, Utf8Conversions) {
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
  EXPECT_EQ(Utf16ToUtf8(u"\xD83D\xDE00\u00e9"), "\xF0\x9F\x98\x80\xC3\xA9");
  for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xE2\x82"})
    EXPECT_THROW(Utf8ToUtf16(bad), std::invalid_argument) << bad;
}

TEST(NameField, NamesTheModuleCannotRestore) {
  for (const char16_t* good : {u"a.txt", u"dir\\sub\\file", u"caf\u00e9", u"a;1", u"x\\__kov_y\\z", u".profile"})
    EXPECT_FALSE(WhyNameCannotBeStored(good)) << Utf16ToUtf8(good);
  for (const char16_t* bad : {u"a:b", u"a?", u"a*", u"a<b", u"a|b", u"a\"b", u"tab\there", u"dir \\x", u"x.",
                              u"dir\\..\\x", u"dir\\\\x", u"\\x", u"__KOV_setup.exe", u"d\\__kov_x", u"a/b"})
    EXPECT_TRUE(WhyNameCannotBeStored(bad)) << Utf16ToUtf8(bad);
  EXPECT_TRUE(WhyNameCannotBeStored(std::u16string(1023, u'a')));
  EXPECT_TRUE(WhyNameCannotBeStored(std::u16string(400, u'\u4e00'))) << "over 1023 bytes in UTF-8";
}

}  // namespace
}  // namespace kovpack
