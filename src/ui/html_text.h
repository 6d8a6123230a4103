#pragma once
// The start and license texts as the HTML view shows them: telling HTML from
// plain text, turning plain text into HTML, the document handed to the browser
// control, and the plain rendering the view falls back to without one. Pure
// functions over 8-bit text in the system's code page.
#include <cstddef>

#include "support/memory.h"

// True when the text holds "</" with a ">" among the next 18 characters.
bool IsHtml(const char* text);

// Bytes a buffer needs for PlainToHtml or BuildHtmlDocument over a text of
// `textLength` bytes: room for the longest expansion (every space after a space
// becoming "&nbsp;") plus the style and the document header.
inline size_t HtmlBufferSize(size_t textLength) { return textLength * 6 + 256; }

// Converts the plain text in `buffer` to HTML in place: a style element first,
// runs of two or more CR LF pairs as one "<br>" fewer than the pairs, a space
// after a space as "&nbsp;". The buffer holds HtmlBufferSize(its text's length).
void PlainToHtml(char* buffer);

// The plain rendering of a text, into `out` (as long as the text): tags
// dropped, "</p>" and "<br>" as line breaks, a style element skipped whole,
// blanks collapsed; in HTML, line ends become blanks and entities are dropped.
void HtmlToPlain(const char* text, HeapBuffer<char>& out);

// Builds the document the browser control loads for `text` into `buffer`, which
// holds HtmlBufferSize(strlen(text)) bytes: "<html>", with `utf8` a header that
// declares UTF-8, the text (its own leading "<html>" not repeated), "</html>"
// when the text did not begin the element itself, and PlainToHtml over all of
// it when the text is not HTML. With `utf8` the document is then converted from
// the system's code page to UTF-8 behind a byte-order mark; when that fails, the
// declaration is spoilt ("_tf-8") and the text stays in the code page. Returns
// the document's length in bytes.
size_t BuildHtmlDocument(const char* text, char* buffer, bool utf8);
