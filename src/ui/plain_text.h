#pragma once
// A plain-text rendering of the start and license texts, for front ends that
// cannot show formatted HTML (the terminal) and as the start dialog's fallback.
#include <cstddef>

// Drops the tags of `html`, turns <br> and the ends of paragraphs and lists into
// line breaks and list items into "  - " lines, decodes the common entities and
// collapses runs of blanks as a browser would. `lineBreak` is "\n" or "\r\n".
// The result is cut to capacity - 1 bytes and always terminated.
void HtmlToPlainText(const char* html, char* out, size_t capacity, const char* lineBreak);

// Text from outside (entry names, the script's texts) made safe to print on a
// terminal: control characters (C0, DEL, and C1 whether as raw bytes or UTF-8)
// and bytes that are not UTF-8 become "\xNN" escapes, so that no name can
// move the cursor, rewrite the screen or set the window title. Line breaks
// and tabs stay when `keepLineBreaks` is set. The result is cut to
// capacity - 1 bytes (never inside an escape or a character) and terminated.
void EscapeForTerminal(const char* text, char* out, size_t capacity, bool keepLineBreaks);
