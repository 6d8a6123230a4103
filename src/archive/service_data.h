#pragma once
// The data of the service block the reader stands on (the archive comment,
// security data, streams): unpacked, and decrypted with the options' password
// when encrypted, into memory or into an open file, with its CRC checked.
#include <cstdint>

#include "support/growable_array.h"

class ArchiveReader;
class DiskFile;

// Exactly one of `data` and `output` is given. On success `data` holds the
// block's unpacked bytes, or `output` has received them. False when the data is
// not there to be had: a damaged header or data (exit code 3, and `data` is
// emptied for damaged data), an unknown method or version, or encrypted data
// while no password is known (no code). Nothing is reported to the user.
bool ReadServiceData(ArchiveReader& reader, GrowableArray<uint8_t>* data, DiskFile* output);
