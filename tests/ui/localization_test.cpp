// Translation blocks in the module file: the keys, the scan for the marker
// (chunk borders, the archive signature met first), escapes and line ends,
// lookups that cut to the buffer, and the size and layout entries.
#include "ui/localization.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "helpers/temp_folder.h"

namespace {

// Put together at run time, so that this program's image holds neither.
const std::string kMarkerLine = std::string(3, '*') + "messages" + std::string(3, '*');
const std::string kSignature = std::string("Kov") + "!\x1a\x07";

constexpr size_t kChunkStep = 8192 - 16;

class Localization : public ::testing::Test {
 protected:
  void TearDown() override { FreeLocalization(); }

  // Writes `bytes` as a module file and loads it.
  bool Load(const std::string& bytes) {
    std::ofstream(folder_ / "module", std::ios::binary) << bytes;
    return LoadLocalization((folder_ / "module").c_str());
  }
  // A module of `padding` filler bytes followed by a block of these lines.
  bool LoadBlock(const std::string& lines, size_t padding = 100) {
    return Load(std::string(padding, 'M') + kMarkerLine + "\r\n" + lines);
  }

  static std::string Message(const char* english, size_t capacity = 256) {
    std::string out(capacity, '\xff');
    Localize(english, out.data(), capacity, nullptr, kMessageKind);
    return out.c_str();
  }
  static std::string DialogText(const char* dialog, const char* english, size_t capacity = 1024) {
    std::string out(capacity, '\xff');
    Localize(english, out.data(), capacity, dialog, kDialogKind);
    return out.c_str();
  }
  static std::string Key(char kind, const char* context, const char* text) {
    char key[9];
    LocalizationKey(kind, context, text, key);
    return key;
  }

