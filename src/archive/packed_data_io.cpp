#include "archive/packed_data_io.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "archive/volume.h"
#include "crypto/key_derivation.h"
#include "errors/error_state.h"
#include "feedback/messages.h"
#include "fs/disk_file.h"
#include "support/crc32.h"

PackedDataIo::PackedDataIo() { ResetIo(); }

PackedDataIo::~PackedDataIo() = default;

void PackedDataIo::ResetIo() {
  packedLeft = 0;
  archive_ = nullptr;
  destination_ = nullptr;
  headerOverride = nullptr;
  continueInNextVolume = false;
  nextVolumeMissing = false;
  memoryOutputMode_ = false;
  memoryOutput_ = nullptr;
  memoryOutputLeft_ = 0;
  testMode = false;
  skipUnpackedCrc = false;
  showProgress = true;
  packedCrc = 0xFFFFFFFF;
  unpackedCrc = 0xFFFFFFFF;
  decryptionMethod = 0;
  packedBytesRead = 0;
  unpackedBytesWritten = 0;
}

void PackedDataIo::AttachFiles(ArchiveReader* archive, DiskFile* destination) {
  if (archive != nullptr) archive_ = archive;
  if (destination != nullptr) destination_ = destination;
}

void PackedDataIo::SetMemoryInput(const uint8_t* data, size_t size) {
  memoryInputMode_ = true;
  memoryInput_ = data;
  memoryInputLeft_ = size;
}

void PackedDataIo::SetDecryption(int method, const char* password, const uint8_t* salt, bool alternativeHash) {
  bool havePassword = password != nullptr && password[0] != 0;
  decryptionMethod = havePassword ? method : 0;
  // Only version 29 and later use this key derivation; older encrypted data is
  // left without a key rather than read with the one of an earlier file.
  bool olderCipher = method < kUnpackVersion;
  DeriveKeys(&decryptor_, password, salt, alternativeHash, olderCipher);
  decryptorKeyed_ = havePassword && !olderCipher;
}

void PackedDataIo::UnpackToMemory(uint8_t* buffer, size_t capacity) {
  memoryOutputMode_ = true;
  memoryOutput_ = buffer;
  memoryOutputLeft_ = capacity;
}

bool PackedDataIo::DecryptInPlace(uint8_t* data, size_t delivered, size_t count) {
  // Without a key the data cannot be delivered; the caller treats the failed
  // read as the end of its input, and the CRC check reports the file.
  if (!decryptorKeyed_) return false;
  size_t blocks = (delivered + kAesBlockSize - 1) / kAesBlockSize;
  // A request that is not a whole number of blocks never has bytes beyond it
  // written: its last partial block stays encrypted.
  if (blocks * kAesBlockSize > count) blocks = count / kAesBlockSize;
  decryptor_.DecryptCbc(data, ptrdiff_t(blocks * kAesBlockSize), data);
  return true;
}

int64_t PackedDataIo::ReadFromMemory(uint8_t* buffer, size_t count) {
  size_t n = count < memoryInputLeft_ ? count : memoryInputLeft_;
  if (n > 0) std::memcpy(buffer, memoryInput_, n);
  memoryInput_ += n;
  memoryInputLeft_ -= n;
  packedBytesRead += n;
  return int64_t(n);
}

int64_t PackedDataIo::ReadFromArchive(uint8_t* buffer, size_t count) {
  int64_t total = 0;
  uint8_t* out = buffer;
  int64_t wanted = int64_t(count);
  if (wanted == 0) return 0;
  for (;;) {
    int64_t n = wanted < packedLeft ? wanted : packedLeft;
    if (n < 0) n = 0;
    if (!archive_->IsOpen()) return kNotOpen;
    // Nothing left of the file (the last call of every copy loop): no system call.
    int64_t r = n > 0 ? archive_->Read(out, size_t(n)) : 0;
    if (r < 0) return -1;
    const FileHeader& header = headerOverride != nullptr ? *headerOverride : archive_->fileHeader;
    if ((header.flags & FF_CONT_NEXT) != 0) packedCrc = Crc32(packedCrc, out, size_t(r));
    packedBytesRead += uint64_t(r);
    total += r;
    out += r;
    wanted -= r;
    packedLeft -= r;
    if (packedLeft == 0 && continueInNextVolume) {
      // The packed data goes on in the next volume: the switch checks this
      // volume's packed CRC and re-arms packedLeft and the counters.
      if (!NextVolume(*archive_, this)) {
        nextVolumeMissing = true;
        return -1;
      }
      if (wanted > 0) continue;
    }
    return total;
  }
}

int PackedDataIo::ReadPacked(uint8_t* buffer, size_t count) {
  int64_t result;
  if (memoryInputMode_) {
    result = ReadFromMemory(buffer, count);
  } else {
    if (archive_ == nullptr) return -1;
    result = ReadFromArchive(buffer, count);
    if (result == kNotOpen) return -1;
    // Both pump only when that is due (feedback/messages.h): the decoders may
    // call here for every few symbols near the end of a file's data.
    if (showProgress) SetProgress(archiveSizeForProgress, uint64_t(archive_->blockStart) + packedBytesRead);
  }
  if (result > 0 && decryptionMethod != 0 && !DecryptInPlace(buffer, size_t(result), count)) result = -1;
  PollCancel();
  return int(result);
}

void PackedDataIo::WriteUnpacked(const uint8_t* data, size_t count) {
  if (memoryOutputMode_) {
    if (count <= memoryOutputLeft_) {
      if (count > 0) std::memcpy(memoryOutput_, data, count);
      memoryOutput_ += count;
      memoryOutputLeft_ -= count;
    }
  } else if (!testMode && destination_ != nullptr) {
    destination_->Write(data, count);
  }
  unpackedBytesWritten += count;
  if (!skipUnpackedCrc) unpackedCrc = Crc32(unpackedCrc, data, count);
  PollCancel();
}
