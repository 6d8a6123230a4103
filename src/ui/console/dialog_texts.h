#pragma once
// The terminal asks what the dialogs ask, in the dialogs' words: its labels,
// buttons and questions are the English texts of the module's dialog templates,
// looked up in the translation with the dialog's name as the dialogs look them
// up (ui/localization.h), so that one translation serves both front ends.
#include <cstddef>

// The text `english` of the dialog `dialogName` (exactly as the template holds
// it, key-letter ampersands included), translated when the module carries a
// translation, without the key-letter marks ("&&" stays one "&"). Writes at
// most capacity - 1 bytes to `out` and returns it.
const char* DialogText(const char* dialogName, const char* english, char* out, size_t capacity);
