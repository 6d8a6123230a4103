#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

// Puts `fd` in place of the standard input while it lives.
class StdinReplacement {
 public:
  explicit StdinReplacement(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StdinReplacement() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

std::string ReadFromPipe(const std::string& input, size_t capacity, bool* result, std::string* rest) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
  close(fds[1]);
  char out[64];
  {
    StdinReplacement replacement(fds[0]);
    *result = platform::ReadSecretLine("", out, capacity);
  }
  char left[64];
  ssize_t n = read(fds[0], left, sizeof(left));
  *rest = std::string(left, n > 0 ? size_t(n) : 0);
  close(fds[0]);
  return out;
}

TEST(ReadSecretLine, TakesOneLineFromAPipe) {
  struct Case {
    std::string input;
    size_t capacity;
    bool result;
    std::string line;
    std::string rest;  // what stays in the input for the next reader
  } cases[] = {
      {"secret\nnext line\n", 64, true, "secret", "next line\n"},
      {"dos line\r\n", 64, true, "dos line", ""},
      {"much too long\n", 5, true, "much", ""},  // cut, but the whole line is consumed
      {"\n", 64, true, "", ""},
      {"no line end", 64, false, "", ""},  // input ended: no answer
      {"", 64, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    bool result = false;
    std::string rest;
    EXPECT_EQ(ReadFromPipe(c.input, c.capacity, &result, &rest), c.line);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(rest, c.rest);
  }
}

bool EchoIsOn(int fd) {
  struct termios settings;
  return tcgetattr(fd, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

TEST(ReadSecretLine, TerminalDoesNotEchoAndGetsItsSettingsBack) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(EchoIsOn(slave));

  // Type only once the echo is off (switching it flushes pending input).
  std::thread typist([&] {
    for (int i = 0; i < 500 && EchoIsOn(slave); i++) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const char typed[] = "hidden\n";
    (void)!write(master, typed, sizeof(typed) - 1);
  });
  char out[64];
  bool result;
  {
    StdinReplacement replacement(slave);
    result = platform::ReadSecretLine("", out, sizeof(out));
  }
  typist.join();
  EXPECT_TRUE(result);
  EXPECT_STREQ(out, "hidden");
  EXPECT_TRUE(EchoIsOn(slave));

  // What the terminal showed: the line end only, never the typed characters.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  char shown[256];
  ssize_t n = read(master, shown, sizeof(shown));
  std::string screen(shown, n > 0 ? size_t(n) : 0);
  EXPECT_EQ(screen.find("hidden"), std::string::npos) << screen;
  close(master);
  close(slave);
}

}  // namespace
