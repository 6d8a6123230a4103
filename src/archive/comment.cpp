#include "archive/comment.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "archive/service_data.h"
#include "errors/error_state.h"
#include "fs/disk_file.h"
#include "support/crc32.h"
#include "platform/platform.h"
#include "support/unicode.h"

namespace {

constexpr uint32_t kCommentIsUtf16 = 0x01;  // subFlags bit of the "CMT" block
constexpr int64_t kOldCommentOffset = 20;   // signature and main header fields

// The UTF-16 text in `comment` (an odd last byte dropped, the text ending at its
// first zero unit) as ANSI text in the same array.
void ConvertUtf16Comment(GrowableArray<uint8_t>* comment) {
  size_t units = comment->size() / 2;
  HeapBuffer<WideChar> wide(units + 1);
  BytesLEToWide(comment->data(), wide.get(), units);
  wide[units] = 0;
  size_t capacity = units * 4 + 1;
  comment->Resize(capacity);
  if (!platform::WideToAnsi(wide.get(), reinterpret_cast<char*>(comment->data()), capacity)) (*comment)[0] = 0;
  (*comment)[capacity - 1] = 0;
  comment->Resize(std::strlen(reinterpret_cast<const char*>(comment->data())));
}

}  // namespace

int ReadCommentData(ArchiveReader& reader, GrowableArray<uint8_t>* comment) {
  bool utf16 = (reader.serviceHeader.fileAttr & kCommentIsUtf16) != 0;
  if (!ReadServiceData(reader, comment, nullptr)) return 0;
  if (utf16) ConvertUtf16Comment(comment);
  return int(comment->size());
}

bool ReadComment(ArchiveReader& reader, GrowableArray<uint8_t>* comment) {
  // A reader that had to close its file (a header it could not decrypt) has
  // nothing more to give.
  if (!reader.hasComment || !reader.IsOpen()) return false;
  FilePositionGuard keepPosition(reader);
  if ((reader.mainHeader.flags & MF_OLD_COMMENT) != 0) {
    // A comment embedded in the main block, of the oldest archives: its header
    // is read, the text itself is not, so such an archive yields no comment.
    reader.Seek(reader.archiveStart + kOldCommentOffset);
    reader.ReadBlockHeader();
    return false;
  }
  reader.Seek(int64_t(reader.archiveStart) + kSignatureSize + reader.mainHeader.headSize);
  if (reader.FindServiceBlock("CMT") == 0) return false;
  return ReadCommentData(reader, comment) > 0;
}

void ReadModuleComment(const char* name, HeapBuffer<char>* text, int32_t* length) {
  InitCrc32Table();
  ResetErrorState();
  ArchiveReader reader;
  if (!reader.OpenArchive(name, nullptr)) return;
  GrowableArray<uint8_t> comment;
  if (!ReadComment(reader, &comment)) return;
  size_t n = comment.size();
  *length = int32_t(n);
  if (!text->TryAllocate(n + 1)) {
    *length = 0;
    return;
  }
  std::memcpy(text->get(), comment.data(), n);
  (*text)[n] = 0;
}
