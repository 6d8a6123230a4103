#pragma once
// A plain-text rendering of the start and license texts, for front ends that
// cannot show formatted HTML (the terminal) and as the start dialog's fallback.
#include <cstddef>

// Drops the tags of `html`, turns <br> and the ends of paragraphs and lists into
// line breaks and list items into "  - " lines, decodes the common entities and
// collapses runs of blanks as a browser would. `lineBreak` is "\n" or "\r\n".
// The result is cut to capacity - 1 bytes and always terminated.
void HtmlToPlainText(const char* html, char* out, size_t capacity, const char* lineBreak);
