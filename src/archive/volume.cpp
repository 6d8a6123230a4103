#include "archive/volume.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "errors/error_state.h"
#include "feedback/messages.h"
#include "feedback/user_feedback.h"
#include "platform/platform.h"
#include "support/limits_and_versions.h"
#include "support/strings.h"
#include "support/unicode.h"
#include "archive/packed_data_io.h"

namespace {

constexpr char kVolumeExtension[] = "kov";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; a++, b++)
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  return *a == *b;
}

// Start of the final component of a path (after its last separator).
const char* FinalComponent(const char* name) {
  const char* backslash = FindLastCharDbcs(name, '\\');
  const char* slash = FindLastCharDbcs(name, '/');
  const char* separator = backslash > slash ? backslash : slash;
  return separator != nullptr ? separator + 1 : name;
}

char* FinalComponent(char* name) { return const_cast<char*>(FinalComponent(static_cast<const char*>(name))); }

// Copies `text` to `out` when it fits, including its terminator.
bool PutText(char* out, const char* bufferStart, size_t capacity, const char* text) {
  size_t n = std::strlen(text) + 1;
  if (size_t(out - bufferStart) + n > capacity) return false;
  std::memcpy(out, text, n);
  return true;
}

// Makes sure the final component ends in an extension and that a module's
// .exe or .sfx (or an empty extension) reads .kov; returns its dot.
char* VolumeExtension(char* name, size_t capacity) {
  char* dot = FindLastCharDbcs(FinalComponent(name), '.');
  if (dot == nullptr) {
    dot = name + std::strlen(name);
    if (!PutText(dot, name, capacity, ".kov")) return nullptr;
    return dot;
  }
  if (dot[1] == 0 || EqualsIgnoringCase(dot + 1, "exe") || EqualsIgnoringCase(dot + 1, "sfx"))
    PutText(dot + 1, name, capacity, kVolumeExtension);
  return dot;
}

void IncrementNewNaming(char* name, size_t capacity) {
  size_t p = VolumeNumberPart(name);
  for (;;) {
    if (++name[p] != '9' + 1) return;
    name[p] = '0';
    if (p == 0 || !IsDigit(name[p - 1])) {
      // The number grows by one digit: "1" goes in front of it.
      size_t length = std::strlen(name);
      if (length + 2 > capacity) return;
      std::memmove(name + p + 1, name + p, length - p + 1);
      name[p] = '1';
      return;
    }
    p--;
  }
}

void IncrementOldNaming(char* dot, char* name, size_t capacity) {
  if (!IsDigit(dot[2]) || !IsDigit(dot[3])) {
    PutText(dot + 2, name, capacity, "00");  // .kov becomes .k00
    return;
  }
  char* p = dot + 3;
  for (;;) {
    if (++*p != '9' + 1) return;
    if (p[-1] == '.') {
      *p = 'A';
      return;
    }
    *p = '0';
    p--;  // .k09 becomes .k10; .k99 becomes .l00, the letter counts on
  }
}

// The wide name of the next volume: the current wide name with its tail (from
// just before the volume number) replaced by the narrow next name's tail.
void DeriveWideNextName(const WideChar* currentWide, const char* nextName, WideChar* out) {
  out[0] = 0;
  if (currentWide[0] == 0) return;
  size_t start = VolumeNumberPart(nextName);
  if (start == kNoVolumeNumber) return;
  while (start > 0 && IsDigit(nextName[start - 1])) start--;
  if (start > 0) start--;
  const char* tail = nextName + start;
  size_t tailChars = 0;
  for (const char* p = tail; *p != 0; p = NextChar(p)) tailChars++;
  size_t wideLength = WideLength(currentWide);
  if (wideLength <= tailChars) return;
  WideChar tailWide[kPathCapacity];
  if (!platform::AnsiToWide(tail, tailWide, kPathCapacity)) return;
  size_t keep = wideLength - tailChars;
  if (keep > kPathCapacity - 1) keep = kPathCapacity - 1;
  std::memcpy(out, currentWide, keep * sizeof(WideChar));
  size_t tailLength = WideLength(tailWide);
  if (keep + tailLength > kPathCapacity - 1) tailLength = kPathCapacity - 1 - keep;
  std::memcpy(out + keep, tailWide, tailLength * sizeof(WideChar));
  out[keep + tailLength] = 0;
}

}  // namespace

