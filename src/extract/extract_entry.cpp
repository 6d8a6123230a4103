#include "extract/extract_entry.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "archive/volume.h"
#include "errors/error_state.h"
#include "extract/extraction_driver.h"
#include "extract/ntfs_service_data.h"
#include "extract/overwrite_policy.h"
#include "feedback/cancel_state.h"
#include "feedback/messages.h"
#include "feedback/password_question.h"
#include "fs/disk_file.h"
#include "fs/file_system.h"
#include "fs/output_files.h"
#include "fs/path_names.h"
#include "fs/wildcard.h"
#include "platform/platform.h"
#include "support/memory.h"
#include "support/strings.h"
#include "support/unicode.h"
#include "unpack/decompressor.h"
#include "unpack/stored_copy.h"

namespace {

// Output files are given their final size up front only when the sizes are
// plausible, so that a damaged header cannot make a huge file.
constexpr uint64_t kMaxPackRatio = 2048;
constexpr uint64_t kPresizeLimit = 100000000;

const WideChar* WideOrNull(const WideChar* name) { return name[0] != 0 ? name : nullptr; }

// The archived name as a relative path, narrow and (with a Unicode name) wide.
struct EntryName {
  char narrow[kPathCapacity];
  WideChar wide[kPathCapacity];
};

void MakeEntryName(const FileHeader& header, EntryName& entry) {
  StrCopyTerminated(entry.narrow, header.name, sizeof entry.narrow);
  entry.wide[0] = 0;
  if ((header.flags & FF_UNICODE) != 0) {
    SafeRelativePathW(header.nameW, entry.wide);
    // ".." alone would name the destination's parent: the wide name is the one
    // the system gets, so it must not keep what the narrow rules drop.
    if (entry.wide[0] == '.' && entry.wide[1] == '.' && entry.wide[2] == 0) entry.wide[0] = 0;
    char converted[kPathCapacity];
    if (entry.wide[0] != 0 && platform::WideToAnsi(entry.wide, converted, sizeof converted) && IsValidName(converted))
      std::strcpy(entry.narrow, converted);
  }
  SafeRelativePath(entry.narrow, entry.narrow);
}

// False when the names do not fit the name buffers (they are then cut).
bool SetOutputNames(ExtractionRun& run, const ExtractOptions& options, const FileHeader& header,
                    const EntryName& entry) {
  StrCopyTerminated(run.outputName, options.destinationPath, sizeof run.outputName);
  size_t length = std::strlen(run.outputName);
  bool fits = length + std::strlen(entry.narrow) < sizeof run.outputName;
  StrCopyTerminated(run.outputName + length, entry.narrow, sizeof run.outputName - length);

  run.outputNameW[0] = 0;
  if ((header.flags & FF_UNICODE) == 0 || entry.wide[0] == 0) return fits;
  if (options.destinationPath[0] != 0 &&
      !platform::AnsiToWide(options.destinationPath, run.outputNameW, kPathCapacity))
    run.outputNameW[0] = 0;
  size_t wideLength = WideLength(run.outputNameW);
  size_t entryLength = WideLength(entry.wide);
  if (wideLength + entryLength >= kPathCapacity) {
    entryLength = kPathCapacity - 1 - wideLength;
    fits = false;
  }
  std::memcpy(run.outputNameW + wideLength, entry.wide, entryLength * sizeof(WideChar));
  run.outputNameW[wideLength + entryLength] = 0;
  return fits;
}

// A name cut to fit the name buffers would create another file, and an empty
// one (left of a name with nothing usable in it) would be the destination
// itself: such an entry is reported and skipped. A folder entry without a name
// only stands for the destination, which exists.
bool HasUsableName(ExtractionRun& run, const FileHeader& header, const EntryName& entry, bool namesFit,
                   bool isFolder) {
  if (namesFit && !header.nameTooLong && entry.narrow[0] != 0) return true;
  if (isFolder && entry.narrow[0] == 0 && !header.nameTooLong) return false;
  ReportCreateError(header.name);
  RecordError(EXIT_CREATE);
  return false;
}

// Times of an entry as the options ask for them (null: leave the time alone).
struct EntryTimes {
  const TimeStamp* modification;
  const TimeStamp* creation;
  const TimeStamp* access;
};

EntryTimes TimesOf(const FileHeader& header, const ExtractOptions& options) {
  return {options.setModificationTime ? &header.mtime : nullptr, options.setCreationTime ? &header.ctime : nullptr,
          options.setAccessTime ? &header.atime : nullptr};
}

void ExtractFolder(ExtractionRun& run, ExtractOptions& options, const FileHeader& header) {
  run.extractedCount++;
  const char* name = run.outputName;
  const WideChar* wide = WideOrNull(run.outputNameW);
  bool created = MakeOutputDirectory(name, wide, header.fileAttr) == MKDIR_CREATED;
  uint32_t existing = created ? platform::kInvalidAttributes : OutputAttributes(name, wide);
  bool declined = false;
  if (!created && !IsPlainFolderAttr(existing)) {
    if (existing != platform::kInvalidAttributes) {
      // A file or a link holds the folder's name: it goes if the user allows it
      // (a link to a folder stays on Windows, where removing it is not safe
      // everywhere).
      CreateOutput(options, nullptr, run.outputName, run.outputNameW, header.fullUnpSize, header.fileTime,
                   &declined);
      wide = WideOrNull(run.outputNameW);
    }
    CreateOutputPathDirs(name, wide);
    created = MakeOutputDirectory(name, wide, header.fileAttr) == MKDIR_CREATED;
    if (!created) existing = OutputAttributes(name, wide);
  }

  if (created) {
    run.prevExtracted = true;
  } else if (existing != platform::kInvalidAttributes && !IsLinkAttr(existing)) {
    // A folder was there already, or the user kept the file in its place.
    SetOutputAttributes(name, wide, header.fileAttr);
    run.prevExtracted = true;
  } else if (!declined) {
    ReportError(run.archiveName, LoadMessage(MSG_CANNOT_CREATE_FOLDER), name);
    RecordError(EXIT_CREATE);
  }
  if (run.prevExtracted) {
    EntryTimes times = TimesOf(header, options);
    SetOutputFolderTimes(name, wide, times.modification, times.creation, times.access);
  }
}

// Creates the output file; when the name is not usable on this system, once
// more with the offending characters replaced. False when nothing was created.
bool CreateOutputFile(ExtractionRun& run, ExtractOptions& options, const FileHeader& header, DiskFile& output) {
  bool declined = false;
  // The data goes to a temporary name first, so a name the system refuses
  // would only fail once written: such a name is not tried.
  bool refused = platform::RefusesWindowsInvalidNames() && !IsValidName(run.outputName);
  if (!refused && CreateOutput(options, &output, run.outputName, run.outputNameW, header.fullUnpSize,
                               header.fileTime, &declined))
    return true;
  if (declined) return false;
  ReportCreateError(run.outputName);
  RecordError(EXIT_CREATE);
  if (IsValidName(run.outputName)) return false;

  SanitizeName(run.outputName);
  run.outputNameW[0] = 0;
  if (*NamePart(run.outputName) == 0) return false;  // nothing of the name is left
  CreateOutputPathDirs(run.outputName, nullptr);
  if (CreateOutput(options, &output, run.outputName, run.outputNameW, header.fullUnpSize, header.fileTime,
                   &declined))
    return true;
  ReportCreateError(run.outputName);
  return false;
}

void PrepareDataIo(ExtractionRun& run, ArchiveReader& reader, DiskFile& output, bool testMode, bool skipSolid) {
  const FileHeader& header = reader.fileHeader;
  PackedDataIo& io = run.dataIo;
  io.unpackedCrc = 0xFFFFFFFF;
  io.packedCrc = 0xFFFFFFFF;
  io.packedBytesRead = 0;
  io.unpackedBytesWritten = 0;
  bool encrypted = (header.flags & FF_ENCRYPTED) != 0;
  io.SetDecryption(encrypted ? header.unpVer : 0, run.password, (header.flags & FF_SALT) != 0 ? header.salt : nullptr,
                   header.unpVer >= kAlternativeHashVersion);
  io.packedLeft = int64_t(header.fullPackSize);
  io.AttachFiles(&reader, &output);
  io.testMode = testMode;
  io.skipUnpackedCrc = skipSolid;
}

bool ShouldPresize(ArchiveReader& reader, const FileHeader& header) {
  if (reader.brokenHeader) return false;
  // fullPackSize * 2048 > fullUnpSize, without overflowing.
  if (header.fullPackSize <= header.fullUnpSize / kMaxPackRatio) return false;
  return header.fullUnpSize < kPresizeLimit || uint64_t(reader.FileLength()) > header.fullPackSize;
}

// Produces the data of an entry (written, or only decoded to keep a solid
// decoder in step), checks its CRC and finishes the output file.
void ExtractFileData(ExtractionRun& run, const ExtractOptions& options, ArchiveReader& reader, DiskFile& output,
                     const char* entryName, bool testMode, bool skipSolid) {
  // The output is always a new plain file (never a device or a pipe that was in
  // the way): it was created under a name of its own.
  if (!skipSolid) run.extractedCount++;
  PrepareDataIo(run, reader, output, testMode, skipSolid);
  const FileHeader& header = reader.fileHeader;
  if (!testMode && ShouldPresize(reader, header)) output.TruncateAt(int64_t(header.fullUnpSize));

  // Output beyond the declared size is cut off: whatever its CRC, the data is
  // damaged.
  bool overrun = false;
  if ((header.flags & FF_CONT_PREV) == 0) {
    if (header.method == METHOD_STORED) {
      CopyStored(run.dataIo, header.fullUnpSize);
    } else {
      run.decoder->unpackedSize = header.fullUnpSize;
      run.decoder->DecodeFile(header.unpVer, (header.flags & FF_SOLID) != 0);
      overrun = run.decoder->outputOverrun;
    }
  }
  if (reader.IsOpen()) reader.SkipToNextBlock();

  // The header may now be the last part's, in a later volume: it holds the CRC
  // of the whole entry.
  const FileHeader& last = reader.fileHeader;
  bool broken = false;
  if (!skipSolid && (overrun || run.dataIo.unpackedCrc != ~last.fileCrc)) {
    int message = (last.flags & FF_ENCRYPTED) != 0 ? MSG_CRC_FAILED_ENCRYPTED : MSG_CRC_FAILED;
    ReportError(run.archiveName, LoadMessage(message), entryName);
    RecordError(EXIT_CRC);
    broken = true;
  }
  if (!testMode && !broken) {
    // Only now does the output take the place of what may have been there.
    EntryTimes times = TimesOf(last, options);
    if (output.CommitOutput(run.outputName, WideOrNull(run.outputNameW), times.modification, times.creation,
                            times.access, last.fileAttr)) {
      run.prevExtracted = true;
    } else {
      ReportCreateError(run.outputName);
      RecordError(EXIT_CREATE);
    }
  }
}

// The end of a file block: false when the archive cannot go on.
bool FinishFileBlock(ExtractionRun& run, ArchiveReader& reader, bool extract) {
  if (run.dataIo.nextVolumeMissing || !reader.IsOpen()) return false;
  if (!extract && !reader.isSolid) reader.SkipToNextBlock();
  return true;
}

bool ExtractFileBlock(ExtractionRun& run, ExtractOptions& options, ArchiveReader& reader) {
  run.prevExtracted = false;
  if (run.signatureFound) return false;  // nothing after an authenticity block is extracted

  FileHeader& header = reader.fileHeader;
  OemToAnsi(header.name, header.name);
  // Every run extracts with the one mask that selects all entries, "*".
  bool matched = MatchesAllFilesMask(header.name);
  EntryName entry;
  MakeEntryName(header, entry);
  if (reader.IsVolumeLabel()) return true;  // no data area: the next block follows the header
  if ((header.flags & FF_VERSION) != 0) matched = false;
  reader.NormalizeAttributes();

  run.dataIo.continueInNextVolume = (header.flags & FF_CONT_NEXT) != 0;
  run.dataIo.nextVolumeMissing = false;
  reader.Seek(reader.nextBlock - int64_t(header.fullPackSize));

  bool testMode = false, skipSolid = false;
  if (!matched) {
    if (!reader.isSolid) return FinishFileBlock(run, reader, false);
    skipSolid = true;
  }
  if (!ShowExtractingFile(entry.narrow, skipSolid)) return false;

  if ((header.flags & FF_ENCRYPTED) != 0 && run.password[0] == 0 &&
      !AskPassword(PasswordKind::File, entry.narrow, run.password, sizeof run.password)) {
    ReportError(run.archiveName, LoadMessage(MSG_WRONG_PASSWORD), entry.narrow);
    run.passwordCancelled = true;
    // The rest of the archive is not extracted: that must not end as success.
    // A cancel keeps its own outcome (255 at the end of the run).
    if (GetCancelState() == CancelState::None) RecordError(EXIT_WARNING);
    return false;
  }

  bool namesFit = SetOutputNames(run, options, header, entry);
  bool extract = !skipSolid && (header.flags & FF_CONT_PREV) == 0;
  if (extract && !HasUsableName(run, header, entry, namesFit, reader.IsDirectoryEntry())) extract = false;
  if (header.unpVer != kUnpackVersion && header.unpVer != kAlternativeHashVersion && header.method != METHOD_STORED) {
    ReportError(run.archiveName, LoadMessage(MSG_UNKNOWN_METHOD), entry.narrow);
    extract = false;
    RecordError(EXIT_WARNING);
  }

  if (reader.IsDirectoryEntry()) {
    if (extract) ExtractFolder(run, options, header);
    return true;
  }

  DiskFile output;  // a created file that is never closed is deleted with it
  if (extract && !CreateOutputFile(run, options, header, output)) extract = false;
  if (!extract && reader.isSolid) {
    // Decoded without being written, so that the entries after it decode.
    skipSolid = testMode = extract = true;
  }
  if (extract) ExtractFileData(run, options, reader, output, entry.narrow, testMode, skipSolid);
  return FinishFileBlock(run, reader, extract);
}

bool HandleOtherBlock(ExtractionRun& run, ExtractOptions& options, ArchiveReader& reader) {
  switch (reader.blockType) {
    case AUTH_BLOCK:
    case SIGN_BLOCK:
      run.signatureFound = true;
      break;
    case SERVICE_BLOCK:
      if (StrEqual(reader.serviceHeader.name, "AV") == 0) run.signatureFound = true;
      // Security data ("ACL") and streams ("STM") belong to the entry before
      // them when it was extracted; Windows NT applies them, Linux skips them.
      if (run.prevExtracted) ApplyServiceData(reader, run.outputName, WideOrNull(run.outputNameW));
      break;
    case END_BLOCK:
      if ((reader.endHeader.flags & EF_NEXT_VOLUME) == 0) return false;
      if (!NextVolume(reader, nullptr)) {
        RecordError(EXIT_WARNING);
        return false;
      }
      run.signatureFound = false;
      reader.Seek(reader.blockStart);  // the loop reads the new volume's first block again
      return true;
    default:
      break;
  }
  reader.SkipToNextBlock();
  return true;
}

}  // namespace

bool ExtractEntry(ExtractionRun& run, ExtractOptions& options, ArchiveReader& reader, int headerSize) {
  if (headerSize == 0) {
    // The volume ended while an entry goes on in the next one.
    if (!run.dataIo.continueInNextVolume) return false;
    if (!NextVolume(reader, nullptr)) {
      RecordError(EXIT_WARNING);
      return false;
    }
    run.signatureFound = false;
  }
  if (reader.blockType == FILE_BLOCK) return ExtractFileBlock(run, options, reader);
  return HandleOtherBlock(run, options, reader);
}
