#include "ui/localization.h"

#include <cstdint>
#include <cstring>

#include "feedback/messages.h"
#include "fs/disk_file.h"
#include "platform/platform.h"
#include "support/crc32.h"
#include "support/search_markers.h"
#include "support/memory.h"
#include "support/strings.h"
#include "support/wide_division.h"

namespace {

constexpr int kScanChunks = 64;
constexpr size_t kScanChunkSize = 8192;
// Consecutive chunks overlap by this much, so that a marker or a signature
// across a chunk border is seen whole.
constexpr size_t kScanOverlap = 16;
constexpr size_t kBlockSize = 65536;
constexpr size_t kBlockSlack = 1024;
constexpr char kFormFeed = '\x0C';
// Of a value on the block's last line (no form feed after it), at most this much.
constexpr size_t kLastLineValueLimit = 255;
constexpr size_t kScaleValueCapacity = 512;
constexpr size_t kLayoutValueCapacity = 16;

// The marker's and the signature's tails live apart (support/search_markers.h)
// so that the module's own image never holds the 13 marker bytes in a row (the
// scan would stop at that copy).
constexpr size_t kMarkerTailLength = 11;

struct Localizer {
  HeapBuffer<char> text;  // processed: escapes resolved, form feeds between lines
  size_t textLength = 0;
  bool rightToLeft = false;
};
Localizer localizer;

bool IsMarkerAt(const uint8_t* p) {
  if (p[0] != '*' || p[1] != '*') return false;
  for (size_t i = 0; i < kMarkerTailLength; i++)
    if (p[2 + i] != uint8_t(kMessagesMarkerTail[i])) return false;
  return true;
}

bool IsSignatureAt(const uint8_t* p) {
  return p[0] == 'K' && p[1] == 'o' && p[2] == 'v' && p[3] == '!' && p[4] == kArchiveSignatureTail[0] &&
         p[5] == kArchiveSignatureTail[1];
}

// The file position of the marker, or -1 when there is none before the archive
// signature within the scanned chunks.
int64_t FindMarker(DiskFile& file) {
  uint8_t chunk[kScanChunkSize];
  for (int i = 0; i < kScanChunks; i++) {
    int64_t chunkStart = file.Tell();
    int64_t read = file.Read(chunk, sizeof chunk);
    if (chunkStart < 0 || read < int64_t(kScanOverlap)) return -1;
    size_t limit = size_t(read) - kScanOverlap;
    for (size_t offset = 0; offset <= limit; offset++) {
      if (IsMarkerAt(chunk + offset)) return chunkStart + int64_t(offset);
      if (IsSignatureAt(chunk + offset)) return -1;
    }
    if (!file.Seek(chunkStart + int64_t(limit))) return -1;
  }
  return -1;
}

char Unescape(char c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '"': return '"';
    case '\\': return '\\';
    default: return 0;
  }
}

