#pragma once
// Extracting what one block of the archive holds: a file or folder entry is
// created (through the overwrite policy), its data copied or decoded with the
// CRC checked, and its times and attributes set; service blocks after an entry
// belong to it; end blocks switch volumes; authenticity blocks stop extraction.
#include <cstdint>

struct ExtractOptions;
struct ExtractionRun;
class ArchiveReader;

// Called for every block the reader returns (`headerSize` 0 when none was left).
// True: read the next block; false: stop reading this archive.
bool ExtractEntry(ExtractionRun& run, ExtractOptions& options, ArchiveReader& reader, int headerSize);
