#pragma once
// The packed stream of an archive (unpack/packed_stream.h): the object through
// which an entry's packed data enters decompression and its decoded data leaves
// it. Behind ReadPacked and WriteUnpacked it keeps the counters, the two running
// CRC-32 registers, the progress report, the cancel check, the decryption of
// encrypted files and the hand-over to the next volume. The decoders never see
// volumes, encryption, files or progress.
//
// The input can also be a buffer in memory and the output a buffer (service
// data read into memory, and the tests of decryption).
#include <cstddef>
#include <cstdint>

#include "crypto/aes.h"
#include "unpack/packed_stream.h"

class ArchiveReader;
class DiskFile;
struct FileHeader;

class PackedDataIo final : public PackedStream {
 public:
  PackedDataIo();
  ~PackedDataIo();
  PackedDataIo(const PackedDataIo&) = delete;
  PackedDataIo& operator=(const PackedDataIo&) = delete;

  void ResetIo();
  // Sets either reference when given; leaves the other unchanged.
  void AttachFiles(ArchiveReader* archive, DiskFile* destination);
  // Packed bytes come from memory instead of an archive (no volumes, no progress).
  void SetMemoryInput(const uint8_t* data, size_t size);
  // Encrypted packed data: `method` is the unpack version of the data (0: not
  // encrypted). With a password the key and initialization vector come from the
  // key derivation (salt may be null); data from before version 29 gets no key,
  // and reading it then fails. Each call starts a new CBC chain.
  void SetDecryption(int method, const char* password, const uint8_t* salt, bool alternativeHash);
  void UnpackToMemory(uint8_t* buffer, size_t capacity);

  // Bytes placed in the buffer, 0 at the end of the file's packed data, -1 on failure.
  // With decryption on, the bytes read are decrypted in place in whole 16-byte
  // blocks from the buffer's start: a short final read decrypts the rest of its
  // last block too, so `count` should be a multiple of 16 (the decoders' and the
  // stored copy's requests are).
  int ReadPacked(uint8_t* buffer, size_t count) override;
  void WriteUnpacked(const uint8_t* data, size_t count) override;

  int64_t packedLeft = 0;
  bool continueInNextVolume = false;
  bool nextVolumeMissing = false;
  bool testMode = false;
  bool skipUnpackedCrc = false;
  bool showProgress = true;
  uint32_t packedCrc = 0xFFFFFFFF;
  uint32_t unpackedCrc = 0xFFFFFFFF;
  int decryptionMethod = 0;
  uint64_t archiveSizeForProgress = 0;
  uint64_t packedBytesRead = 0;
  uint64_t unpackedBytesWritten = 0;
  FileHeader* headerOverride = nullptr;

 private:
  static constexpr int64_t kNotOpen = -2;

  int64_t ReadFromMemory(uint8_t* buffer, size_t count);
  // Reads from the archive's file, crossing into the next volume when the
  // packed data continues there; kNotOpen when the archive's file is closed.
  int64_t ReadFromArchive(uint8_t* buffer, size_t count);
  // Decrypts the `delivered` bytes at the buffer's start in place, rounded up to
  // whole blocks but never beyond `count`; false when no key was set up.
  bool DecryptInPlace(uint8_t* data, size_t delivered, size_t count);

  ArchiveReader* archive_ = nullptr;
  DiskFile* destination_ = nullptr;
  const uint8_t* memoryInput_ = nullptr;
  size_t memoryInputLeft_ = 0;
  bool memoryInputMode_ = false;
  uint8_t* memoryOutput_ = nullptr;
  size_t memoryOutputLeft_ = 0;
  bool memoryOutputMode_ = false;
  AesDecryptor decryptor_;
  bool decryptorKeyed_ = false;  // SetDecryption derived a key for the current data
};
