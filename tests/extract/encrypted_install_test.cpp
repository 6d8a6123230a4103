// Encrypted installers run as a parent process (or a user at a terminal) runs
// them: `zendor-sfx -s1 -d<destination>`, with the password given with -p or
// typed at the prompt on the standard input. The archives come from the
// packer's writer and its own AES encryption.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "helpers/temp_folder.h"
#include "helpers/test_installer.h"
#include "kovpack/archive_writer.h"
#include "kovpack/encoder.h"
#include "kovpack/encryption.h"
#include "kovpack/password_cipher.h"

namespace fs = std::filesystem;
using Tree = std::vector<std::pair<std::string, std::string>>;

namespace {

// Long enough that the key derivations of versions 29 and 36 give different
// keys, so that the module must tell the two apart.
const std::string kPassword = "a passphrase that fills more than one whole block of the key hash";

struct Item {
  std::string name;
  std::string data;
  bool compress = false;
  uint8_t unpVer = 29;
  bool encrypt = true;
};

// Files of both versions, stored and compressed, in a folder and beside it.
const std::vector<Item> kEveryVersion = {
    {"stored29.txt", "stored at version 29\n", false, 29},
    {"docs\\packed29.txt", std::string(20000, 'a') + "end of version 29\n", true, 29},
    {"stored36.bin", std::string("\x00\x01\x02\xFF version 36", 15), false, 36},
    {"docs\\packed36.txt", std::string(30000, 'b') + "end of version 36\n", true, 36},
};

Tree TreeOf(const std::vector<Item>& items) {
  Tree tree;
  for (const Item& item : items) {
    std::string name = item.name;
    for (char& c : name)
      if (c == '\\') c = '/';
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) tree.emplace_back(name.substr(0, slash + 1), "");
    tree.emplace_back(name, item.data);
  }
  std::sort(tree.begin(), tree.end());
  tree.erase(std::unique(tree.begin(), tree.end()), tree.end());
  return tree;
}

kovpack::PackedData Pack(const Item& item) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(item.data.data()), item.data.size());
  kovpack::PackedData packed = kovpack::StoredData(bytes);
  if (item.compress) {
    std::unique_ptr<kovpack::Encoder> encoder = kovpack::MakeEncoder("fast");
    packed.bytes = encoder->EncodeFile(bytes, false);
    packed.method = encoder->Method();
  }
  packed.unpVer = item.unpVer;
  return packed;
}

// Salts as the packer gives them: one per file (its default), one for the whole
// archive, or none.
enum class Salt { PerFile, Shared, None };

// An installer of the items. With a salt the writer encrypts every item (and
// the headers when asked); without one the items marked `encrypt` are
// encrypted here and flagged, and the others stay plain. `layout` receives
// where the writer put the blocks.
kovpack::Bytes MakeInstaller(const std::vector<Item>& items, Salt salt, bool encryptHeaders = false,
                             std::vector<kovpack::BlockRecord>* layout = nullptr, const std::string& script = "") {
  kovpack::PasswordCipher cipher(kPassword);
  kovpack::ArchiveOptions options;
  options.prefix = test_installer::ModuleBytes();
  if (salt != Salt::None) {
    options.cipher = &cipher;
    options.encryptFiles = true;
    options.encryptHeaders = encryptHeaders;
    options.sharedSalt = salt == Salt::Shared;
  }
  kovpack::MemorySink sink;
  kovpack::ArchiveWriter writer(options, sink);
  if (!script.empty())
    writer.AddComment(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(script.data()), script.size()), false);
  for (const Item& item : items) {
    kovpack::EntryInfo entry;
    entry.name = kovpack::Utf8ToUtf16(item.name);
    kovpack::PackedData packed = Pack(item);
    if (salt == Salt::None && item.encrypt) {
      packed.bytes = kovpack::EncryptPackedData(kPassword, nullptr, item.unpVer, packed.bytes);
      entry.extraFlags = kovpack::FF_ENCRYPTED;
    }
    writer.AddFile(entry, std::move(packed));
  }
  writer.Finish();
  if (layout) *layout = writer.Layout();
  return sink.volumes.at(0);
}

class EncryptedInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_installer::ModuleCanCarryAnArchive()) GTEST_SKIP() << "the module of this build is too large";
  }

  int Install(const kovpack::Bytes& installer, const std::string& switches, const std::string& typed = "") {
    test_installer::WriteFile(installerPath, installer);
    return test_installer::RunProgram(installerPath, "-s1 " + switches + " \"-d" + destination.string() + "\"",
                                      &output, typed);
  }
  // The tree installed so far (empty when the destination was never made).
  Tree Installed() { return fs::exists(destination) ? test_installer::ReadTree(destination) : Tree{}; }
  size_t PasswordPrompts() const {
    size_t count = 0;
    for (size_t at = output.find("Enter password"); at != std::string::npos; at = output.find("Enter password", at + 1))
      count++;
    return count;
  }

  TempFolder folder;
  fs::path installerPath = folder / "setup";
  fs::path destination = folder / "installed";
  std::string output;
};

TEST_F(EncryptedInstallTest, DataOfBothVersionsWithAndWithoutSalt) {
  for (Salt salt : {Salt::PerFile, Salt::Shared, Salt::None}) {
    SCOPED_TRACE(salt == Salt::PerFile ? "salt per file" : salt == Salt::Shared ? "shared salt" : "without salt");
    fs::remove_all(destination);
    EXPECT_EQ(Install(MakeInstaller(kEveryVersion, salt), "\"-p" + kPassword + "\""), 0) << output;
    EXPECT_EQ(Installed(), TreeOf(kEveryVersion));
    EXPECT_EQ(PasswordPrompts(), 0u) << output;
  }
}

// Two files that begin with the same 128 bytes. With a salt per file each has
// its own key and initialization vector, and their ciphertexts differ from the
// first block on; with a shared salt the common beginning shows as eight equal
// blocks. The module installs both, with encrypted headers too.
TEST_F(EncryptedInstallTest, CommonBeginningHiddenUnlessTheSaltIsShared) {
  const std::string common(128, 'C');
  const std::vector<Item> items = {{"one.txt", common + "the first file"}, {"two.txt", common + "and the second"}};
  for (Salt salt : {Salt::PerFile, Salt::Shared}) {
    for (bool encryptHeaders : {false, true}) {
      SCOPED_TRACE(std::string(salt == Salt::PerFile ? "salt per file" : "shared salt") +
                   (encryptHeaders ? ", encrypted headers" : ""));
      std::vector<kovpack::BlockRecord> layout;
      const kovpack::Bytes installer = MakeInstaller(items, salt, encryptHeaders, &layout);
      std::vector<kovpack::Bytes> beginnings;
      for (const kovpack::BlockRecord& block : layout) {
        if (block.type != kovpack::FILE_BLOCK) continue;
        auto data = installer.begin() + std::ptrdiff_t(block.offset + block.headerSize);
        beginnings.emplace_back(data, data + 144);
      }
      ASSERT_EQ(beginnings.size(), 2u);
      auto block = [&](size_t file, size_t index) {
        return kovpack::Bytes(beginnings[file].begin() + std::ptrdiff_t(16 * index),
                              beginnings[file].begin() + std::ptrdiff_t(16 * index + 16));
      };
      for (size_t index = 0; index < 8; index++)
        EXPECT_EQ(block(0, index) == block(1, index), salt == Salt::Shared) << "block " << index;
      EXPECT_NE(block(0, 8), block(1, 8)) << "where the files differ";

      fs::remove_all(destination);
      EXPECT_EQ(Install(installer, "\"-p" + kPassword + "\""), 0) << output;
      EXPECT_EQ(Installed(), TreeOf(items));
    }
  }
}

// Headers and files share the password: the prompt comes once, while the
// archive is opened, and its answer serves every file.
TEST_F(EncryptedInstallTest, EncryptedHeadersWithThePasswordGivenOrTyped) {
  const kovpack::Bytes installer = MakeInstaller(kEveryVersion, Salt::PerFile, true);
  EXPECT_EQ(Install(installer, "\"-p" + kPassword + "\""), 0) << output;
  EXPECT_EQ(Installed(), TreeOf(kEveryVersion));
  EXPECT_EQ(PasswordPrompts(), 0u) << output;

  fs::remove_all(destination);
  EXPECT_EQ(Install(installer, "", kPassword + "\n"), 0) << output;
  EXPECT_EQ(Installed(), TreeOf(kEveryVersion));
  EXPECT_EQ(PasswordPrompts(), 1u) << output;
}

