// The password question: -P answers without a dialog, the first password typed
// answers every later question of either kind, and Cancel asks the run to stop.
#include "feedback/password_question.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "feedback/cancel_state.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"

namespace {

constexpr size_t kCapacity = 128;

// A front end whose dialog cannot be shown.
class NoDialogUi : public RecordingUiHost {
 public:
  PasswordDialogResult RunPasswordDialog(PasswordKind, const char*, char*, size_t) override {
    passwordQuestions++;
    return PasswordDialogResult::NotShown;
  }
};

class PasswordQuestionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    SetPasswordMemory(password, typedPassword, kCapacity);
  }
  void TearDown() override { ResetProcessState(); }

  // Asks once; the answer, or "<none>" when AskPassword says there is none.
  std::string Ask(PasswordKind kind) {
    char output[kCapacity];
    std::memset(output, 'x', sizeof output);
    bool given = AskPassword(kind, "archive.exe", output, sizeof output);
    EXPECT_EQ(given, output[0] != 0);
    return given ? std::string(output) : "<none>";
  }

  char password[kCapacity] = {};
  char typedPassword[kCapacity] = {};
};

TEST_F(PasswordQuestionTest, PasswordFromTheCommandLineNeverShowsTheDialog) {
  RecordingUiHost ui;
  std::strcpy(password, "from -p");
  EXPECT_EQ(Ask(PasswordKind::ArchiveHeaders), "from -p");
  EXPECT_EQ(Ask(PasswordKind::File), "from -p");
  EXPECT_EQ(ui.passwordQuestions, 0);
}

TEST_F(PasswordQuestionTest, FirstTypedPasswordAnswersEveryLaterQuestion) {
  RecordingUiHost ui;
  ui.passwords = {"typed", "never asked"};
  EXPECT_EQ(Ask(PasswordKind::ArchiveHeaders), "typed");
  EXPECT_EQ(Ask(PasswordKind::File), "typed");
  EXPECT_EQ(Ask(PasswordKind::File), "typed");
  EXPECT_EQ(ui.passwordQuestions, 1);
  EXPECT_STREQ(password, "typed");
  EXPECT_STREQ(typedPassword, "typed");
  EXPECT_EQ(GetCancelState(), CancelState::None);
}

TEST_F(PasswordQuestionTest, CancelEmptiesTheAnswerAndRequestsTheStop) {
  RecordingUiHost ui;  // no answers: the dialog is cancelled
  EXPECT_EQ(Ask(PasswordKind::File), "<none>");
  EXPECT_EQ(GetCancelState(), CancelState::Requested);
  EXPECT_STREQ(password, "");
}

// An empty password confirmed, or a dialog that cannot be shown, is no answer
// but no cancel either; the next question shows the dialog again.
TEST_F(PasswordQuestionTest, NoAnswerWithoutCancel) {
  {
    RecordingUiHost ui;
    ui.passwords = {"", "second"};
    EXPECT_EQ(Ask(PasswordKind::File), "<none>");
    EXPECT_EQ(Ask(PasswordKind::File), "second");
    EXPECT_EQ(ui.passwordQuestions, 2);
  }
  std::memset(password, 0, sizeof password);
  std::memset(typedPassword, 0, sizeof typedPassword);
  {
    NoDialogUi ui;
    EXPECT_EQ(Ask(PasswordKind::ArchiveHeaders), "<none>");
    EXPECT_EQ(ui.passwordQuestions, 1);
  }
  EXPECT_EQ(GetCancelState(), CancelState::None);
}

TEST_F(PasswordQuestionTest, TypedPasswordKeepsAtMost127Characters) {
  RecordingUiHost ui;
  ui.passwords = {std::string(200, 'k')};
  EXPECT_EQ(Ask(PasswordKind::File), std::string(127, 'k'));
  EXPECT_EQ(std::string(password), std::string(127, 'k'));
}

// Without the installer's record (the packer, tests of lower layers) nothing
// is remembered: every question shows the dialog.
TEST_F(PasswordQuestionTest, WithoutMemoryEveryQuestionAsks) {
  SetPasswordMemory(nullptr, nullptr, 0);
  RecordingUiHost ui;
  ui.passwords = {"one", "two"};
  EXPECT_EQ(Ask(PasswordKind::ArchiveHeaders), "one");
  EXPECT_EQ(Ask(PasswordKind::File), "two");
  EXPECT_EQ(ui.passwordQuestions, 2);
}

}  // namespace
