/*
 * Builds an archive block by block and hands its bytes to a VolumeSink, tracking the offset within
 * the current volume and recording each block's position in layout_. The Add calls turn entries,
 * service data and raw blocks into encoded headers, optionally encrypting data and headers through
 * the Cipher. They go through WriteDataBlock or AddRawBlock, which start a new volume when a block
 * does not fit the room left after space is reserved for the end block. The constructor writes the
 * start of the first volume, so blocks follow in call order. Finish must be called once to write
 * the final end block, and after it every Add call throws. FileSink writes each volume to a file
 * whose name is derived from the previous one.
 */
#include "kovpack/archive_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "kovpack/volume_names.h"
#include "support/crc32.h"

namespace kovpack {

// The running CRC is preset to all ones and the result inverted, the same convention the checker
// compares against.
uint32_t DataCrc(std::span<const uint8_t> data) { return ~Crc32(0xFFFFFFFFu, data.data(), data.size()); }

PackedData StoredData(std::span<const uint8_t> data) {
  PackedData packed;
  packed.bytes.assign(data.begin(), data.end());
  packed.unpSize = data.size();
  packed.crc = DataCrc(data);
  return packed;
}

// unpSize and crc are taken before the move, while data still holds the bytes.
PackedData StoredData(Bytes&& data) {
  PackedData packed;
  packed.unpSize = data.size();
  packed.crc = DataCrc(data);
  packed.bytes = std::move(data);
  return packed;
}

namespace {

bool ContainsSignature(std::span<const uint8_t> bytes) {
  return std::search(bytes.begin(), bytes.end(), kSignature.begin(), kSignature.end()) != bytes.end();
}

std::string Utf8Name(std::u16string_view name) {
  try {
    return Utf16ToUtf8(name);
  } catch (const std::invalid_argument&) {
    return "?";
  }
}

}  // namespace

ArchiveWriter::ArchiveWriter(ArchiveOptions options, VolumeSink& sink) : options_(std::move(options)), sink_(sink) {
  if (options_.prefix.size() > kMaxPrefixSize)
    throw std::invalid_argument("the module is " + std::to_string(options_.prefix.size()) +
                                " bytes; the archive after it is found only within the first " +
                                std::to_string(kMaxPrefixSize) + " bytes");
  if (ContainsSignature(options_.prefix))
    throw std::invalid_argument("the module contains the archive signature; the archive after it would not be found");
  if ((options_.encryptFiles || options_.encryptHeaders) && options_.cipher == nullptr)
    throw std::invalid_argument("encryption needs a cipher");
  if (options_.encryptVersion && *options_.encryptVersion > 36)
    throw std::invalid_argument("the module accepts encryption versions up to 36");
  // With encrypted headers, the main and end blocks written before any encrypted data use this
  // salt.
  if (options_.encryptHeaders) headerSalt_ = NextSalt();

  if (options_.volumeSize != 0) {
    // The largest end block: the last one may carry a data CRC as well.
    EndHeader sampleEnd{EF_NEXT_VOLUME, uint32_t(0), uint16_t(0)};
    // endReserve_ stays 0 without a volume size; SpaceLeft is consulted only when a volume size is
    // set.
    endReserve_ = StoredSize(EncodeEndHeader(sampleEnd).size());
  }
  StartVolume();
  // The first volume must hold at least a header of kFileHeaderFixedSize + 1 bytes plus one data
  // byte, besides the module, signature and main block already written.
  if (options_.volumeSize != 0 && SpaceLeft() < StoredSize(kFileHeaderFixedSize + 1) + 1)
    throw std::invalid_argument("the volume size of " + std::to_string(options_.volumeSize) +
                                " bytes leaves no room for a block in the first volume, which starts with " +
                                std::to_string(volumeOffset_) + " bytes (module, signature and main block)");
}

uint16_t ArchiveWriter::MainFlags(bool firstVolume) const {
  uint16_t flags = options_.extraMainFlags;
  if (options_.solid) flags |= MF_SOLID;
  if (options_.encryptHeaders) flags |= MF_ENCRYPTED_HEADERS;
  // The volume flags go on any volume set, including a set of one without a volume size; only the
  // first volume gets MF_FIRST_VOLUME.
  if (IsVolumeSet()) {
    flags |= MF_VOLUME;
    if (options_.newNaming) flags |= MF_NEW_NAMING;
    if (firstVolume) flags |= MF_FIRST_VOLUME;
  }
  return flags;
}

void ArchiveWriter::StartVolume() {
  sink_.BeginVolume(volumeIndex_);
  volumeOffset_ = 0;
  blocksInVolume_ = false;
  // Only the first volume carries the module prefix; later volumes begin with the signature.
  if (volumeIndex_ == 0) Emit(options_.prefix);
  Emit(kSignature);
  MainHeader main;
  main.flags = MainFlags(volumeIndex_ == 0);
  main.encryptVersion = options_.encryptVersion;
  Bytes header = EncodeMainHeader(main);
  // The main header is emitted as encoded, without passing through StoredHeader, so it is never
  // encrypted.
  Record(MAIN_BLOCK, main.flags, uint32_t(header.size()), 0, "");
  Emit(header);
}

void ArchiveWriter::EndVolume(bool last, const EndHeader& endGiven) {
  EndHeader end = endGiven;
  if (!last) end.flags |= EF_NEXT_VOLUME;
  // When no volume number is given, the index of the current volume is written.
  if (IsVolumeSet() && !end.volumeNumber) end.volumeNumber = uint16_t(volumeIndex_);
  Bytes header = StoredHeader(EncodeEndHeader(end));
  Record(END_BLOCK, end.flags, uint32_t(header.size()), 0, "");
  Emit(header);
  sink_.EndVolume();
}

uint64_t ArchiveWriter::StoredSize(uint64_t headerSize) const {
  // An encrypted header is stored as the 8-byte salt plus the header padded to whole 16-byte
  // blocks; for example, a 30-byte header takes 8 + 32 = 40 bytes.
  return options_.encryptHeaders ? 8 + (headerSize + 15) / 16 * 16 : headerSize;
}

Bytes ArchiveWriter::StoredHeader(const Bytes& header) const {
  if (!options_.encryptHeaders) return header;
  // The hash variant follows the archive's encryptVersion, not any entry's unpack version.
  bool altHash = options_.encryptVersion.value_or(0) >= kAltHashUnpVer;
  Bytes stored(headerSalt_.begin(), headerSalt_.end());
  PutBytes(stored, options_.cipher->Encrypt(header, &headerSalt_, altHash));
  // Volume splitting already relied on the size StoredSize predicted, so a mismatch is treated as
  // a logic error.
  if (stored.size() != StoredSize(header.size())) throw std::logic_error("the cipher did not pad to 16 bytes");
  return stored;
}

void ArchiveWriter::Emit(std::span<const uint8_t> bytes) {
  sink_.Write(bytes);
  volumeOffset_ += bytes.size();
}

void ArchiveWriter::Record(uint8_t type, uint16_t flags, uint32_t headerSize, uint64_t dataSize,
                           const std::string& name) {
  layout_.push_back({volumeIndex_, volumeOffset_, headerSize, dataSize, type, flags, name});
}

uint64_t ArchiveWriter::SpaceLeft() const {
  uint64_t used = volumeOffset_ + endReserve_;
  // Clamps at 0 instead of wrapping when the volume is already full.
  return used >= options_.volumeSize ? 0 : options_.volumeSize - used;
}

FileHeader ArchiveWriter::EntryHeader(const EntryInfo& entry) const {
  // EncodeNameField decides whether a Unicode form is stored, and that choice sets FF_UNICODE.
  NameField name = EncodeNameField(entry.name, entry.nameForm, entry.narrowName);
  FileHeader header;
  header.type = FILE_BLOCK;
  header.flags = entry.extraFlags;
  if (name.unicode) header.flags |= FF_UNICODE;
  header.name = std::move(name.bytes);
  header.hostOs = entry.hostOs;
  header.fileAttr = entry.attributes;
  header.fileTime = ToDosTime(entry.times.mtime);
  header.extTime = EncodeExtendedTimes(entry.times);
  header.forceLarge = entry.forceLarge;
  header.unknownUnpSize = entry.unknownSize;
  return header;
}

Salt ArchiveWriter::NextSalt() {
  // With sharedSalt, the first salt drawn is kept and returned on every later call.
  if (!options_.sharedSalt) return options_.cipher->NewSalt();
  if (!sharedSalt_) sharedSalt_ = options_.cipher->NewSalt();
  return *sharedSalt_;
}

void ArchiveWriter::EncryptData(PackedData& data, FileHeader& header) {
  if (options_.cipher == nullptr) throw std::invalid_argument("encryption needs a cipher");
  if (data.unpVer < 29) throw std::invalid_argument("encrypted data needs unpack version 29 or later");
  Salt salt = NextSalt();
  // The header's packed size is later taken from these encrypted bytes, so any change in length is
  // accounted for; unpSize and crc stay those of the plain data.
  data.bytes = options_.cipher->Encrypt(data.bytes, &salt, data.unpVer >= kAltHashUnpVer);
  header.flags |= FF_ENCRYPTED;
  header.salt = salt;
  // The block's header goes with the same salt: the reader derives the key once
  // for both (when encryptVersion and the unpack version select the same hash).
  if (options_.encryptHeaders) headerSalt_ = salt;
}

void ArchiveWriter::AddFile(const EntryInfo& entry, PackedData data) {
  if (finished_) throw std::logic_error("the archive is finished");
  FileHeader header = EntryHeader(entry);
  // AddFile sets the directory flag from entry.directory; AddDirectory sets it on its own.
  if (entry.directory) header.flags |= FF_DIRECTORY;
  if (data.solid) header.flags |= FF_SOLID;
  header.method = data.method;
  header.unpVer = data.unpVer;
  header.unpSize = data.unpSize;
  if (options_.encryptFiles) EncryptData(data, header);
  WriteDataBlock(std::move(header), data.bytes, data.crc, Utf8Name(entry.name));
}

void ArchiveWriter::AddDirectory(const EntryInfo& entry) {
  EntryInfo directory = entry;
  directory.directory = true;
  // Works on a copy so the caller's entry keeps its attributes.
  directory.attributes |= kAttrDirectory;
  if (finished_) throw std::logic_error("the archive is finished");
  FileHeader header = EntryHeader(directory);
  header.flags |= FF_DIRECTORY;
  // A directory is written with an empty data area and a CRC of 0.
  WriteDataBlock(std::move(header), {}, 0, Utf8Name(entry.name));
}

void ArchiveWriter::AddService(const ServiceInfo& service, PackedData data) {
  if (finished_) throw std::logic_error("the archive is finished");
  FileHeader header;
  header.type = SERVICE_BLOCK;
  header.name.assign(service.name.begin(), service.name.end());
  header.fileAttr = service.subFlags;
  header.serviceData = service.headerData;
  header.hostOs = service.hostOs;
  header.fileTime = ToDosTime(service.mtime);
  header.method = data.method;
  header.unpVer = data.unpVer;
  header.unpSize = data.unpSize;
  // Service data is read with the low 32 bits of its sizes only.
  if (data.unpSize > 0xFFFFFFFFu) throw std::invalid_argument("service data over 4 GiB");
  if (service.encrypt) EncryptData(data, header);
  // Checked again after encryption, because the stored byte count can differ from the unpacked
  // size.
  if (data.bytes.size() > 0xFFFFFFFFu) throw std::invalid_argument("service data over 4 GiB");
  WriteDataBlock(std::move(header), data.bytes, data.crc, service.name);
}

void ArchiveWriter::AddComment(std::span<const uint8_t> text, bool utf16) {
  // The text is stored unpacked with its CRC, and subFlags marks UTF-16 text.
  AddComment(StoredData(text), utf16 ? kCommentUtf16 : 0);
}

void ArchiveWriter::AddComment(PackedData data, uint32_t subFlags) {
  ServiceInfo service;
  service.name = kCommentName;
  service.subFlags = subFlags;
  AddService(service, std::move(data));
}

void ArchiveWriter::AddStream(std::u16string_view streamName, PackedData data) {
  if (streamName.empty() || streamName[0] != u':') throw std::invalid_argument("a stream name begins with a colon");
  ServiceInfo service;
  service.name = kStreamName;
  // The stream name is stored in the header as two bytes per UTF-16 unit, the form the checker
  // reads back.
  for (char16_t unit : streamName) PutU16(service.headerData, uint16_t(unit));
  // Streams and security data follow the file-encryption option; comments are never encrypted.
  service.encrypt = options_.encryptFiles;
  AddService(service, std::move(data));
}

void ArchiveWriter::AddSecurity(PackedData data) {
  ServiceInfo service;
  service.name = kAclName;
  service.encrypt = options_.encryptFiles;
  AddService(service, std::move(data));
}

void ArchiveWriter::AddRawBlock(const RawBlockHeader& raw, std::span<const uint8_t> data) {
  if (finished_) throw std::logic_error("the archive is finished");
  Bytes header = StoredHeader(EncodeRawBlockHeader(raw));
  // Raw blocks are never split. A block that does not fit moves whole to a new volume, and the
  // call fails if even an empty volume is too small.
  if (options_.volumeSize != 0 && SpaceLeft() < header.size() + data.size()) {
    // A new volume would give no more room than this empty one.
    if (!blocksInVolume_) throw std::invalid_argument("a block is larger than a volume");
    EndVolume(false, {});
    volumeIndex_++;
    StartVolume();
    if (SpaceLeft() < header.size() + data.size()) throw std::invalid_argument("a block is larger than a volume");
  }
  Record(raw.type, raw.flags, uint32_t(header.size()), data.size(), "");
  Emit(header);
  Emit(data);
  blocksInVolume_ = true;
}

// Writes a file or service block, split over volumes when it does not fit. All
// parts keep the header of the whole entry except the volume flags, the packed
// size of the part and the CRC: a part that continues carries the CRC of its
// own packed bytes, the last part the CRC of the unpacked data.
void ArchiveWriter::WriteDataBlock(FileHeader header, std::span<const uint8_t> data, uint32_t crc,
                                   const std::string& name) {
  // Every part gets the same size fields form, decided by the whole entry.
  header.forceLarge = header.forceLarge || data.size() > 0xFFFFFFFFu || header.unpSize > 0xFFFFFFFFu;
  // Continuation flags are cleared from the caller's flags and set again for each part.
  const uint16_t baseFlags = header.flags & ~(FF_CONT_PREV | FF_CONT_NEXT);
  size_t done = 0;
  bool first = true;
  while (true) {
    header.flags = baseFlags | (first ? 0 : FF_CONT_PREV);
    header.packSize = data.size() - done;
    header.fileCrc = crc;
    // The header is measured before the part size is known; forceLarge was fixed above so the size
    // fields keep one form in every part.
    uint64_t headerSize = StoredSize(EncodeFileHeader(header).size());
    uint64_t part = data.size() - done;
    if (options_.volumeSize != 0) {
      uint64_t space = SpaceLeft();
      bool fitsWhole = headerSize + part <= space;
      // Splitting needs room for the header plus at least one data byte, so an empty data area can
      // only be written whole.
      bool canSplit = part > 0 && headerSize + 1 <= space;
      if (!fitsWhole && !canSplit) {
        // A fresh volume that cannot hold the header would loop forever, so the call fails
        // instead.
        if (!blocksInVolume_) throw std::invalid_argument("the volume size leaves no room for a block header");
        EndVolume(false, {});
        volumeIndex_++;
        StartVolume();
        continue;
      }
      // The part fills the volume: for example, 100 bytes of space and a 40-byte header leave a
      // 60-byte part.
      if (!fitsWhole) part = space - headerSize;
    }
    std::span<const uint8_t> bytes = data.subspan(done, part);
    bool continues = done + part < data.size();
    if (continues) {
      header.flags |= FF_CONT_NEXT;
      header.packSize = part;
      header.fileCrc = DataCrc(bytes);
    } else {
      header.packSize = part;
    }
    Bytes stored = StoredHeader(EncodeFileHeader(header));
    Record(header.type, uint16_t(header.flags | LONG_BLOCK), uint32_t(stored.size()), part, name);
    Emit(stored);
    Emit(bytes);
    blocksInVolume_ = true;
    done += part;
    if (!continues) return;
    // Each part but the last closes its volume, and the next part starts a new volume with
    // FF_CONT_PREV.
    EndVolume(false, {});
    volumeIndex_++;
    StartVolume();
    first = false;
  }
}

void ArchiveWriter::Finish(const EndHeader& end) {
  // A second Finish throws, so an archive never gets two final end blocks.
  if (finished_) throw std::logic_error("the archive is finished");
  EndVolume(true, end);
  finished_ = true;
}

// ---- FileSink -------------------------------------------------------------------

namespace {

// Names are UTF-8 in the packer; the path type gives them to the system in its
// own form (UTF-16 on Windows).
std::filesystem::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

}  // namespace

struct FileSink::Output {
  std::ofstream file;
  std::string name;
};

FileSink::FileSink(std::string firstName, bool newNaming)
    : firstName_(std::move(firstName)), newNaming_(newNaming), output_(std::make_unique<Output>()) {}

FileSink::~FileSink() = default;

void FileSink::BeginVolume(size_t index) {
  // Later names are derived from the last name created, so volumes must begin in index order.
  // NextVolumeName receives the inverse of newNaming_.
  std::string name = index == 0 ? firstName_ : NextVolumeName(names_.back(), !newNaming_);
  // trunc overwrites an existing file of the same name.
  output_->file.open(PathOf(name), std::ios::binary | std::ios::trunc);
  if (!output_->file) throw std::runtime_error("cannot create " + name);
  // A name is recorded only after its file has opened, so RemoveWritten deletes only files this
  // sink created.
  names_.push_back(name);
  output_->name = name;
}

void FileSink::Write(std::span<const uint8_t> bytes) {
  output_->file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!output_->file) throw std::runtime_error("write error in " + output_->name);
}

void FileSink::EndVolume() {
  output_->file.close();
  // Closing flushes the stream, and a failed flush shows in the stream's error state.
  if (!output_->file) throw std::runtime_error("write error in " + output_->name);
}

void FileSink::RemoveWritten() {
  if (output_->file.is_open()) output_->file.close();
  // Removal errors are ignored so that every name is attempted.
  std::error_code ignored;
  for (const std::string& name : names_) std::filesystem::remove(PathOf(name), ignored);
  names_.clear();
}

}  // namespace kovpack
