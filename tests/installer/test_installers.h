#pragma once
// Installers for the installer tests: any bytes standing for the module (or the
// real module) followed by an archive made with kovpack's writer, optionally
// with one block damaged.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kovpack/archive_writer.h"
#include "kovpack/damage.h"

enum class Damage { None, FileHeaderCrc, HeadSizeBelow7 };

inline kovpack::Bytes ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return kovpack::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes `module` followed by an archive of the files (name, content) to `out`.
inline void WriteInstaller(const std::filesystem::path& out, kovpack::Bytes module,
                           const std::vector<std::pair<std::u16string, std::string>>& files,
                           Damage damage = Damage::None) {
  kovpack::ArchiveOptions options;
  options.prefix = std::move(module);
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer(options, sink);
  for (const auto& [name, content] : files) {
    kovpack::EntryInfo entry;
    entry.name = name;
    writer.AddFile(entry, kovpack::StoredData(kovpack::Bytes(content.begin(), content.end())));
  }
  writer.Finish();
  kovpack::Bytes& bytes = sink.volumes.at(0);
  for (const kovpack::BlockRecord& block : writer.Layout()) {
    if (block.type != kovpack::FILE_BLOCK) continue;
    if (damage == Damage::FileHeaderCrc) kovpack::damage::ChangeHeaderByte(bytes, block, 28, 0x01);
    if (damage == Damage::HeadSizeBelow7) kovpack::damage::SetHeadSize(bytes, block, 5);
    break;
  }
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::filesystem::permissions(out, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
}
