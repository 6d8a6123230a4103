/*
 * Builds stored archives and installers with the packer's writer into an in-memory sink. A
 * finished archive can be changed through a callback that is given the writer's layout, and the
 * result can then be run as a child process through the shell. MakeArchive with a Damage value
 * wraps it in such a callback and hands off to the callback overload. PackFolder puts the module's
 * bytes before the archive, which makes it an installer. WriteFile marks what it writes as
 * executable so that InstallSilently and RunProgram can start it, and ReadTree gives a sorted
 * picture of a folder for comparison.
 */
#include "helpers/test_installer.h"

#include "kovpack/damage.h"
#include "kovpack/entry_name.h"
#include "kovpack/packer.h"
#include "support/limits_and_versions.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test_installer {

kovpack::PackedData Stored(const std::string& text) {
  return kovpack::StoredData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

kovpack::EntryInfo FileInfo(const std::string& name) {
  kovpack::EntryInfo info;
  info.name = kovpack::Utf8ToUtf16(name);
  return info;
}

kovpack::Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Throws rather than returning no bytes, so a missing module fails the test instead of yielding
  // an archive with an empty prefix.
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return kovpack::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

kovpack::Bytes ModuleBytes() { return ReadBytes(std::string(ZENDOR_BUILD_DIR) + "/zendor-sfx"); }

// A module exactly kArchiveSearchWindow bytes long still counts as able to carry an archive.
bool ModuleCanCarryAnArchive() { return ModuleBytes().size() <= kArchiveSearchWindow; }

namespace {

void DamageFirstFileBlock(kovpack::Bytes& bytes, const std::vector<kovpack::BlockRecord>& layout, Damage damage) {
  for (const kovpack::BlockRecord& block : layout) {
    // Only the first file block in the layout is changed; blocks of other types are skipped, and
    // with no file block nothing happens.
    if (block.type != kovpack::FILE_BLOCK) continue;
    if (damage == Damage::FileHeaderCrc) kovpack::damage::ChangeHeaderByte(bytes, block, 28, 0x01);
    if (damage == Damage::HeadSizeBelow7) kovpack::damage::SetHeadSize(bytes, block, 5);
    // Damage::None also returns here, having changed nothing.
    return;
  }
}

}  // namespace

kovpack::Bytes MakeArchive(const std::vector<Entry>& entries, kovpack::ArchiveOptions options, Damage damage,
                           const std::string& script) {
  // Turns the enum into an ArchiveDamage callback so that both overloads share one writing path.
  return MakeArchive(
      entries, std::move(options),
      [damage](kovpack::Bytes& bytes, const kovpack::ArchiveWriter& writer) {
        DamageFirstFileBlock(bytes, writer.Layout(), damage);
      },
      script);
}

kovpack::Bytes MakeArchive(const std::vector<Entry>& entries, kovpack::ArchiveOptions options,
                           const ArchiveDamage& damage, const std::string& script) {
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer(std::move(options), sink);
  // An empty script adds no comment at all rather than an empty one.
  if (!script.empty())
    writer.AddComment(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(script.data()), script.size()), false);
  // Entries go in the given order; folders carry no data, and files are stored uncompressed.
  for (const Entry& entry : entries) {
    kovpack::EntryInfo info;
    info.name = kovpack::Utf8ToUtf16(entry.name);
    info.directory = entry.directory;
    info.attributes = entry.attributes;
    info.times = entry.times;
    info.nameForm = entry.nameForm;
    if (entry.directory) {
      writer.AddDirectory(info);
    } else {
      const auto* bytes = reinterpret_cast<const uint8_t*>(entry.data.data());
      writer.AddFile(info, kovpack::StoredData(std::span<const uint8_t>(bytes, entry.data.size())));
    }
  }
  writer.Finish();
  // The archive is expected in one volume, and at() throws if the sink holds none.
  kovpack::Bytes& bytes = sink.volumes.at(0);
  // Damage is applied only after Finish, so it changes the final bytes, and the layout it reads
  // describes those bytes.
  if (damage) damage(bytes, writer);
  return bytes;
}

kovpack::Bytes PackFolder(const fs::path& source, kovpack::Encoder& encoder, bool solid, const ArchiveDamage& damage) {
  std::vector<kovpack::InputItem> items =
      kovpack::CollectInputs({source}, {}, [](const std::string& note) { ADD_FAILURE() << note; });
  kovpack::ArchiveOptions options;
  options.prefix = ModuleBytes();
  // Solid is set in both the archive options and the pack options, and the two are kept in step.
  options.solid = solid;
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer(options, sink);
  kovpack::PackOptions pack;
  pack.solid = solid;
  kovpack::PackItems(items, encoder, pack, writer);
  writer.Finish();
  if (damage) damage(sink.volumes.at(0), writer);
  return sink.volumes.at(0);
}

int InstallSilently(const fs::path& path, const kovpack::Bytes& installer, const fs::path& destination,
                    std::string* output) {
  WriteFile(path, installer);
  // -s1 runs silently; the -d switch is quoted as a whole so that a destination with spaces stays
  // one token.
  return RunProgram(path, "-s1 \"-d" + destination.string() + "\"", output);
}

void WriteFile(const fs::path& path, const kovpack::Bytes& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the permissions change.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Owner execute is added so that the written installer can be started directly.
  fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
}

std::vector<std::pair<std::string, std::string>> ReadTree(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> tree;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    // generic_string gives "/" separators on every platform.
    std::string name = fs::relative(item.path(), folder).generic_string();
    if (item.is_directory()) {
      // Folders get a trailing "/" and empty content, so empty folders still appear and cannot be
      // mistaken for files.
      tree.emplace_back(name + "/", "");
    } else {
      std::ifstream in(item.path(), std::ios::binary);
      tree.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
  }
  // Sorting removes the dependence on the directory iterator's order, which the filesystem does
  // not fix.
  std::sort(tree.begin(), tree.end());
  return tree;
}

int RunProgram(const fs::path& program, const std::string& arguments, std::string* output, const std::string& input) {
  // With no input the child reads /dev/null, so a prompt sees the end of input instead of waiting.
  std::string inputFile = "/dev/null";
  if (!input.empty()) {
    // Input goes into a file beside the program, named after it with ".input" added.
    inputFile = program.string() + ".input";
    std::ofstream(inputFile, std::ios::binary) << input;
  }
  // Single quotes keep the program path and the input path as one word each, the arguments pass to
  // the shell as written so that callers quote them, and 2>&1 puts stderr into the captured text.
  std::string command = "'" + program.string() + "' " + arguments + " <'" + inputFile + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // A pipe that fails to start gives -1, the same as an abnormal end.
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // pclose waits for the child and returns its wait status, which is decoded below.
  int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test_installer
