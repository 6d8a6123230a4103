/*
 * Reads the current service block's data. It checks the header CRC, method and version, then sets
 * up the reader's service PackedDataIo for memory or file output, decryption and continuation into
 * the next volume. It then seeks to the packed data, runs the stored copy or a fresh decoder, and
 * compares the unpacked CRC.
 */
#include "archive/service_data.h"

#include "archive/archive_reader.h"
#include "errors/error_state.h"
#include "support/limits_and_versions.h"
#include "support/memory.h"
#include "unpack/decompressor.h"
#include "unpack/stored_copy.h"

namespace {

constexpr uint8_t kFirstPackedMethod = 0x30;
constexpr uint8_t kLastPackedMethod = 0x35;

// Runs the stored copy or a decoder of its own, created for this block alone so
// that service data never disturbs the solid state of the run's decoder.
void UnpackServiceData(const FileHeader& header, PackedDataIo& io) {
  if (header.method == METHOD_STORED) {
    CopyStored(io, header.unpSize);
    return;
  }
  Decompressor* decoder = NewObject<Decompressor>(&io);
  decoder->InitDecompressor();
  decoder->unpackedSize = header.unpSize;
  decoder->DecodeFile(header.unpVer, false);
  DeleteObject(decoder);
}

}  // namespace

bool ReadServiceData(ArchiveReader& reader, GrowableArray<uint8_t>* data, DiskFile* output) {
  FileHeader& header = reader.serviceHeader;
  if (reader.computedCrc != header.headCrc) {
    RecordError(EXIT_CRC);
    return false;
  }
  bool knownMethod = header.method >= kFirstPackedMethod && header.method <= kLastPackedMethod;
  if (!knownMethod || header.unpVer > kAlternativeHashVersion) return false;
  bool continues = (header.flags & FF_CONT_NEXT) != 0;
  // An empty block that does not continue in the next volume succeeds with nothing unpacked, and
  // `data` is left untouched.
  if (header.packSize == 0 && !continues) return true;

  bool encrypted = (header.flags & FF_ENCRYPTED) != 0;
  const char* password = reader.options->password;
  if (encrypted && password[0] == 0) return false;  // skipped silently

  PackedDataIo& io = reader.serviceDataIo;
  io.ResetIo();
  if (data != nullptr) {
    data->Resize(header.unpSize);
    io.UnpackToMemory(data->data(), header.unpSize);
  }
  if (encrypted) {
    io.SetDecryption(header.unpVer, password, (header.flags & FF_SALT) != 0 ? header.salt : nullptr,
                     header.unpVer >= kAlternativeHashVersion);
  }
  io.packedLeft = int64_t(header.packSize);  // service data never uses the high part
  io.showProgress = false;
  io.AttachFiles(&reader, output);
  io.continueInNextVolume = continues;
  io.headerOverride = &header;
  // The block's packed data starts at nextBlock minus its full packed size, right after the
  // header.
  reader.Seek(reader.nextBlock - int64_t(header.fullPackSize));
  UnpackServiceData(header, io);

  // The register is seeded with 0xFFFFFFFF and never complemented, so it is compared with the
  // complement of the stored CRC.
  if (io.unpackedCrc != ~header.fileCrc) {
    RecordError(EXIT_CRC);
    if (data != nullptr) data->Clear();
    return false;
  }
  return true;
}
