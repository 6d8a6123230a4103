#pragma once
// ArchiveWriter: writes a Kov archive block by block into one or more volumes.
//
// The writer lays down the signature and main block (after the bytes of a
// module when an installer is made), then the blocks the caller adds in order,
// then the end block. Each entry is written from its packed bytes, its method
// and unpack version, its CRC and its flags; the packing itself happens before
// (packer.h). With a volume size the archive is cut into volumes: an entry that
// does not fit is split, its parts flagged FF_CONT_NEXT / FF_CONT_PREV, each
// part but the last carrying the CRC of its own packed bytes, and every volume
// but the last ending with EF_NEXT_VOLUME.
//
// Output is deterministic: the same calls give the same bytes (salts come from
// the Cipher, which tests give fixed values).
//
// Salts: every encrypted data area (a file's, a stream's, security data) gets a
// salt of its own from the Cipher, so no two share a key and initialization
// vector; with `sharedSalt` one salt serves the whole archive. An encrypted
// header is stored with the salt of its own block's data (or the salt used last),
// so that the reader's key derivation for the header serves the data too.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kovpack/block_encoding.h"
#include "kovpack/cipher.h"
#include "kovpack/entry_name.h"
#include "kovpack/entry_time.h"

namespace kovpack {

// Receives the bytes of each volume in turn.
class VolumeSink {
 public:
  virtual ~VolumeSink() = default;
  virtual void BeginVolume(size_t index) = 0;
  virtual void Write(std::span<const uint8_t> bytes) = 0;
  virtual void EndVolume() = 0;
};

// Keeps every volume in memory (tests, and archives that are post-processed).
class MemorySink : public VolumeSink {
 public:
  std::vector<Bytes> volumes;
  void BeginVolume(size_t) override { volumes.emplace_back(); }
  void Write(std::span<const uint8_t> bytes) override { PutBytes(volumes.back(), bytes); }
  void EndVolume() override {}
};

struct ArchiveOptions {
  Bytes prefix;                // module bytes placed before the archive (an installer)
  bool solid = false;          // MF_SOLID
  bool volume = false;         // MF_VOLUME even without a volume size (a set of one)
  uint64_t volumeSize = 0;     // 0: no splitting; else the largest size of a volume file
  bool newNaming = true;       // MF_NEW_NAMING on volume sets
  uint16_t extraMainFlags = 0; // written as they are (locked, recovery, ... for tests)
  std::optional<uint8_t> encryptVersion;  // MF_ENC_VERSION and its byte
  Cipher* cipher = nullptr;    // required by the two encryption options
  bool encryptFiles = false;   // files, streams and security data (never the comment)
  bool encryptHeaders = false; // MF_ENCRYPTED_HEADERS
  // One salt for every encrypted block and header: one key derivation when
  // extracting instead of one per file, but blocks that begin alike show it
  // (their first ciphertext blocks are equal).
  bool sharedSalt = false;
};

// An entry as the writer receives it.
struct EntryInfo {
  std::u16string name;  // archived name, "\" between components
  NameForm nameForm = NameForm::Auto;
  std::optional<std::string> narrowName;  // OEM form; made from the name when absent
  bool directory = false;
  uint8_t hostOs = kHostWindows;
  uint32_t attributes = kAttrArchive;  // directories get kAttrDirectory added
  EntryTimes times;
  uint16_t extraFlags = 0;  // added to the header flags (FF_VERSION, dictionary bits, ...)
  bool forceLarge = false;  // 64-bit size fields
  bool unknownSize = false; // unpSize written as "unknown"
};

// Packed data of an entry or a service block.
struct PackedData {
  Bytes bytes;
  uint8_t method = METHOD_STORED;
  uint8_t unpVer = kDefaultUnpVer;
  uint64_t unpSize = 0;
  uint32_t crc = 0;    // CRC-32 of the unpacked data
  bool solid = false;  // FF_SOLID: decoding continues from the previous entry
};

// The stored form of `data` with its CRC.
PackedData StoredData(std::span<const uint8_t> data);
PackedData StoredData(Bytes&& data);  // takes the bytes over instead of copying them
uint32_t DataCrc(std::span<const uint8_t> data);

struct ServiceInfo {
  std::string name;        // "CMT", "ACL", "STM", ...
  uint32_t subFlags = 0;   // the attribute field of a service block
  Bytes headerData;        // data kept in the header after the name
  uint8_t hostOs = kHostWindows;
  EntryTime mtime;         // unset: 1980-01-01
  bool encrypt = false;    // encrypt the data (needs the cipher)
};

// Where a block ended up, for tests and the Damage functions.
struct BlockRecord {
  size_t volume = 0;
  uint64_t offset = 0;      // of the block in its volume file
  uint32_t headerSize = 0;  // bytes of the header as stored (salt and padding included when encrypted)
  uint64_t dataSize = 0;    // bytes of the data area after it
  uint8_t type = 0;
  uint16_t flags = 0;
  std::string name;  // UTF-8 name of an entry or service block
};

class ArchiveWriter {
 public:
  // Starts the first volume. Throws std::invalid_argument for impossible
  // options (a prefix that is too long or holds the signature, encryption
  // without a cipher, a volume size that leaves no room for a block).
  ArchiveWriter(ArchiveOptions options, VolumeSink& sink);

