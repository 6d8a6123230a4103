// Runs arbitrary text through the script reader and the passes that only read
// the script (settings, dialog, license), and through the value-part splitter,
// the block reader and the TempMode question's split. Passes that act on the
// file system or start programs are left out. Nothing may crash, leak, read
// out of bounds or end the process.
#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "feedback/cancel_state.h"
#include "errors/error_state.h"
#include "installer/install_state.h"
#include "installer/script.h"
#include "support/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // ends at the first NUL for the reader
  // Ending the process is a finding too: it shows as a crash, with its path.
  SetFatalExitHook([] {
    __sanitizer_print_stack_trace();
    abort();
  });
  ResetInstallState();
  SetCancelState(CancelState::None);
  for (ScriptPass pass : {ScriptPass::Settings, ScriptPass::Dialog, ScriptPass::License})
    ProcessScript(text.c_str(), pass);
  ResetInstallState();

  char part[kScriptLineCapacity];
  const char* p = text.c_str();
  for (int i = 0; i < kValuePartCount && p != nullptr; i++) p = SplitValuePart(p, part, sizeof part);
  char* block = ReadTextBlock(text.c_str());
  MemFree(block);
  char question[2048], title[2048];
  SplitTempModeQuestion(text.c_str(), question, title, sizeof question);
  return 0;
}
