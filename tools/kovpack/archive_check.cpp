/*
 * Walks an archive with the module's ArchiveReader and reports each block through a callback,
 * optionally decoding each entry's data to check its CRC without writing output. CheckArchive sets
 * up the CRC table and error state, opens the archive, and loops over block headers, following end
 * blocks into later volumes. For each block, Describe turns the current header into a
 * CheckedBlock, and DataChecker decodes the data behind it. DataChecker keeps one file decoder for
 * the whole walk so solid streams carry on from entry to entry, while each service block gets a
 * fresh decoder. The password is copied into the extract options and wiped when CheckArchive
 * returns.
 */
#include "kovpack/archive_check.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/volume.h"
#include "errors/error_state.h"
#include "feedback/password_question.h"
#include "feedback/user_feedback.h"
#include "fs/file_system.h"
#include "kovpack/entry_name.h"
#include "support/crc32.h"
#include "support/memory.h"
#include "support/unicode.h"
#include "unpack/decompressor.h"
#include "archive/packed_data_io.h"

namespace kovpack {

namespace {

// Copies the null-terminated wide string into UTF-16 and converts it; text that fails conversion
// is shown as "?".
std::string WideToUtf8(const WideChar* text) {
  std::u16string wide;
  for (const WideChar* p = text; *p; p++) wide.push_back(*p);
  try {
    return Utf16ToUtf8(wide);
  } catch (const std::invalid_argument&) {
    return "?";
  }
}

// The entry name for display: the Unicode form when there is one, else the
// narrow OEM name through the system's code pages.
std::string DisplayName(const ::FileHeader& header, bool service) {
  // Service blocks always use the narrow name. A file uses its Unicode name only when FF_UNICODE
  // is set and that name is non-empty.
  if (!service && (header.flags & FF_UNICODE) && header.nameW[0] != 0) return WideToUtf8(header.nameW);
  char ansi[1024];
  platform::OemToAnsi(header.name, ansi, sizeof ansi);
  WideChar wide[1024];
  // When the ANSI-to-wide conversion fails, the ANSI bytes are returned as they are.
  if (platform::AnsiToWide(ansi, wide, 1024)) return WideToUtf8(wide);
  return ansi;
}

std::string FormatTime(const TimeStamp& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  return text;
}

// The stream name kept in a stream block's header: UTF-16 units, low byte first.
std::string StreamNameOf(const ::FileHeader& header) {
  std::u16string name;
  // The i + 1 bound drops a trailing odd byte; for example, bytes 3A 00 61 00 give the two units
  // 0x003A and 0x0061.
  for (size_t i = 0; i + 1 < header.serviceData.size(); i += 2)
    name.push_back(char16_t(header.serviceData[i] | header.serviceData[i + 1] << 8));
  try {
    return Utf16ToUtf8(name);
  } catch (const std::invalid_argument&) {
    return "?";
  }
}

// Any name other than the three known ones becomes OtherService.
CheckedBlock::Kind ServiceKind(const char* name) {
  if (std::strcmp(name, "CMT") == 0) return CheckedBlock::Kind::Comment;
  if (std::strcmp(name, "STM") == 0) return CheckedBlock::Kind::Stream;
  if (std::strcmp(name, "ACL") == 0) return CheckedBlock::Kind::Security;
  return CheckedBlock::Kind::OtherService;
}

// Decodes the data area of the block the reader stands on, writing nothing,
// and tells whether the CRC matches. Files go through the run's decoder, so a
// solid stream continues; service data gets a decoder of its own each time.
class DataChecker {
 public:
  // The file decoder is bound to fileIo_ and initialised once, here. Later file checks reuse it,
  // so a solid stream keeps its state between entries.
  explicit DataChecker(ExtractOptions& options) : options_(options), fileDecoder_(&fileIo_) {
    fileIo_.ResetIo();
    fileDecoder_.InitDecompressor();
  }

