#pragma once
// Decoding of file and service block headers into a FileHeader record: sizes,
// flags, host system, attributes, times and the entry name with its Unicode form.
#include <cstddef>
#include <cstdint>

#include "archive/archive_reader.h"

// Decodes the fields after the common header (already stored in `header`),
// with the buffer positioned right after it. Service blocks keep their name as
// stored and the service data held in the header; file blocks get their Unicode
// name and the normalised name and attributes.
void DecodeFileHeader(HeaderBuffer& buffer, FileHeader& header, bool isServiceBlock);

// The packed Unicode name form: `encoded` holds the bytes after the NUL of the
// name field, `base` the name field itself (bytes past `baseSize` read as 0).
// Writes at most capacity - 1 units and a terminator; returns the units written.
// `cut`, when given, tells whether the name went on beyond that.
size_t DecodePackedName(const uint8_t* base, size_t baseSize, const uint8_t* encoded, size_t encodedSize,
                        WideChar* out, size_t capacity, bool* cut = nullptr);