  TempFolder folder_;
};

TEST_F(Localization, KeysOfKnownTexts) {
  EXPECT_EQ(Key(kMessageKind, nullptr, "Not enough memory"), "009537bf");
  EXPECT_EQ(Key(kDialogKind, "STARTDLG", ""), "3478d231");
  EXPECT_EQ(Key(kDialogKind, kLayoutContext, kLayoutText), "50a17ae8");
  // The context is part of the key: the same text in two dialogs has two keys.
  EXPECT_NE(Key(kDialogKind, "STARTDLG", "Cancel"), Key(kDialogKind, "RENAMEDLG", "Cancel"));
  EXPECT_NE(Key(kDialogKind, nullptr, "Cancel"), Key(kMessageKind, nullptr, "Cancel"));
}

TEST_F(Localization, WithoutABlockTextsStayEnglish) {
  EXPECT_FALSE(Load(std::string(20000, 'M')));
  EXPECT_FALSE(HasLocalization());
  EXPECT_EQ(Message("Not enough memory"), "Not enough memory");
  EXPECT_FALSE(LocalizationRightToLeft());
  EXPECT_FALSE(LoadLocalization((folder_ / "missing").c_str()));
  EXPECT_FALSE(Load("short"));
}

TEST_F(Localization, MessagesAndDialogTextsAreReplaced) {
  ASSERT_TRUE(LoadBlock(Key(kMessageKind, nullptr, "Not enough memory") + "=\"Zu wenig Speicher\"\r\n" +
                        Key(kDialogKind, "STARTDLG", "Install") + "=\"Installieren\"\r\n" +
                        Key(kDialogKind, "STARTDLG", "Bro&wse...") + "=\"&Durchsuchen...\"\r\n"));
  EXPECT_EQ(Message("Not enough memory"), "Zu wenig Speicher");
  EXPECT_EQ(DialogText("STARTDLG", "Install"), "Installieren");
  EXPECT_EQ(DialogText("STARTDLG", "Bro&wse..."), "&Durchsuchen...");
  // Another dialog, another kind, an unknown text: no translation.
  EXPECT_EQ(DialogText("LICENSEDLG", "Install"), "Install");
  EXPECT_EQ(Message("Install"), "Install");
  EXPECT_EQ(Message("Cancel"), "Cancel");
}

TEST_F(Localization, LineShapes) {
  const std::string key = Key(kMessageKind, nullptr, "Not enough memory");
  struct Case {
    const char* name;
    std::string lines;
    std::string expected;
  };
  const Case cases[] = {
      {"first of two entries wins", key + "=\"first\"\n" + key + "=\"second\"\n", "first"},
      {"LF, CR and CR LF all end lines", "x\r" + key + "=\"found\"\r\n", "found"},
      {"upper-case key", "009537BF=\"no\"\n", "Not enough memory"},
      {"blank before the key", " " + key + "=\"no\"\n", "Not enough memory"},
      {"no quote after =", key + "=yes\"\n", "Not enough memory"},
      {"blank around =", key + " = \"no\"\n", "Not enough memory"},
      {"after comment lines", "; a comment\n\n\n# another\n" + key + "=\"yes\"\n", "yes"},
      {"text after the closing quote", key + "=\"yes\" trailing\n", "yes"},
      {"last line without a line end", key + "=\"last\"", "last"},
      {"empty translation", key + "=\"\"\n", ""},
      // Without a closing quote the rest of the line stays, its form feed too.
      {"no closing quote", key + "=\"open\nnext", "open\x0C"},
      {"no closing quote on the last line", key + "=\"open", "open"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadBlock(c.lines)) << c.name;
    EXPECT_EQ(Message("Not enough memory"), c.expected) << c.name;
  }
}

TEST_F(Localization, Escapes) {
  const std::string key = Key(kMessageKind, nullptr, "Not enough memory");
  struct Case {
    const char* value;  // as written between the quotes
    const char* text;
  };
  const Case cases[] = {
      {"Nicht genug\\nSpeicher", "Nicht genug\nSpeicher"},  // the memory message in two lines
      {"a\\rb\\tc", "a\rb\tc"},
      {"say \\\"hi\\\" now", "say \"hi\" now"},               // escaped quotes survive
      {"say \"hi\" now", "say \"hi\" now"},                   // so do plain ones: only the last is cut
      {"back\\\\slash", "back\\slash"},
      {"keep \\x and \\0", "keep \\x and \\0"},               // unknown escapes stay as written
      {"ends in \\\\", "ends in \\"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadBlock(key + "=\"" + c.value + "\"\r\n"));
    EXPECT_EQ(Message("Not enough memory"), c.text) << c.value;
  }
}

TEST_F(Localization, EscapedLineEndsDoNotEndTheEntry) {
  const std::string memory = Key(kMessageKind, nullptr, "Not enough memory");
  const std::string close = Key(kMessageKind, nullptr, "Close");
  ASSERT_TRUE(LoadBlock(memory + "=\"one\\r\\ntwo\"\r\n" + close + "=\"Schliessen\"\r\n"));
  EXPECT_EQ(Message("Not enough memory"), "one\r\ntwo");
  EXPECT_EQ(Message("Close"), "Schliessen");
}

TEST_F(Localization, TextsLongerThanTheirBufferAreCut) {
  const std::string key = Key(kMessageKind, nullptr, "Not enough memory");
  ASSERT_TRUE(LoadBlock(key + "=\"abcdefghij\"\r\n"));
  EXPECT_EQ(Message("Not enough memory", 6), "abcde");
  EXPECT_EQ(Message("Not enough memory", 12), "abcdefghij");
  EXPECT_EQ(Message("Not enough memory", 1), "");
  // A cut that loses the closing quote leaves the cut at an inner quote.
  ASSERT_TRUE(LoadBlock(key + "=\"ab\\\"cdefghij\"\r\n"));
  EXPECT_EQ(Message("Not enough memory", 8), "ab");
  // The last line, without a form feed, gives at most 255 bytes.
  ASSERT_TRUE(LoadBlock(key + "=\"" + std::string(400, 'x')));
  EXPECT_EQ(Message("Not enough memory", 1024), std::string(255, 'x'));
  // Untranslated texts are cut the same way.
  FreeLocalization();
  EXPECT_EQ(Message("Not enough memory", 4), "Not");
}

TEST_F(Localization, InPlace) {
  ASSERT_TRUE(LoadBlock(Key(kMessageKind, nullptr, "Close") + "=\"Schliessen\"\n"));
  char buffer[256] = "Close";
  Localize(buffer, buffer, sizeof buffer, nullptr, kMessageKind);
  EXPECT_STREQ(buffer, "Schliessen");
  char untranslated[256] = "Error";
  Localize(untranslated, untranslated, sizeof untranslated, nullptr, kMessageKind);
  EXPECT_STREQ(untranslated, "Error");
}

TEST_F(Localization, TheBlockEndsAtAZeroByteOrAfter64KiB) {
  const std::string memory = Key(kMessageKind, nullptr, "Not enough memory");
  const std::string close = Key(kMessageKind, nullptr, "Close");
  ASSERT_TRUE(LoadBlock(memory + "=\"yes\"\n" + std::string(1, '\0') + close + "=\"no\"\n"));
  EXPECT_EQ(Message("Not enough memory"), "yes");
  EXPECT_EQ(Message("Close"), "Close");

  // 65536 bytes from the marker on: an entry that ends exactly there counts,
  // one that ends a byte later is cut off (it keeps the part inside).
  const std::string head = kMarkerLine + "\r\n";
  const std::string inside = memory + "=\"inside!\"\n";
  const std::string crossing = close + "=\"outside\"\n";
  const size_t crossingPartInside = 16;  // key, =", "outsid"
  std::string fill = std::string(65536 - head.size() - inside.size() - crossingPartInside - 1, ';') + "\n";
  ASSERT_TRUE(Load(head + fill + inside + crossing));
  EXPECT_EQ(Message("Not enough memory"), "inside!");
  EXPECT_EQ(Message("Close"), "outsid");
}

TEST_F(Localization, MarkerAnywhereInTheScannedChunks) {
  const std::string key = Key(kMessageKind, nullptr, "Close");
  struct Case {
    size_t position;
    bool found;
  };
  const Case cases[] = {
      {0, true},
      {kChunkStep - 1, true},
      {8192 - 13, true},  // the last 13 bytes of the first chunk
      {8192 - 5, true},   // across the first chunk border
      {8192, true},
      {3 * kChunkStep + 8190, true},
      {63 * kChunkStep + kChunkStep, true},  // the last place the 64th chunk looks at
      {63 * kChunkStep + kChunkStep + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(LoadBlock(key + "=\"Schliessen\"\n", c.position), c.found);
    EXPECT_EQ(Message("Close"), c.found ? "Schliessen" : "Close");
  }
}

TEST_F(Localization, TheArchiveSignatureEndsTheScan) {
  const std::string entry = Key(kMessageKind, nullptr, "Close") + "=\"Schliessen\"\n";
  const std::string block = kMarkerLine + "\n" + entry;
  struct Case {
    const char* name;
    std::string file;
    bool found;
  };
  const Case cases[] = {
      {"marker after the archive", std::string(100, 'M') + kSignature + '\0' + std::string(300, 'A') + block, false},
      {"six signature bytes suffice", std::string(100, 'M') + kSignature + "x" + std::string(300, 'A') + block, false},
      {"signature across a chunk border", std::string(8192 - 3, 'M') + kSignature + '\0' + block, false},
      {"signature inside the block", std::string(100, 'M') + block + kSignature + '\0' + std::string(300, 'A'), true},
      {"marker first, archive later", std::string(100, 'M') + block + std::string(9000, 'M') + kSignature, true},
      {"five signature bytes do not count", std::string(100, 'M') + kSignature.substr(0, 5) + "\x08" + block, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.file), c.found) << c.name;
    EXPECT_EQ(Message("Close"), c.found ? "Schliessen" : "Close") << c.name;
  }
}

TEST_F(Localization, LayoutEntry) {
  const std::string layout = Key(kDialogKind, kLayoutContext, kLayoutText);
  struct Case {
    const char* value;
    bool rightToLeft;
  };
  const Case cases[] = {{"RTL", true}, {"LTR", false}, {"rtl", false}, {"RTL ", false}, {"", false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadBlock(layout + "=\"" + c.value + "\"\n"));
    EXPECT_EQ(LocalizationRightToLeft(), c.rightToLeft) << c.value;
  }
  FreeLocalization();
  EXPECT_FALSE(LocalizationRightToLeft());
}

TEST_F(Localization, SizeEntry) {
  ASSERT_TRUE(LoadBlock(Key(kDialogKind, "STARTDLG", "") + "=\"120*110\"\n" + Key(kDialogKind, "RENAMEDLG", "") +
                        "=\"130\"\n"));
  DialogScale start = LookUpDialogScale("STARTDLG");
  EXPECT_EQ(start.x, 120);
  EXPECT_EQ(start.y, 110);
  EXPECT_TRUE(start.Scaling());
  EXPECT_FALSE(LookUpDialogScale("RENAMEDLG").Scaling());   // no asterisk: no change
  EXPECT_FALSE(LookUpDialogScale("LICENSEDLG").Scaling());  // no entry
}

TEST(DialogScale, ParsedValues) {
  struct Case {
    const char* value;
    int x, y;
  };
  const Case cases[] = {
      {"120*110", 120, 110}, {"100*100", 100, 100}, {"150", 100, 100}, {"", 100, 100}, {"*", 0, 0},
      {"90*", 90, 0},        {"x*80", 0, 80},      {"125%*115%", 125, 115},           {" 120*110", 0, 110},
  };
  for (const Case& c : cases) {
    DialogScale scale = ParseDialogScale(c.value);
    EXPECT_EQ(scale.x, c.x) << c.value;
    EXPECT_EQ(scale.y, c.y) << c.value;
  }
  EXPECT_FALSE(ParseDialogScale("100*100").Scaling());
  EXPECT_TRUE(ParseDialogScale("100*101").Scaling());
}

TEST(DialogScale, DialogAndControlArithmetic) {
  // A dialog whose frame is 3 pixels each side and whose caption is 20 high;
  // rectangles as the system reports them (right and bottom exclusive).
  const PixelRect window = {200, 100, 200 + 606, 100 + 376};
  const int clientWidth = 600, clientHeight = 350;
  DialogBorders borders = MeasureDialogBorders(window, clientWidth, clientHeight);
  EXPECT_EQ(borders.width, 7);    // 607 - 600: the two frames and the one extra pixel
  EXPECT_EQ(borders.height, 27);  // 377 - 350

  const DialogScale wider = ParseDialogScale("120*110");
  PixelBox size = ScaledDialogSize(wider, borders, clientWidth, clientHeight);
  EXPECT_EQ(size.width, 720 + 7);
  EXPECT_EQ(size.height, 385 + 27);

  const int captionHeight = borders.height - 3;  // less the frame
  struct Case {
    PixelRect control;
    PixelBox expected;
  };
  const Case cases[] = {
      // At client (100, 30), 264 x 131 (265 x 132 measured): 20 % wider, 10 % higher.
      {{303, 154, 303 + 264, 154 + 131}, {120, 33, 318, 145}},
      {{203, 124, 203 + 9, 124 + 9}, {0, 0, 12, 11}},
      // Left of and above the client area: products round toward zero.
      {{201, 120, 211, 130}, {-2, -4, 13, 12}},
  };
  for (const Case& c : cases) {
    PixelBox box = ScaledControlBox(wider, window, borders.width, captionHeight, c.control);
    EXPECT_EQ(box.x, c.expected.x);
    EXPECT_EQ(box.y, c.expected.y);
    EXPECT_EQ(box.width, c.expected.width);
    EXPECT_EQ(box.height, c.expected.height);
  }
  // 100 % leaves a control where it is (one pixel larger, as measured).
  PixelBox same = ScaledControlBox(DialogScale(), window, borders.width, captionHeight, {303, 154, 567, 285});
  EXPECT_EQ(same.x, 100);
  EXPECT_EQ(same.y, 30);
  EXPECT_EQ(same.width, 265);
  EXPECT_EQ(same.height, 132);
}

}  // namespace
