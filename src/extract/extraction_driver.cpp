#include "extract/extraction_driver.h"

#include "archive/archive_reader.h"
#include "errors/error_state.h"
#include "extract/extract_entry.h"
#include "fs/path_names.h"
#include "support/crc32.h"
#include "support/memory.h"
#include "support/strings.h"
#include "unpack/decompressor.h"

ExtractionRun::ExtractionRun() {
  dataIo.ResetIo();
  decoder = NewObject<Decompressor>(&dataIo);
  decoder->InitDecompressor();
}

ExtractionRun::~ExtractionRun() {
  DeleteObject(decoder);
  SecureWipe(password, sizeof password);
}

void RunExtraction(const char* archiveName) {
  InitCrc32Table();
  ResetErrorState();

  ExtractOptions* options = NewObject<ExtractOptions>();
  ExtractionRun* run = NewObject<ExtractionRun>();

  ExtractArchive(*run, *options, archiveName);
  // A run that created nothing is a warning, without a message of its own.
  if (run->extractedCount == 0) RecordError(EXIT_WARNING);

  DeleteObject(run);
  SecureWipe(options->password, sizeof options->password);
  DeleteObject(options);
}

void ExtractArchive(ExtractionRun& run, ExtractOptions& options, const char* archiveName) {
  ArchiveReader* reader = NewObject<ArchiveReader>(&options);
  if (!reader->OpenOrReport(archiveName, nullptr)) {
    RecordError(EXIT_OPEN);
    DeleteObject(reader);
    return;
  }
  // A module without a usable archive ends here silently: the comment reader has
  // already reported it when the installation started.
  if (!reader->Identify(true)) {
    if (HasExtension(archiveName, "kov")) RecordError(EXIT_WARNING);
    DeleteObject(reader);
    return;
  }
  if (!reader->IsOpen()) {  // a wrong header password closed it
    DeleteObject(reader);
    return;
  }

  run.dataIo.archiveSizeForProgress = uint64_t(reader->FileLength());
  if (options.password[0] != 0) StrCopyTerminated(run.password, options.password, sizeof run.password);
  run.dataIo.continueInNextVolume = false;
  run.prevExtracted = false;
  run.signatureFound = false;
  StrCopyTerminated(run.archiveName, reader->FileName(), sizeof run.archiveName);

  for (;;) {
    int headerSize = reader->ReadBlockHeader();
    if (!ExtractEntry(run, options, *reader, headerSize)) break;
  }
  DeleteObject(reader);
}