size_t VolumeNumberPart(const char* name) {
  // Only the final component counts: the folders above it may hold digits of
  // their own (a drive letter is no number either).
  const char* component = FinalComponent(name);
  const size_t start = size_t(component - name);
  size_t candidate = std::strlen(name);
  while (candidate > start && !IsDigit(name[candidate - 1])) candidate--;
  if (candidate == start) return kNoVolumeNumber;
  candidate--;
  size_t runStart = candidate;
  while (runStart > start && IsDigit(name[runStart - 1])) runStart--;
  // A number before the one found, in the same dotted part, is the volume
  // number when the final component has a dot before it (as in a.b1c2).
  for (size_t j = runStart; j-- > start;) {
    if (name[j] == '.') break;
    if (IsDigit(name[j])) {
      if (std::memchr(component, '.', j - start) != nullptr) candidate = j;
      break;
    }
  }
  return candidate;
}

bool NextVolumeName(char* name, size_t capacity, bool oldNaming) {
  if (!oldNaming) {
    // A name without a number (a renamed first volume) tells no successor.
    char numbered[kPathCapacity];
    StrCopyTerminated(numbered, name, sizeof numbered);
    if (VolumeExtension(numbered, sizeof numbered) == nullptr || VolumeNumberPart(numbered) == kNoVolumeNumber)
      return false;
  }
  char* dot = VolumeExtension(name, capacity);
  if (oldNaming) {
    if (dot == nullptr) return false;
    IncrementOldNaming(dot, name, capacity);
  } else {
    IncrementNewNaming(name, capacity);
  }
  return true;
}

bool NextVolume(ArchiveReader& reader, PackedDataIo* io) {
  uint8_t previousType = reader.blockType;
  FileHeader& splitHeader = previousType == SERVICE_BLOCK ? reader.serviceHeader : reader.fileHeader;
  bool split = (previousType == FILE_BLOCK || previousType == SERVICE_BLOCK) && (splitHeader.flags & FF_CONT_NEXT);

  // The part left in this volume carries the CRC of its packed bytes.
  if (io != nullptr && split && splitHeader.unpVer >= 20 && splitHeader.fileCrc != 0xFFFFFFFFu &&
      io->packedCrc != ~splitHeader.fileCrc)
    ReportError(reader.FileName(), LoadMessage(MSG_PACKED_CRC_FAILED), splitHeader.name);

  int64_t position = reader.Tell();
  char previousName[kPathCapacity];
  WideChar previousWide[kPathCapacity];
  std::memcpy(previousName, reader.FileName(), sizeof previousName);
  WideCopy(previousWide, reader.FileNameW());
  reader.Close();

  bool oldNaming = (reader.mainHeader.flags & MF_NEW_NAMING) == 0;
  char nextName[kPathCapacity];
  std::memcpy(nextName, previousName, sizeof nextName);
  WideChar nextWide[kPathCapacity];
  nextWide[0] = 0;
  // Without a successor's name nothing is opened by guess: the next volume is
  // asked for (silently: "The required volume is absent").
  bool named = NextVolumeName(nextName, sizeof nextName, oldNaming);
  if (named) DeriveWideNextName(previousWide, nextName, nextWide);

  bool firstFailure = true;
  while (!named || !reader.Open(nextName, nextWide)) {
    named = true;
    if (firstFailure) {
      // With new naming the next file may still carry the old-style name.
      firstFailure = false;
      char alternative[kPathCapacity];
      std::memcpy(alternative, previousName, sizeof alternative);
      NextVolumeName(alternative, sizeof alternative, true);
      if (reader.Open(alternative, nullptr)) {
        std::memcpy(nextName, alternative, sizeof nextName);
        nextWide[0] = 0;
        break;
      }
    }
    if (!Feedback().AskNextVolume(nextName, sizeof nextName)) {
      ReportError(previousName, LoadMessage(MSG_VOLUME_ABSENT));
      if (reader.Open(previousName, previousWide)) reader.Seek(position);
      return false;
    }
    nextName[sizeof nextName - 1] = 0;
    nextWide[0] = 0;
  }

  reader.CheckArchive(true);
  ShowVolumeLine(reader.FileName());

  if (split) reader.FindBlock(previousType);
  else reader.ReadBlockHeader();

  if (reader.blockType == FILE_BLOCK) {
    reader.NormalizeAttributes();
    reader.Seek(reader.nextBlock - int64_t(reader.fileHeader.fullPackSize));
  }

  if (io != nullptr) {
    if (previousType == END_BLOCK) {
      io->continueInNextVolume = false;
    } else {
      // The header of the kind that was split now holds the new volume's part;
      // a volume without such a block has nothing more to give.
      bool continues = reader.blockType == previousType;
      io->continueInNextVolume = continues && (splitHeader.flags & FF_CONT_NEXT) != 0;
      io->packedLeft = continues ? int64_t(splitHeader.fullPackSize) : 0;
    }
    io->archiveSizeForProgress = uint64_t(reader.FileLength());
    io->packedBytesRead = 0;
    io->packedCrc = 0xFFFFFFFFu;
  }
  return true;
}
