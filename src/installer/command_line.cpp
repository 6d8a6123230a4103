#include "installer/command_line.h"

#include "support/strings.h"

namespace {

// A token holds at most this many bytes including the terminator; the rest of
// a longer token is read and dropped.
constexpr size_t kTokenCapacity = 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Copies the next token into `token` and returns the position after it, or null
// when only blanks are left. Quotes toggle the quoted state and are dropped; a
// blank inside quotes belongs to the token.
const char* NextToken(const char* p, char* token) {
  while (IsBlank(*p)) p++;
  if (*p == 0) return nullptr;
  size_t length = 0;
  bool quoted = false;
  for (; *p != 0; p++) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(*p)) break;
    if (length < kTokenCapacity - 1) token[length++] = *p;
  }
  token[length] = 0;
  return p;
}

void HandleSwitch(const char* token, InstallState& state) {
  // token[0] is '-' or '/'.
  switch (UpperAscii(token[1])) {
    case 'D':
      StrCopyTerminated(state.destinationPath, token + 2, sizeof state.destinationPath);
      break;
    case 'E':
      if (UpperAscii(token[2]) != 'L') break;
      if (token[3] == 0) state.elevatedInstance = true;
      // -elk<ticket>: where the elevated copy takes a typed password from.
      if (UpperAscii(token[3]) == 'K') StrCopyTerminated(state.secretTicket, token + 4, sizeof state.secretTicket);
      break;
    case 'P':
      StrCopyTerminated(state.password, token + 2, sizeof state.password);
      break;
    case 'S': {
      // Only the third character decides; anything after a digit is ignored.
      char mode = UpperAscii(token[2]);
      if (mode == 0 || mode == '1') {
        state.silentMode = 1;
        state.silentFromCommandLine = true;
      } else if (mode == '2') {
        state.silentMode = 2;
        state.silentFromCommandLine = true;
      } else if (mode == 'P') {
        StrCopyTerminated(state.setupParameters, token + 3, sizeof state.setupParameters);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void ParseCommandLine(const char* commandLine, InstallState& state) {
  char token[kTokenCapacity];
  const char* p = NextToken(commandLine, token);  // the program's own path
  while (p != nullptr && (p = NextToken(p, token)) != nullptr)
    if (token[0] == '-' || token[0] == '/') HandleSwitch(token, state);
}