TEST_F(EncryptedInstallTest, WrongPasswordReportsEachFileAndLeavesNone) {
  EXPECT_EQ(Install(MakeInstaller(kEveryVersion, Salt::PerFile), "-pwrong"), 3) << output;
  EXPECT_EQ(Installed(), (Tree{{"docs/", ""}})) << "only the folder made for the files in it";
  for (const char* name : {"stored29.txt", "docs\\packed29.txt", "stored36.bin", "docs\\packed36.txt"})
    EXPECT_NE(output.find("CRC failed in the encrypted file " + std::string(name) + " (wrong password ?)"),
              std::string::npos)
        << name << "\n"
        << output;
}

// A file that was there before the run (a user's edited settings) stays as it
// was when its replacement, which the script allows, cannot be decrypted:
// nothing is truncated first.
TEST_F(EncryptedInstallTest, WrongPasswordLeavesTheFilesThatWereThere) {
  fs::create_directories(destination / "docs");
  std::ofstream(destination / "stored29.txt") << "edited by the user";
  std::ofstream(destination / "docs" / "packed36.txt") << "kept too";
  EXPECT_EQ(Install(MakeInstaller(kEveryVersion, Salt::PerFile, false, nullptr, "Overwrite=1\r\n"), "-pwrong"), 3)
      << output;
  EXPECT_EQ(Installed(), (Tree{{"docs/", ""}, {"docs/packed36.txt", "kept too"}, {"stored29.txt", "edited by the user"}}));
}

TEST_F(EncryptedInstallTest, WrongPasswordForTheHeadersEndsTheArchive) {
  EXPECT_EQ(Install(MakeInstaller(kEveryVersion, Salt::PerFile, true), "-pwrong"), 3) << output;
  EXPECT_EQ(Installed(), Tree{});
  EXPECT_NE(output.find("CRC failed in the encrypted file " + installerPath.string() + " (wrong password ?)"),
            std::string::npos)
      << output;
}

// The end of the input cancels the prompt. For the headers that is a user
// break; for a file it ends the archive: nothing more is extracted, the error
// line stays silent once the cancel is under way, and the exit code is the
// warning of a run that extracted nothing, or 255 when files came before.
TEST_F(EncryptedInstallTest, CancelledPrompt) {
  EXPECT_EQ(Install(MakeInstaller(kEveryVersion, Salt::PerFile, true), ""), 255) << output;
  EXPECT_EQ(Installed(), Tree{});

  fs::remove_all(destination);
  EXPECT_EQ(Install(MakeInstaller(kEveryVersion, Salt::PerFile), ""), 1) << output;
  EXPECT_EQ(Installed(), Tree{});
  EXPECT_EQ(output.find("Wrong password"), std::string::npos) << output;

  fs::remove_all(destination);
  const std::vector<Item> plainFirst = {{"plain.txt", "not secret", false, 29, false}, {"secret.txt", "hidden"}};
  EXPECT_EQ(Install(MakeInstaller(plainFirst, Salt::None), ""), 255) << output;
  EXPECT_EQ(Installed(), (Tree{{"plain.txt", "not secret"}}));
}

// An empty password confirmed is no password, but no cancel either: the error
// is logged, the second line closes the window that shows it, and the run
// that left files out ends with a warning rather than as a success.
TEST_F(EncryptedInstallTest, EmptyPasswordTyped) {
  const std::vector<Item> plainFirst = {{"plain.txt", "not secret", false, 29, false}, {"secret.txt", "hidden"}};
  EXPECT_EQ(Install(MakeInstaller(plainFirst, Salt::None), "", "\n\n"), 1) << output;
  EXPECT_EQ(Installed(), (Tree{{"plain.txt", "not secret"}}));
  EXPECT_NE(output.find("Wrong password for secret.txt"), std::string::npos) << output;
}

}  // namespace
