#include "feedback/messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "errors/error_state.h"
#include "feedback/cancel_state.h"
#include "helpers/recording_ui_host.h"
#include "platform/platform.h"

namespace {

TEST(LoadMessage, EightBuffersRotate) {
  const char* first = LoadMessage(MSG_EXTRACTING);
  EXPECT_STREQ(first, "Extracting %s");
  for (int i = 0; i < 7; i++) LoadMessage(MSG_CLOSE);
  EXPECT_STREQ(first, "Extracting %s");  // still valid after seven more
  LoadMessage(MSG_CLOSE);
  EXPECT_STREQ(first, "Close");  // the ninth took its buffer
  EXPECT_STREQ(LoadMessage(MSG_SEEK_ERROR), "");
}

TEST(Log, ErrorLinesAreCountedAndCutAndEmptyTextsShowNothing) {
  RecordingUiHost ui;
  SetCancelState(CancelState::None);
  int before = ErrorMessageCount();
  ReportError(nullptr, LoadMessage(MSG_SEEK_ERROR), "x");  // id without text
  EXPECT_TRUE(ui.lines.empty());

  std::string longName(2000, 'n');
  ReportError(nullptr, "%s%%", longName.c_str());
  ASSERT_EQ(ui.errorLines.size(), 1u);
  EXPECT_EQ(ui.errorLines[0], std::string(1023, 'n'));

  LogError(nullptr);  // counts without a line
  LogMessage("%s plain", "a");
  EXPECT_EQ(ErrorMessageCount(), before + 2);
  EXPECT_EQ(ui.errorLines.size(), 1u);
  ASSERT_EQ(ui.lines.size(), 2u);
  EXPECT_EQ(ui.lines[1], "a plain");
}

TEST(Progress, PercentOfTheLow32Bits) {
  RecordingUiHost ui;
  SetCancelState(CancelState::None);
  SetProgress(6000000, 3000000);
  SetProgress(100, 200);
  SetProgress(0, 5);
  SetProgress(1000, 333);
  SetProgress(0x100000000ull + 100, 50);  // only the low 32 bits count
  EXPECT_EQ(ui.progress, (std::vector<int>{50, 100, 0, 33, 50}));
}

TEST(Progress, ExtractingLineAndVolumeLine) {
  RecordingUiHost ui;
  SetCancelState(CancelState::None);
  EXPECT_TRUE(ShowExtractingFile("dir\\a.txt", false));
  EXPECT_TRUE(ShowExtractingFile("b.txt", true));
  ShowVolumeLine("C:\\setup\\data%s.k00");
  SetCancelState(CancelState::Requested);
  EXPECT_FALSE(ShowExtractingFile("c.txt", false));
  SetCancelState(CancelState::None);
  ASSERT_GE(ui.lines.size(), 3u);
  // The log shows the system's separator: "dir/a.txt" on Linux.
  EXPECT_EQ(ui.lines[0], std::string("Extracting dir") + platform::PathSeparator() + "a.txt");
  EXPECT_EQ(ui.lines[1], "Skipping b.txt");
  EXPECT_EQ(ui.lines[2], "Extracting from data%s.k00");
}

// Long work reports progress and checks for Cancel as often as it likes (the
// decoders do so every few symbols near the end of a file's data); the front
// end gets control by elapsed time only: the first time at once, then at most
// once per interval, and again as soon as an interval has passed.
TEST(Pump, TheFrontEndGetsControlByElapsedTime) {
  class CountingUi : public RecordingUiHost {
   public:
    void PumpMessages() override { pumps++; }
    int pumps = 0;
  } ui;
  SetCancelState(CancelState::None);
  platform::SleepMilliseconds(kPumpIntervalMs + 5);
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 200000; i++) {
    SetProgress(200000, uint64_t(i));
    PollCancel();
    PumpMessagesWhenDue();
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  EXPECT_GE(ui.pumps, 1);
  // Both clocks count whole milliseconds, each cut down, so an interval by the
  // tick count may end up to 2 ms before the same interval by this test's clock.
  const long kTruncationSlackMs = 2;
  EXPECT_LE(ui.pumps, 1 + (elapsed.count() + kTruncationSlackMs) / kPumpIntervalMs);
  EXPECT_EQ(ui.progress.size(), 200000u);  // what to show is always handed over

  int before = ui.pumps;
  platform::SleepMilliseconds(kPumpIntervalMs + 5);
  EXPECT_TRUE(ShowExtractingFile("late.txt", false));
  EXPECT_EQ(ui.pumps, before + 1);
}

}  // namespace
