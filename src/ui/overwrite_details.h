#pragma once
// What the overwrite question shows of the two files: sizes as "1,234 bytes"
// with the user's thousands separator, and dates as "modified on <date> <time>"
// in the user's formats. The same texts in the dialog and on the terminal.
#include <cstddef>
#include <cstdint>

#include "feedback/user_feedback.h"

constexpr size_t kDetailCapacity = 128;

// The decimal digits of `value` with `separator` between groups of three
// ("3.000.000.000"); cut to capacity - 1 bytes.
void FormatGroupedNumber(uint64_t value, const char* separator, char* out, size_t capacity);

struct OverwriteDetails {
  char existingSize[kDetailCapacity];  // empty for a folder, or when the file was not found
  char existingDate[kDetailCapacity];  // empty when the file was not found
  char archivedSize[kDetailCapacity];  // empty when both are folders (the archived size is 0)
  char archivedDate[kDetailCapacity];
};

// Looks the existing file up and describes both files. The whole 64-bit size is
// shown, so a file above 2 GiB is never negative and one above 4 GiB never small.
void DescribeOverwrite(const OverwriteQuestion& question, OverwriteDetails* details);