// Resolves the escapes and turns every unescaped line end into a form feed, in
// place up to the first zero byte; returns the new length.
size_t ProcessBlock(char* block) {
  char* out = block;
  for (const char* p = block; *p != 0; p++) {
    if (*p == '\\' && Unescape(p[1]) != 0) {
      *out++ = Unescape(p[1]);
      p++;
    } else if (*p == '\r' || *p == '\n') {
      *out++ = kFormFeed;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
  return size_t(out - block);
}

// The value of the first line that starts with `key` followed by `="`, or null.
const char* FindEntry(const char key[9]) {
  const char* p = localizer.text.get();
  const char* end = p + localizer.textLength;
  while (p < end) {
    while (p < end && *p == kFormFeed) p++;
    if (end - p >= 10 && std::memcmp(p, key, 8) == 0 && p[8] == '=' && p[9] == '"') return p + 10;
    while (p < end && *p != kFormFeed) p++;
  }
  return nullptr;
}

// The messages of LoadMessage go through the block while one is loaded.
void TranslateMessage(char* text, size_t capacity) { Localize(text, text, capacity, nullptr, kMessageKind); }

}  // namespace

bool LoadLocalization(const char* modulePath) {
  FreeLocalization();
  DiskFile file;
  if (modulePath != nullptr && file.Open(modulePath, nullptr, false, true)) {
    int64_t marker = FindMarker(file);
    HeapBuffer<char>& text = localizer.text;
    if (marker >= 0 && file.Seek(marker) && text.TryAllocate(kBlockSize + kBlockSlack)) {
      text[kBlockSize] = 0;
      int64_t read = file.Read(text.get(), kBlockSize);
      text[read > 0 ? size_t(read) : 0] = 0;
      localizer.textLength = ProcessBlock(text.get());
    }
  }
  char layout[kLayoutValueCapacity];
  Localize(kLayoutText, layout, sizeof layout, kLayoutContext, kDialogKind);
  localizer.rightToLeft = platform::HasDialogResource("RTL") || std::strcmp(layout, "RTL") == 0;
  SetMessageTranslation(HasLocalization() ? TranslateMessage : nullptr);
  return HasLocalization();
}

void FreeLocalization() {
  SetMessageTranslation(nullptr);
  localizer.text.Free();
  localizer.textLength = 0;
  localizer.rightToLeft = false;
}

bool HasLocalization() { return bool(localizer.text); }

bool LocalizationRightToLeft() { return localizer.rightToLeft; }

void LocalizationKey(char kind, const char* context, const char* text, char key[9]) {
  uint32_t crc = Crc32(0xFFFFFFFFu, &kind, 1);
  if (context != nullptr) crc = Crc32(crc, context, std::strlen(context));
  crc = ~Crc32(crc, text, std::strlen(text));
  static const char kHexDigits[] = "0123456789abcdef";
  for (int i = 7; i >= 0; i--, crc >>= 4) key[i] = kHexDigits[crc & 15];
  key[8] = 0;
}

void Localize(const char* text, char* destination, size_t capacity, const char* context, char kind) {
  if (capacity == 0) return;
  const char* value = nullptr;
  if (HasLocalization()) {
    char key[9];
    LocalizationKey(kind, context, text, key);
    value = FindEntry(key);
  }
  if (value == nullptr) {
    if (destination != text) StrCopyTerminated(destination, text, capacity);
    return;
  }
  // Up to and including the line's form feed; on the last line a bounded piece.
  const char* end = localizer.text.get() + localizer.textLength;
  const char* feed = static_cast<const char*>(std::memchr(value, kFormFeed, size_t(end - value)));
  size_t length = feed != nullptr ? size_t(feed - value) + 1 : size_t(end - value);
  if (feed == nullptr && length > kLastLineValueLimit) length = kLastLineValueLimit;
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(destination, value, length);
  destination[length] = 0;
  // The closing quote is the last one; quotes inside the text stay. Without
  // one, the rest of the line stays, form feed and all.
  if (char* quote = std::strrchr(destination, '"')) *quote = 0;
}

DialogScale ParseDialogScale(const char* value) {
  DialogScale scale;
  if (const char* star = std::strchr(value, '*')) {
    scale.x = int(ParseNumber(value));
    scale.y = int(ParseNumber(star + 1));
  }
  return scale;
}

DialogScale LookUpDialogScale(const char* dialogName) {
  char value[kScaleValueCapacity];
  Localize("", value, sizeof value, dialogName, kDialogKind);
  return ParseDialogScale(value);
}

// Percentages come from the block as written: the products are formed in 64
// bits so that an absurd entry cannot overflow them.
namespace {
int Percent(int value, int percent) { return ScaleSigned(value, percent, 100); }
}  // namespace

DialogBorders MeasureDialogBorders(const PixelRect& window, int clientWidth, int clientHeight) {
  return {(window.right - window.left + 1) - clientWidth, (window.bottom - window.top + 1) - clientHeight};
}

PixelBox ScaledDialogSize(const DialogScale& scale, const DialogBorders& borders, int clientWidth, int clientHeight) {
  return {0, 0, Percent(clientWidth, scale.x) + borders.width, Percent(clientHeight, scale.y) + borders.height};
}

PixelBox ScaledControlBox(const DialogScale& scale, const PixelRect& window, int borderWidth, int captionHeight,
                          const PixelRect& control) {
  return {Percent(control.left - window.left - borderWidth / 2, scale.x),
          Percent(control.top - window.top - captionHeight, scale.y), Percent(control.right - control.left + 1, scale.x),
          Percent(control.bottom - control.top + 1, scale.y)};
}