  // Empty when the data is intact, else what is wrong with it.
  std::string Check(ArchiveReader& reader, const std::string& name) {
    const bool service = reader.blockType == SERVICE_BLOCK;
    ::FileHeader& header = service ? reader.serviceHeader : reader.fileHeader;
    // Only stored data and unpack versions 29 and 36 are decoded; anything else is reported
    // without reading its data.
    if (header.method != METHOD_STORED && header.unpVer != 29 && header.unpVer != 36)
      return "unknown method (unpack version " + std::to_string(header.unpVer) + ")";
    const bool encrypted = header.flags & FF_ENCRYPTED;
    // A prompt happens only while no password is set. The prompt writes into options_.password, so
    // later entries use the same buffer.
    if (encrypted && options_.password[0] == 0 &&
        !AskPassword(PasswordKind::File, name.c_str(), options_.password, sizeof options_.password))
      return "encrypted, and no password was given";

    // These locals serve service data only; they are destroyed at the end of each Check, so
    // nothing carries over between service blocks.
    PackedDataIo serviceIo;
    std::unique_ptr<Decompressor> serviceDecoder;
    PackedDataIo& io = service ? serviceIo : fileIo_;
    io.ResetIo();
    io.testMode = true;
    io.showProgress = false;
    // Both running CRCs start at all ones, which is why the final comparison inverts the stored
    // CRC.
    io.unpackedCrc = io.packedCrc = 0xFFFFFFFF;
    io.SetDecryption(encrypted ? header.unpVer : 0, options_.password, (header.flags & FF_SALT) ? header.salt : nullptr,
                     header.unpVer >= 36);
    io.packedLeft = int64_t(header.fullPackSize);
    io.AttachFiles(&reader, nullptr);
    io.continueInNextVolume = header.flags & FF_CONT_NEXT;
    io.headerOverride = service ? &reader.serviceHeader : nullptr;
    // The data area ends where the next block begins, so its start is nextBlock minus the full
    // packed size.
    reader.Seek(reader.nextBlock - int64_t(header.fullPackSize));

    if (header.method == METHOD_STORED) {
      std::vector<uint8_t> buffer(65536);
      uint64_t remaining = header.fullUnpSize;
      int n;
      while ((n = io.ReadPacked(buffer.data(), 65536)) > 0) {
        // Only the first `remaining` bytes of each read reach the CRC; for example, with 10 bytes
        // left and 16 read, 10 are passed on.
        size_t use = size_t(std::min<uint64_t>(uint64_t(n), remaining));
        io.WriteUnpacked(buffer.data(), use);
        remaining -= use;
      }
    } else {
      Decompressor* decoder = &fileDecoder_;
      if (service) {
        serviceDecoder = std::make_unique<Decompressor>(&serviceIo);
        serviceDecoder->InitDecompressor();
        decoder = serviceDecoder.get();
      }
      decoder->unpackedSize = header.fullUnpSize;
      // Solid continuation applies only to file blocks flagged FF_SOLID; service data always
      // starts fresh.
      decoder->DecodeFile(header.unpVer, !service && (header.flags & FF_SOLID));
    }
    // After a volume switch the header is the last part's, with the whole CRC.
    const ::FileHeader& last = service ? reader.serviceHeader : reader.fileHeader;
    // io.unpackedCrc still holds the preset-and-running form, so it is compared with the bitwise
    // inverse of the stored CRC.
    if (io.unpackedCrc == ~last.fileCrc) return "";
    return encrypted ? "CRC failed (wrong password?)" : "CRC failed";
  }

