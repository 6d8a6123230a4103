/*
 * Tests AnswerOverwrite by handing it two scripted dialog functions that take prepared answers
 * from queues and count or record what they were given. The fixture resets install and cancel
 * state around each test, and Ask always puts the same question for sub\old.txt. The tests check
 * the letter each button yields, that sticky answers and script presets skip the dialog, that a
 * cancelled rename asks again and a long name is cut, and that a question nobody can see keeps the
 * file and logs it.
 */
#include "installer/overwrite_question.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "feedback/cancel_state.h"
#include "helpers/recording_ui_host.h"
#include "installer/install_state.h"

namespace {

// The dialogs' answers, in order, and what they were shown.
std::deque<int> replaceAnswers;
std::deque<std::string> renameAnswers;  // "" is Cancel
int replaceShown = 0;
size_t renameCapacity = 0;

int ScriptedReplace(const OverwriteQuestion&) {
  replaceShown++;
  // With nothing scripted this reports the dialog as not shown, which is the path the last test
  // relies on.
  if (replaceAnswers.empty()) return kReplaceNotShown;
  int answer = replaceAnswers.front();
  replaceAnswers.pop_front();
  return answer;
}

bool ScriptedRename(const char* name, char* newName, size_t capacity) {
  // Recorded so a test can check the capacity AnswerOverwrite passes down.
  renameCapacity = capacity;
  // Each Rename button a test scripts needs a matching entry here.
  std::string typed = renameAnswers.front();
  renameAnswers.pop_front();
  if (typed.empty()) return false;
  // Copies at most capacity - 1 characters and terminates, so an over-long typed name is cut
  // instead of overrunning newName.
  std::strncpy(newName, typed.c_str(), capacity - 1);
  newName[capacity - 1] = 0;
  return true;
}

class OverwriteQuestionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInstallState();
    SetCancelState(CancelState::None);
    replaceAnswers.clear();
    renameAnswers.clear();
    replaceShown = 0;
  }
  void TearDown() override {
    ResetInstallState();
    SetCancelState(CancelState::None);
  }
  char Ask() {
    newName[0] = 0;
    return AnswerOverwrite({"sub\\old.txt", 10, 0, false}, newName, sizeof newName, ScriptedReplace, ScriptedRename);
  }
  RecordingUiHost ui;
  char newName[1024];
};

TEST_F(OverwriteQuestionTest, EachButtonsAnswer) {
  struct Case {
    int button;
    char answer;
  };
  for (Case c : {Case{kReplaceYes, 'Y'}, Case{kReplaceNo, 'N'}}) {
    replaceAnswers = {c.button};
    EXPECT_EQ(Ask(), c.answer);
  }
  // One dialog per Yes or No: neither answer is remembered for the next question.
  EXPECT_EQ(replaceShown, 2);
  EXPECT_EQ(PresetOverwriteAnswer(), 0);  // neither is sticky
  EXPECT_EQ(GetCancelState(), CancelState::None);

  replaceAnswers = {kReplaceCancel};
  EXPECT_EQ(Ask(), 'C');
  EXPECT_EQ(GetCancelState(), CancelState::Requested);
}

TEST_F(OverwriteQuestionTest, YesToAllAndNoToAllAnswerEveryLaterQuestion) {
  replaceAnswers = {kReplaceYesToAll};
  EXPECT_EQ(Ask(), 'Y');
  EXPECT_EQ(Ask(), 'Y');
  EXPECT_EQ(Ask(), 'Y');
  // The dialog is shown once; the sticky answer serves the later questions.
  EXPECT_EQ(replaceShown, 1);

  // Clears the remembered Yes to All, so No to All starts from a fresh question.
  ResetInstallState();
  replaceShown = 0;
  replaceAnswers = {kReplaceNoToAll};
  EXPECT_EQ(Ask(), 'N');
  EXPECT_EQ(Ask(), 'N');
  EXPECT_EQ(Ask(), 'N');
  EXPECT_EQ(replaceShown, 1);
}

TEST_F(OverwriteQuestionTest, ScriptPresetsAreNeverAsked) {
  GetInstallState().overwriteAll = true;
  EXPECT_EQ(Ask(), 'Y');
  GetInstallState().overwriteAll = false;
  GetInstallState().skipExisting = true;
  EXPECT_EQ(Ask(), 'N');
  EXPECT_EQ(replaceShown, 0);
}

TEST_F(OverwriteQuestionTest, RenameTakesAtMost79CharactersAndCancelAsksAgain) {
  // Rename, then Cancel in the rename dialog, then an empty name (also Cancel):
  // the question comes back each time; then a long name is cut.
  replaceAnswers = {kReplaceRename, kReplaceRename, kReplaceRename};
  renameAnswers = {"", "", std::string(100, 'n')};
  EXPECT_EQ(Ask(), 'R');
  // Two cancelled renames each bring the question back, so three dialogs are shown in all.
  EXPECT_EQ(replaceShown, 3);
  EXPECT_EQ(renameCapacity, kRenameCapacity);
  EXPECT_EQ(std::string(newName), std::string(79, 'n'));
}

TEST_F(OverwriteQuestionTest, NobodyToAskKeepsTheFileAndLogsIt) {
  EXPECT_EQ(Ask(), 'N');  // the dialog could not be shown: no endless asking
  ASSERT_EQ(ui.lines.size(), 1u);
  // The backslash in the question's path is logged as a forward slash.
  EXPECT_EQ(ui.lines[0], "Skipping sub/old.txt");
}

}  // namespace
