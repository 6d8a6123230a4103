#pragma once
// The packing pipeline of the command line: collects the files and folders to
// pack, reads each file, asks the Encoder for its packed bytes (one stream per
// file, or one solid stream across files) and hands them to the ArchiveWriter.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kovpack/archive_writer.h"
#include "kovpack/encoder.h"
#include "kovpack/service_sources.h"

namespace kovpack {

// A failure the user can act on (missing input, unreadable file, a name that
// cannot be stored); the command line prints its text.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One file or folder to store.
struct InputItem {
  std::filesystem::path source;
  std::u16string archiveName;  // "\" between components
  bool directory = false;
  uint32_t attributes = kAttrArchive;
  EntryTimes times;
  uint64_t size = 0;
  ServiceSources services;  // streams and security data, written after the entry
};

struct CollectOptions {
  bool accessTimes = false;  // store last-access times too (they change when files are read)
  bool noFollow = false;     // leave out links to files outside the inputs (else stored with a warning)
};

// The items for the given inputs: a folder contributes everything below it
// (names relative to the folder), a file its own name. Folders come after
// their contents, so that their times are set after the files inside them have
// been created; within a folder names are sorted by their bytes. Throws
// PackError for a missing input, an unreadable folder, a name the module could
// not restore, and two inputs stored under one name. `warn` receives notes
// (names that differ only in case, skipped links, links followed out of the
// inputs). Links inside an input folder: one to a folder is skipped, one to a
// file inside the inputs stores a copy of that file, one to a file outside is
// stored with a warning, or skipped with `noFollow`. Inputs named in `inputs`
// are followed when they are links.
std::vector<InputItem> CollectInputs(const std::vector<std::filesystem::path>& inputs, const CollectOptions& options,
                                     const std::function<void(const std::string&)>& warn);

// Attributes and times of one file or folder on disk.
void ReadMetadata(const std::filesystem::path& path, InputItem& item, const CollectOptions& options);

// The installation script as the archive comment: UTF-16 LE (subFlags bit 0)
// when the file is UTF-16 with a byte-order mark or UTF-8 with non-ASCII text (the
// module turns it into the system's code page), else the bytes as they are.
struct CommentText {
  Bytes bytes;
  bool utf16 = false;
};
CommentText CommentFromScript(std::span<const uint8_t> script);

struct PackProgress {
  uint64_t doneBytes = 0;
  uint64_t totalBytes = 0;
  std::string currentName;
};

struct PackOptions {
  bool solid = false;  // one stream across files (when the encoder compresses)
  // Threads: files each coded on its own are packed this many at a time (when
  // the encoder can make more of itself), and the trials of a file use them
  // too. The packed bytes are the same for any number.
  unsigned threads = 1;
  std::function<void(const PackProgress&)> progress;
  // Packs service data (streams, security data); never the files' encoder, whose
  // solid stream it would disturb. Null: service data is stored.
  Encoder* serviceEncoder = nullptr;
};

// Reads and packs every item and adds it to the writer, each followed by its
// service blocks: in the given order, or in a solid stream in SolidOrder.
void PackItems(const std::vector<InputItem>& items, Encoder& encoder, const PackOptions& options,
               ArchiveWriter& writer);

// The order of a solid stream: the files grouped by kind (their extension,
// whatever its case), binary files before text; within a kind binary files
// from small to large, text files in the given order; the folders after all
// files, in their order. Files of one kind share much; binaries of a size are
// often builds of one kind, and the decoder's 4 MiB window reaches back over
// more small files than large; text shares most with its neighbours by name.
std::vector<const InputItem*> SolidOrder(const std::vector<InputItem>& items);

// The whole contents of a file. Throws PackError when it cannot be read.
Bytes ReadWholeFile(const std::filesystem::path& path);

}  // namespace kovpack
