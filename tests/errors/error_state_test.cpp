#include "errors/error_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "feedback/cancel_state.h"
#include "feedback/messages.h"
#include "fs/disk_file.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

TEST(RecordError, LaterCodesReplaceEarlierOnesByPrecedence) {
  struct {
    std::vector<int> recorded;
    int expected;
  } cases[] = {
      {{9, 1}, 9},   {{1, 2}, 2},     {{2, 3}, 3},   {{255, 1}, 255}, {{255, 2}, 255},
      {{255, 9}, 9}, {{1, 255}, 1},   {{3, 9}, 9},   {{9, 3}, 3},     {{2, 1}, 2},
      {{0}, 0},      {{6, 1, 2}, 6},  {{1}, 1},      {{255}, 255},    {{8, 255}, 8},
  };
  for (auto& c : cases) {
    ResetErrorState();
    for (int code : c.recorded) RecordError(code);
    EXPECT_EQ(CurrentExitCode(), c.expected) << ::testing::PrintToString(c.recorded);
  }
  ResetErrorState();
  EXPECT_EQ(CurrentExitCode(), 0);
}

// The fatal exit ends the process with its own code, after deleting outputs that
// were created and not finished; files that were only opened stay.
TEST(FatalExit, RemovesUnfinishedOutputsAndEndsWithItsOwnCode) {
  TempFolder folder;
  std::string unfinished = (folder / "unfinished.bin").string();
  std::string finished = (folder / "finished.bin").string();
  EXPECT_EXIT(
      {
        DiskFile done;
        done.Create(finished.c_str(), nullptr);
        done.Write("ok", 2);
        done.Close();
        DiskFile input;
        input.Open(finished.c_str(), nullptr);
        DiskFile output;
        output.Create(unfinished.c_str(), nullptr);
        output.Write("partial", 7);
        RecordError(EXIT_CREATE);
        ReportReadError("archive");  // fatal 2, although 9 is recorded and stays
      },
      ::testing::ExitedWithCode(2), "");
  EXPECT_FALSE(fs::exists(unfinished));
  EXPECT_TRUE(fs::exists(finished));  // closed, and open for reading at the exit
}

TEST(Reports, ErrorLinesAreSilentAfterCancelExceptTheMemoryMessage) {
  RecordingUiHost ui;
  SetCancelState(CancelState::None);
  int before = ErrorMessageCount();
  ReportCreateError("a.txt");
  ASSERT_EQ(ui.errorLines, std::vector<std::string>{"Cannot create a.txt"});

  SetCancelState(CancelState::Requested);
  ReportCreateError("b.txt");
  LogError("%s", LoadMessage(MSG_NOT_ENOUGH_MEMORY));  // what the memory report writes
  SetCancelState(CancelState::None);
  EXPECT_EQ(ui.errorLines, (std::vector<std::string>{"Cannot create a.txt", "Not enough memory"}));
  EXPECT_EQ(ErrorMessageCount(), before + 2);
}

TEST(Reports, MemoryReportEndsWithCodeEightAfterCancelToo) {
  EXPECT_EXIT(
      {
        SetCancelState(CancelState::Requested);
        ReportMemoryError();
      },
      ::testing::ExitedWithCode(8), "");
}

// A requested cancel ends the work at the first check, however soon after the
// work began.
TEST(PollCancel, ARequestedCancelEndsTheRunAtTheNextCheck) {
  EXPECT_EXIT(
      {
        RecordingUiHost ui;
        SetCancelState(CancelState::None);
        PollCancel();
        SetCancelState(CancelState::Requested);
        PollCancel();
        std::fprintf(stderr, "the check let the work go on");
        platform::ExitProcess(0);
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
