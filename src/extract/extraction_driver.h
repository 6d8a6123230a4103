#pragma once
// The single entry point through which the installation unpacks the archive the
// module carries: it builds the run's fixed options and state, opens the archive
// and hands every block to the one-entry extractor until that says stop. The
// outcome is the exit code and the messages of the error state, and the files on
// disk. Entries are created relative to the current folder.
#include <cstdint>

#include "archive/extract_options.h"
#include "fs/output_files.h"
#include "support/limits_and_versions.h"
#include "support/secrets.h"
#include "support/wide.h"
#include "archive/packed_data_io.h"

class Decompressor;

// The state of one extraction run.
struct ExtractionRun {
  ExtractionRun();
  ~ExtractionRun();
  ExtractionRun(const ExtractionRun&) = delete;
  ExtractionRun& operator=(const ExtractionRun&) = delete;

  // Every output lies beneath the folder that is current when the run begins.
  OutputRootScope outputRoot;
  PackedDataIo dataIo;
  // One decoder with its 4 MiB window for the whole run, so that solid archives
  // continue from one entry to the next.
  Decompressor* decoder = nullptr;
  int extractedCount = 0;                      // files and folders created
  char password[kPasswordCapacity] = {};    // wiped when the run ends
  SecretGuard passwordGuard{password, sizeof password};
  bool passwordCancelled = false;
  bool prevExtracted = false;   // the last entry was created; service blocks after it apply to it
  bool signatureFound = false;  // an authenticity block was met: no further file is extracted
  char outputName[kPathCapacity] = {};
  WideChar outputNameW[kPathCapacity] = {};
  char archiveName[kPathCapacity] = {};
  WideChar archiveNameW[kPathCapacity] = {};
};

// The whole run over one archive file (the module's own file).
void RunExtraction(const char* archiveName);
// Extracts one archive of the run.
void ExtractArchive(ExtractionRun& run, ExtractOptions& options, const char* archiveName);
