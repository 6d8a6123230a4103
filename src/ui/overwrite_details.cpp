/*
 * Fills the overwrite question's four detail texts. DescribeOverwrite looks the existing entry up
 * and then uses FormatSize and FormatDate; FormatSize puts the user's thousands separator into the
 * digits through FormatGroupedNumber, and FormatDate uses the user's date and time format.
 */
#include "ui/overwrite_details.h"

#include <cstring>

#include "feedback/messages.h"
#include "fs/directory_scan.h"
#include "platform/platform.h"
#include "support/strings.h"
#include "support/wide_division.h"

void FormatGroupedNumber(uint64_t value, const char* separator, char* out, size_t capacity) {
  if (capacity == 0) return;
  char digits[24];
  int count = 0;
  // A do-while, so that 0 still gives one digit "0"; the digits come out least significant first.
  do {
    uint32_t digit;
    value = DivideWide(value, 10, &digit);
    digits[count++] = char('0' + digit);
  } while (value != 0);
  size_t separatorLength = std::strlen(separator);
  size_t length = 0;
  for (int i = count - 1; i >= 0; i--) {
    // Stops while one byte is left for the terminator.
    if (length + 1 >= capacity) break;
    out[length++] = digits[i];
    // The digit at index i is followed by a separator when i is a positive multiple of three: 1234
    // is stored as "4321", so '1' at i=3 gets one, giving "1,234". A separator that would not fit
    // is left out, but the digits go on.
    if (i > 0 && i % 3 == 0 && length + separatorLength < capacity) {
      std::memcpy(out + length, separator, separatorLength);
      length += separatorLength;
    }
  }
  out[length] = 0;
}

namespace {

void FormatSize(uint64_t size, char* out) {
  char separator[8], number[64];
  platform::GetThousandsSeparator(separator, sizeof separator);
  FormatGroupedNumber(size, separator, number, sizeof number);
  FormatString(out, kDetailCapacity, "%s %s", number, LoadMessage(MSG_BYTES));
}

void FormatDate(const TimeStamp& time, char* out) {
  platform::CalendarTime calendar = {time.year, time.month, time.day, time.hour, time.minute, time.second,
                                     time.weekday};
  char dateAndTime[kDetailCapacity];
  platform::FormatUserDateTime(calendar, dateAndTime, sizeof dateAndTime);
  FormatString(out, kDetailCapacity, "%s %s", LoadMessage(MSG_MODIFIED_ON), dateAndTime);
}

}  // namespace

void DescribeOverwrite(const OverwriteQuestion& question, OverwriteDetails* details) {
  // Zeroing first makes every field that is skipped below an empty string.
  std::memset(details, 0, sizeof *details);
  ScanEntry existing;
  if (!FindSingle(question.name, nullptr, &existing)) return;
  FormatDate(existing.modified, details->existingDate);
  if (!existing.isDirectory) FormatSize(existing.size, details->existingSize);
  TimeStamp archived;
  archived.FromPackedDate(question.dosTime);  // the archive's DOS times are local already
  FormatDate(archived, details->archivedDate);
  // A zero size is shown as well, unless the existing entry is a folder.
  if (!existing.isDirectory || question.size != 0) FormatSize(question.size, details->archivedSize);
}
