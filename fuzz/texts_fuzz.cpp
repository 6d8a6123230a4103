// The start and license texts and the translation block come from the installer
// file: arbitrary bytes through the HTML conversions and the document builder
// (each in a buffer of exactly the promised size), and arbitrary bytes as a
// module file whose translation block is loaded and looked up with small
// destinations. Nothing may be written outside its buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/memory.h"
#include "ui/html_text.h"
#include "ui/localization.h"

namespace {

void ConvertText(const char* text) {
  size_t length = std::strlen(text);
  char* buffer = static_cast<char*>(std::malloc(HtmlBufferSize(length)));
  std::memcpy(buffer, text, length + 1);
  PlainToHtml(buffer);
  HeapBuffer<char> plain;
  HtmlToPlain(buffer, plain);
  HtmlToPlain(text, plain);
  for (bool utf8 : {false, true}) {
    std::memset(buffer, 0, HtmlBufferSize(length));
    BuildHtmlDocument(text, buffer, utf8);
  }
  std::free(buffer);
}

// The module file lives in memory: an anonymous file opened through its path.
int ModuleFile() {
  static const int fd = memfd_create("module", 0);
  return fd;
}

void LookUpTranslations(const uint8_t* data, size_t size) {
  if (ModuleFile() < 0 || ftruncate(ModuleFile(), 0) != 0 || pwrite(ModuleFile(), data, size, 0) != ssize_t(size))
    return;
  const std::string path = "/proc/self/fd/" + std::to_string(ModuleFile());
  LoadLocalization(path.c_str());
  const char* texts[] = {"Not enough memory", "Close", "", "LTR"};
  const char* contexts[] = {nullptr, "STARTDLG", "LTR"};
  for (size_t capacity : {1, 2, 7, 256}) {
    char out[256];
    for (const char* text : texts)
      for (const char* context : contexts) Localize(text, out, capacity, context, context ? '$' : 's');
  }
  LookUpDialogScale("STARTDLG");
  FreeLocalization();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ConvertText(text.c_str());
  LookUpTranslations(data, size);
  return 0;
}
