// Walks every block of an arbitrary file the way extraction does: identify the
// archive, then read each block header and skip to the next. Damaged input may
// be reported, but must never crash, leak, read out of bounds or end the process.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "archive/archive_reader.h"
#include "support/crc32.h"
#include "support/unicode.h"

namespace {

char* tempPath = nullptr;

void RemoveTempFile() {
  if (tempPath != nullptr) unlink(tempPath);
}

bool WriteInput(const uint8_t* data, size_t size) {
  if (tempPath == nullptr) {
    static char pattern[] = "/tmp/block-walk-fuzz-XXXXXX";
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
  InitCrc32Table();
  // A password given up front: archives with encrypted headers are walked
  // (mostly failing their CRC) instead of asking for one.
  ExtractOptions options;
  std::strcpy(options.password, "fuzz");
  ArchiveReader reader(&options);
  if (!reader.OpenOrReport(tempPath, nullptr)) return 0;
  if (!reader.Identify(true)) return 0;
  // Every block moves the walk forward by at least one byte, so this ends.
  while (reader.ReadBlockHeader() != 0) {
    if (reader.blockType == FILE_BLOCK) {
      reader.NormalizeAttributes();
      (void)reader.IsDirectoryEntry();
    }
    reader.SkipToNextBlock();
  }
  return 0;
}
