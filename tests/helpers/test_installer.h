#pragma once
// Archives and installers for the extraction and installation tests, made with
// the packer's writer: an installer is the Linux module's bytes with the archive
// written after them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kovpack/archive_writer.h"
#include "kovpack/encoder.h"

namespace test_installer {

// The bytes of build/native/zendor-sfx.
kovpack::Bytes ModuleBytes();

kovpack::Bytes ReadBytes(const std::filesystem::path& path);

// Whether this build's module leaves room for an archive to be found after it
// (sanitizer builds make a module too large for that).
bool ModuleCanCarryAnArchive();

// The attribute bit of a file that has changed since its last backup.
constexpr uint32_t kArchiveBit = 0x20;

// One entry: a file with its bytes, or a folder. The name is UTF-8 with "\"
// between its components.
struct Entry {
  std::string name;
  std::string data;
  bool directory = false;
  uint32_t attributes = kArchiveBit;
  kovpack::EntryTimes times;
  kovpack::NameForm nameForm = kovpack::NameForm::Auto;
};

// A stored file's data holding `text`, and the entry information of a file
// named `name` (UTF-8), for tests that write archives block by block.
kovpack::PackedData Stored(const std::string& text);
kovpack::EntryInfo FileInfo(const std::string& name);

// Damage done on purpose to the first file block of an archive.
enum class Damage { None, FileHeaderCrc, HeadSizeBelow7 };

// An archive of the entries, in order, stored. `options.prefix` makes it an
// installer; a `script` becomes its comment (8-bit, stored first).
kovpack::Bytes MakeArchive(const std::vector<Entry>& entries, kovpack::ArchiveOptions options = {},
                           Damage damage = Damage::None, const std::string& script = "");

// Changes the bytes of a finished archive, with its writer's layout at hand.
using ArchiveDamage = std::function<void(kovpack::Bytes&, const kovpack::ArchiveWriter&)>;

// The same, with `damage` applied to the finished archive.
kovpack::Bytes MakeArchive(const std::vector<Entry>& entries, kovpack::ArchiveOptions options,
                           const ArchiveDamage& damage, const std::string& script = "");

// An installer of the Linux module with everything inside `source` packed by
// `encoder`, in one solid stream when asked; `damage` may change it at the end.
kovpack::Bytes PackFolder(const std::filesystem::path& source, kovpack::Encoder& encoder, bool solid = false,
                          const ArchiveDamage& damage = nullptr);

// Writes `installer` to `path` and runs it silently into `destination`; returns
// its exit code, with its output in `output`.
int InstallSilently(const std::filesystem::path& path, const kovpack::Bytes& installer,
                    const std::filesystem::path& destination, std::string* output);

// Writes the bytes to `path`, executable.
void WriteFile(const std::filesystem::path& path, const kovpack::Bytes& bytes);

// What a folder holds: relative path ("/" separated, folders ending in "/")
// mapped to the file's bytes.
std::vector<std::pair<std::string, std::string>> ReadTree(const std::filesystem::path& folder);

// Runs `program arguments` with `input` as its standard input (empty when none)
// and the output kept in `output`; returns the exit status (-1 when it did not
// exit normally).
int RunProgram(const std::filesystem::path& program, const std::string& arguments, std::string* output,
               const std::string& input = "");

}  // namespace test_installer