 private:
  ExtractOptions& options_;
  PackedDataIo fileIo_;
  Decompressor fileDecoder_;
};

// Blocks other than file and service blocks get only their type and flags, a name built from the
// hex type, and the default Other kind.
CheckedBlock Describe(ArchiveReader& reader) {
  CheckedBlock block;
  block.blockType = reader.blockType;
  block.flags = reader.lastHeader.flags;
  if (reader.blockType != FILE_BLOCK && reader.blockType != SERVICE_BLOCK) {
    char name[32];
    std::snprintf(name, sizeof name, "block type 0x%02X", reader.blockType);
    block.name = name;
    return block;
  }
  const bool service = reader.blockType == SERVICE_BLOCK;
  const ::FileHeader& header = service ? reader.serviceHeader : reader.fileHeader;
  // Service blocks are classified by their name; file blocks become folders or files.
  block.kind = service ? ServiceKind(header.name)
               : reader.IsDirectoryEntry() ? CheckedBlock::Kind::Folder
                                           : CheckedBlock::Kind::File;
  block.name = DisplayName(header, service);
  if (block.kind == CheckedBlock::Kind::Stream) block.streamName = StreamNameOf(header);
  block.size = header.fullUnpSize;
  block.packedSize = header.fullPackSize;
  block.method = header.method;
  block.unpVer = header.unpVer;
  // This overwrites the flags taken from lastHeader with the entry header's own flags.
  block.flags = header.flags;
  block.attributes = header.fileAttr;
  block.modified = FormatTime(header.mtime);
  block.continuedFromEarlierVolume = header.flags & FF_CONT_PREV;
  // The header CRC computed while reading must equal the stored one. The problem text set here may
  // later have a data problem appended to it.
  block.ok = reader.computedCrc == header.headCrc;
  if (!block.ok) block.problem = "damaged header";
  return block;
}

}  // namespace

CheckSummary CheckArchive(const std::string& path, const CheckOptions& options,
                          const std::function<void(const CheckedBlock&)>& onBlock) {
  InstallErrorReporting();
  InitCrc32Table();
  ResetErrorState();
  CheckSummary summary;
  ExtractOptions extractOptions;
  if (options.password) {
    // At most size - 1 bytes are copied, so a longer password is truncated.
    std::strncpy(extractOptions.password, options.password->c_str(), sizeof extractOptions.password - 1);
  }
  // This local guard's destructor wipes the password on every return path, including when an
  // exception is thrown.
  struct Wipe {
    ExtractOptions& options;
    ~Wipe() { SecureWipe(options.password, sizeof options.password); }
  } wipe{extractOptions};

  // The module takes names in the system's narrow code page: UTF-8 on Linux,
  // ANSI (with the wide name beside it) on Windows.
  std::u16string wideName = Utf8ToUtf16(path);
  char narrowName[1024] = {};
  // If the conversion fails, the UTF-8 bytes are used as the narrow name, cut to 1023 bytes. The
  // zero-initialised buffer keeps the name terminated.
  if (!platform::WideToAnsi(wideName.c_str(), narrowName, sizeof narrowName))
    std::strncpy(narrowName, path.c_str(), sizeof narrowName - 1);

  ArchiveReader reader(&extractOptions);
  if (!reader.OpenArchive(narrowName, wideName.c_str())) {
    // An open failure that left no exit code is still reported as fatal.
    summary.exitCode = CurrentExitCode() != 0 ? CurrentExitCode() : EXIT_FATAL;
    return summary;
  }
  summary.opened = true;
  summary.archiveStart = reader.archiveStart;
  summary.solid = reader.isSolid;
  summary.volume = reader.isVolume;
  summary.headersEncrypted = reader.headersEncrypted;

  std::unique_ptr<DataChecker> checker;
  // Without decode no checker exists, so only the headers are described.
  if (options.decode) checker = std::make_unique<DataChecker>(extractOptions);
  while (reader.IsOpen() && reader.ReadBlockHeader() > 0) {
    if (reader.blockType == END_BLOCK) {
      // An end block without the next-volume flag ends the walk. Otherwise the next volume is
      // opened and counted, and a failure to open it counts as one failure.
      if (!(reader.endHeader.flags & EF_NEXT_VOLUME)) break;
      if (!NextVolume(reader, nullptr)) {
        summary.failures++;
        break;
      }
      summary.volumes++;
      // Moves back to blockStart before the loop reads the next header.
      reader.Seek(reader.blockStart);
      continue;
    }
    CheckedBlock block = Describe(reader);
    summary.blocks++;
    bool hasData = reader.blockType == FILE_BLOCK || reader.blockType == SERVICE_BLOCK;
    // Folders carry no data, and a part continued from an earlier volume is skipped because
    // decoding reads across volumes from the part that began the entry.
    if (checker && hasData && block.kind != CheckedBlock::Kind::Folder && !block.continuedFromEarlierVolume) {
      block.tested = true;
      std::string problem = checker->Check(reader, block.name);
      if (!problem.empty()) {
        block.ok = false;
        // A data problem is appended to any header problem, separated by a comma.
        block.problem = block.problem.empty() ? problem : block.problem + ", " + problem;
      }
    }
    if (!block.ok) summary.failures++;
    onBlock(block);
    // The reader may have closed during the check or the callback; in that case the walk stops
    // instead of skipping ahead.
    if (!reader.IsOpen()) break;
    reader.SkipToNextBlock();
  }
  // The exit code reflects errors the module recorded during the walk, independent of the failure
  // count.
  summary.exitCode = CurrentExitCode();
  return summary;
}

}  // namespace kovpack
