/*
 * Tests the message layer: LoadMessage hands out message text from a rotating set of buffers,
 * ReportError, LogError and LogMessage feed a log and an error counter, SetProgress turns counts
 * into percentages, and ShowExtractingFile reports cancellation. Each test creates a RecordingUi
 * first, and the output reaching the UI lands in its log and progress lists, where the test checks
 * it.
 */
#include "ui/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/cancel_state.h"
#include "helpers/recording_ui.h"

namespace {

// Seven more calls leave the first pointer's text intact, and the eighth later call reuses its
// buffer. An id with no text gives an empty string, not a null pointer.
TEST(LoadMessage, EightBuffersRotate) {
  const char* first = LoadMessage(MSG_EXTRACTING);
  EXPECT_STREQ(first, "Extracting %s");
  for (int i = 0; i < 7; i++) LoadMessage(MSG_CLOSE);
  EXPECT_STREQ(first, "Extracting %s");  // still valid after seven more
  LoadMessage(MSG_CLOSE);
  EXPECT_STREQ(first, "Close");  // the ninth took its buffer
  EXPECT_STREQ(LoadMessage(MSG_SEEK_ERROR), "");
}

// A format made of an empty message text shows no line. The 2000-character name plus "%" is cut to
// 1023 characters, so the percent sign never appears.
TEST(Log, ErrorLinesAreCountedAndCutAndEmptyTextsShowNothing) {
  RecordingUi ui;
  int before = ErrorMessageCount();
  ReportError(nullptr, LoadMessage(MSG_SEEK_ERROR), "x");  // id without text
  EXPECT_TRUE(ui.log.empty());

  std::string longName(2000, 'n');
  ReportError(nullptr, "%s%%", longName.c_str());
  ASSERT_EQ(ui.log.size(), 1u);
  EXPECT_TRUE(ui.log[0].isError);
  EXPECT_EQ(ui.log[0].text, std::string(1023, 'n'));

  LogError(nullptr);  // counts without a line
  LogMessage("%s plain", "a");
  EXPECT_EQ(ErrorMessageCount(), before + 2);
  ASSERT_EQ(ui.log.size(), 2u);
  EXPECT_FALSE(ui.log[1].isError);
  EXPECT_EQ(ui.log[1].text, "a plain");
}

// The first argument is the total and the second is the amount done. 3000000 of 6000000 gives 50,
// 200 of 100 is capped at 100, a zero total gives 0, 333 of 1000 truncates to 33, and a total of
// 2^32+100 counts as 100, so 50 of it is 50.
TEST(Progress, PercentOfTheLow32Bits) {
  RecordingUi ui;
  SetProgress(6000000, 3000000);
  SetProgress(100, 200);
  SetProgress(0, 5);
  SetProgress(1000, 333);
  SetProgress(0x100000000ull + 100, 50);  // only the low 32 bits count
  EXPECT_EQ(ui.progress, (std::vector<int>{50, 100, 0, 33, 50}));
}

// The volume line keeps only the part after the last backslash, with "%s" left as is. The cancel
// state is reset before the checks so later tests start with no cancellation.
TEST(Progress, ExtractingLineAndVolumeLine) {
  RecordingUi ui;
  EXPECT_TRUE(ShowExtractingFile("dir\\a.txt", false));
  EXPECT_TRUE(ShowExtractingFile("b.txt", true));
  ShowVolumeLine("C:\\setup\\data%s.k00");
  SetCancelState(CancelState::Requested);
  EXPECT_FALSE(ShowExtractingFile("c.txt", false));
  SetCancelState(CancelState::None);
  ASSERT_GE(ui.log.size(), 3u);
  EXPECT_EQ(ui.log[0].text, "Extracting dir\\a.txt");
  EXPECT_EQ(ui.log[1].text, "Skipping b.txt");
  EXPECT_EQ(ui.log[2].text, "Extracting from data%s.k00");
}

}  // namespace