  // The archive comment: a "CMT" block, best added first. `utf16` says the
  // text is UTF-16 little-endian (subFlags bit 0). Never encrypted: the module
  // reads it before it knows a password.
  void AddComment(std::span<const uint8_t> text, bool utf16);
  void AddComment(PackedData data, uint32_t subFlags);

  void AddFile(const EntryInfo& entry, PackedData data);
  void AddDirectory(const EntryInfo& entry);

  // Service blocks that belong to the entry added before them.
  void AddService(const ServiceInfo& service, PackedData data);
  // "STM": an alternate data stream; `streamName` begins with a colon.
  void AddStream(std::u16string_view streamName, PackedData data);
  // "ACL": a self-relative security descriptor.
  void AddSecurity(PackedData data);

  // Any other block (unknown types, authenticity, signature), never split.
  void AddRawBlock(const RawBlockHeader& header, std::span<const uint8_t> data);

  // Writes the end block and ends the last volume. `end` may add flags and
  // fields; volume sets get the volume number when none is given.
  void Finish(const EndHeader& end = {});

  const std::vector<BlockRecord>& Layout() const { return layout_; }
  size_t VolumeCount() const { return volumeIndex_ + 1; }

 private:
  bool IsVolumeSet() const { return options_.volume || options_.volumeSize != 0; }
  uint16_t MainFlags(bool firstVolume) const;
  void StartVolume();
  void EndVolume(bool last, const EndHeader& end);
  uint64_t StoredSize(uint64_t headerSize) const;
  Bytes StoredHeader(const Bytes& header) const;
  void Emit(std::span<const uint8_t> bytes);
  void Record(uint8_t type, uint16_t flags, uint32_t headerSize, uint64_t dataSize, const std::string& name);
  uint64_t SpaceLeft() const;
  FileHeader EntryHeader(const EntryInfo& entry) const;
  void EncryptData(PackedData& data, FileHeader& header);
  void WriteDataBlock(FileHeader header, std::span<const uint8_t> data, uint32_t crc, const std::string& name);

  ArchiveOptions options_;
  VolumeSink& sink_;
  Salt NextSalt();

  std::optional<Salt> sharedSalt_;
  Salt headerSalt_{};  // for the next encrypted header
  size_t volumeIndex_ = 0;
  uint64_t volumeOffset_ = 0;  // bytes written to the current volume
  uint64_t endReserve_ = 0;    // room kept for a volume's end block
  bool blocksInVolume_ = false;
  bool finished_ = false;
  std::vector<BlockRecord> layout_;
};

// Writes volumes to files. The first is named `firstName`; the following ones
// are named as the module will look for them (volume_names.h). Throws
// std::runtime_error when a file cannot be written.
class FileSink : public VolumeSink {
 public:
  FileSink(std::string firstName, bool newNaming);
  ~FileSink() override;
  void BeginVolume(size_t index) override;
  void Write(std::span<const uint8_t> bytes) override;
  void EndVolume() override;
  // Deletes every file this sink created (after a failure).
  void RemoveWritten();
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::string firstName_;
  bool newNaming_;
  std::vector<std::string> names_;
  struct Output;
  std::unique_ptr<Output> output_;
};

}  // namespace kovpack
