#pragma once
// "kovpack list" and "kovpack test": an archive or installer read with the
// module's own reader and decoders, as an installation would read it. list
// shows the blocks; test also decodes every entry (without writing anything)
// and checks its CRC.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kovpack {

// One block as list and test show it.
struct CheckedBlock {
  enum class Kind { File, Folder, Comment, Stream, Security, OtherService, Other };
  Kind kind = Kind::Other;
  std::string name;  // UTF-8 (the Unicode form when the entry has one)
  std::string streamName;  // a stream block's stream name, UTF-8, with its leading colon
  uint64_t size = 0;
  uint64_t packedSize = 0;
  uint8_t method = 0;
  uint8_t unpVer = 0;
  uint8_t blockType = 0;
  uint16_t flags = 0;
  uint32_t attributes = 0;
  std::string modified;  // "YYYY-MM-DD hh:mm:ss" local time
  bool continuedFromEarlierVolume = false;
  bool tested = false;  // decoded (test only)
  bool ok = true;       // header and data intact, as far as checked
  std::string problem;  // why not, when known ("CRC failed", ...)
};

struct CheckSummary {
  bool opened = false;
  uint32_t archiveStart = 0;  // bytes before the archive (an installer's module)
  bool solid = false;
  bool volume = false;
  bool headersEncrypted = false;
  int volumes = 1;
  int blocks = 0;
  int failures = 0;   // blocks that failed their checks
  int exitCode = 0;   // the module's exit code after the walk (0 when all is well)
};

struct CheckOptions {
  bool decode = false;                  // test: decode and check every entry
  std::optional<std::string> password;  // else asked for when needed
};

// Walks the archive (following its volumes), calling `onBlock` for every block.
CheckSummary CheckArchive(const std::string& path, const CheckOptions& options,
                          const std::function<void(const CheckedBlock&)>& onBlock);

}  // namespace kovpack
