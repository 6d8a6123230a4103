/*
 * Checks ParseCommandLine against a table of command lines and compares every InstallState field
 * that a case covers with its expected value. A second test checks that fields with no matching
 * switch keep what they held. Each case starts from a fresh InstallState, so defaults left in
 * Expected stand for fields the switches must not set.
 */
#include "installer/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fields are in the order the table's brace lists fill them; any left out stay empty, zero or
// false.
struct Expected {
  std::string destination;
  std::string password;
  std::string setupParameters;
  int silentMode = 0;
  bool silentFromCommandLine = false;
  bool elevated = false;
  std::string secretTicket;
};

struct Case {
  const char* what;
  std::string commandLine;
  Expected expected;
};

// Inputs for the length limits: a 200-character password and a 1998-character path.
const std::string kLongPassword(200, 'p');
const std::string kLongPath(1998, 'a');

// In the long-token case the token "-d" plus 1998 letters is cut to 1023 characters, so the
// destination keeps 1023 - 2 = 1021 letters. The -ELKab case shows that the ticket switch sets
// neither the elevated flag nor silent mode.
const Case kCases[] = {
    {"program path only", "C:\\setup.exe", {}},
    {"quoted program path with spaces is one token",
     "\"C:\\Program Files\\setup -s1.exe\" x",
     {}},
    {"destination", "setup.exe -dC:\\Target", {"C:\\Target"}},
    {"quotes around the whole switch", "setup.exe \"-dC:\\Program Files\\App\"", {"C:\\Program Files\\App"}},
    {"quotes around the path only", "setup.exe -d\"C:\\Program Files\\App\"", {"C:\\Program Files\\App"}},
    {"second destination wins", "setup.exe -dC:\\One -DC:\\Two", {"C:\\Two"}},
    {"tabs separate tokens", "setup.exe\t-s\t-pkey", {"", "key", "", 1, true}},
    {"arguments of the elevated copy",
     "setup.exe -el -s2 \"-dC:\\My Apps\" \"-psecret word\" \"-sp/quiet /norestart\"",
     {"C:\\My Apps", "secret word", "/quiet /norestart", 2, true, true}},
    {"elevated copy with empty texts", "setup.exe -el -s2 \"-d\" \"-p\" \"-sp\"", {"", "", "", 2, true, true}},
    {"-S alone", "setup.exe -S", {"", "", "", 1, true}},
    {"slash form in lower case", "setup.exe /s", {"", "", "", 1, true}},
    {"-S1 followed by letters acts as -S1", "setup.exe -S1abc", {"", "", "", 1, true}},
    {"-S2 then -S1 gives 1", "setup.exe -s2 -s1", {"", "", "", 1, true}},
    {"-S with another letter is ignored", "setup.exe -Sx", {}},
    {"-S3 is ignored", "setup.exe -s3", {}},
    {"setup parameters, any case", "setup.exe /sP/verysilent", {"", "", "/verysilent"}},
    {"-EL with more letters is ignored", "setup.exe -ELx", {}},
    {"-E alone is ignored", "setup.exe -E", {}},
    {"the ticket of a handed-over password", "setup.exe -el -s2 \"-p\" -elk1c8.18",
     {"", "", "", 2, true, true, "1c8.18"}},
    {"-elk alone is no -el", "setup.exe -ELKab", {"", "", "", 0, false, false, "ab"}},
    {"password keeps 127 characters", "setup.exe -p" + kLongPassword, {"", kLongPassword.substr(0, 127)}},
    {"a long token keeps 1023 characters", "setup.exe -d" + kLongPath, {kLongPath.substr(0, 1021)}},
    {"lone dash and slash do nothing", "setup.exe - / -s", {"", "", "", 1, true}},
    {"tokens that are not switches are ignored", "setup.exe readme.txt -x -s", {"", "", "", 1, true}},
    {"trailing blanks", "setup.exe -s   \t ", {"", "", "", 1, true}},
};

TEST(ParseCommandLine, Switches) {
  for (const Case& c : kCases) {
    // Names the case in every failure reported during this iteration.
    SCOPED_TRACE(c.what);
    // A fresh state for each case, so values cannot carry over from earlier cases.
    InstallState state;
    ParseCommandLine(c.commandLine.c_str(), state);
    EXPECT_EQ(state.destinationPath, c.expected.destination);
    EXPECT_EQ(state.password, c.expected.password);
    EXPECT_EQ(state.setupParameters, c.expected.setupParameters);
    EXPECT_EQ(state.silentMode, c.expected.silentMode);
    EXPECT_EQ(state.silentFromCommandLine, c.expected.silentFromCommandLine);
    EXPECT_EQ(state.elevatedInstance, c.expected.elevated);
    EXPECT_EQ(state.secretTicket, c.expected.secretTicket);
  }
}

TEST(ParseCommandLine, LeavesFieldsWithoutSwitchesAlone) {
  InstallState state;
  // Preset values that the command line below has no switch for; only the password may change.
  state.silentMode = 7;
  std::strcpy(state.destinationPath, "D:\\Kept");
  ParseCommandLine("setup.exe -pabc", state);
  EXPECT_EQ(state.silentMode, 7);
  EXPECT_STREQ(state.destinationPath, "D:\\Kept");
  EXPECT_STREQ(state.password, "abc");
}

}  // namespace
