// Speed of the archive reader's block walk: finding an archive appended to a
// module-sized prefix, and reading every block header of an archive of many
// small entries (what extraction and the comment reader pay before any data).
//
//   bench_block_walk [entries, default 100000] [repetitions, default 3]
//
// The archive is written by the packer's writer into a temporary file that
// stays in the page cache, so the figures are the reader's own cost plus one
// system call per read or seek.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/archive_reader.h"
#include "kovpack/archive_writer.h"
#include "support/crc32.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string WriteArchive(int entries) {
  kovpack::MemorySink sink;
  kovpack::ArchiveOptions options;
  options.prefix = kovpack::Bytes(400000, 0x90);  // where a module would be
  kovpack::ArchiveWriter writer(options, sink);
  for (int i = 0; i < entries; i++) {
    kovpack::EntryInfo entry;
    std::string name = "folder\\file" + std::to_string(i) + ".txt";
    entry.name = std::u16string(name.begin(), name.end());
    writer.AddFile(entry, kovpack::StoredData(kovpack::Bytes(16, uint8_t(i))));
  }
  writer.Finish();
  std::string path = (std::filesystem::temp_directory_path() / "bench_block_walk.kov").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(sink.volumes[0].data()), std::streamsize(sink.volumes[0].size()));
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
  int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string path = WriteArchive(entries);
  InitCrc32Table();
  std::printf("archive of %d entries appended at offset 400000 (%ju bytes)\n", entries,
              uintmax_t(std::filesystem::file_size(path)));
  for (int r = 0; r < repetitions; r++) {
    Clock::time_point start = Clock::now();
    ArchiveReader reader;
    if (!reader.OpenArchive(path.c_str(), nullptr)) return 1;
    double openMs = MillisecondsSince(start);
    start = Clock::now();
    int blocks = 0;
    while (reader.ReadBlockHeader() != 0) {
      blocks++;
      reader.SkipToNextBlock();
    }
    double walkMs = MillisecondsSince(start);
    std::printf("open and identify %.2f ms; walk of %d blocks %.1f ms, %.2f us per block\n", openMs, blocks, walkMs,
                1000 * walkMs / blocks);
  }
  std::filesystem::remove(path);
  return 0;
}
