// Reads the archive comment of an arbitrary file as the installer does when it
// starts, then runs it through the script reader's read-only passes. Damaged
// input may be reported, but must never crash, leak, read out of bounds or end
// the process.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <sanitizer/common_interface_defs.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "archive/comment.h"
#include "feedback/cancel_state.h"
#include "errors/error_state.h"
#include "installer/install_state.h"
#include "installer/script.h"
#include "feedback/password_question.h"

namespace {

char* tempPath = nullptr;

void RemoveTempFile() {
  if (tempPath != nullptr) unlink(tempPath);
}

bool WriteInput(const uint8_t* data, size_t size) {
  if (tempPath == nullptr) {
    static char pattern[] = "/tmp/comment-fuzz-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) return false;
    close(fd);
    tempPath = pattern;
    atexit(RemoveTempFile);
  }
  FILE* file = fopen(tempPath, "wb");
  if (file == nullptr) return false;
  bool ok = fwrite(data, 1, size, file) == size;
  return fclose(file) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) return 0;
  // Ending the process is a finding too: it shows as a crash, with its path.
  SetFatalExitHook([] {
    __sanitizer_print_stack_trace();
    abort();
  });
  ResetInstallState();
  SetCancelState(CancelState::None);
  // A password known up front: encrypted headers are read (mostly failing
  // their CRC) instead of asking for one.
  static char password[128], typed[128];
  std::strcpy(password, "fuzz");
  SetPasswordMemory(password, typed, sizeof password);
  InstallState& state = GetInstallState();
  ReadModuleComment(tempPath, &state.comment, &state.commentLength);
  if (state.commentLength > 0) {
    for (ScriptPass pass : {ScriptPass::Settings, ScriptPass::Dialog, ScriptPass::License})
      ProcessScript(state.comment.get(), pass);
  }
  ResetInstallState();
  return 0;
}
