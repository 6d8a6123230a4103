#include "ui/console/dialog_texts.h"

#include "ui/localization.h"

const char* DialogText(const char* dialogName, const char* english, char* out, size_t capacity) {
  if (capacity == 0) return out;
  Localize(english, out, capacity, dialogName, kDialogKind);
  // A key letter's mark has no meaning on a terminal; a form feed is what an
  // entry without its closing quote keeps of its line end.
  char* to = out;
  for (const char* from = out; *from != 0; from++) {
    if (*from == '&' && from[1] != 0) from++;
    else if (*from == '\f') continue;
    *to++ = *from;
  }
  *to = 0;
  return out;
}
