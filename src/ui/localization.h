#pragma once
// Translations carried in the module file. An installer may hold, between the
// module and the archive, a block of lines `xxxxxxxx="text"` that begins with
// the marker "***messages**" (as written: "***messages***"). The key is the
// CRC-32 of a kind byte, a context and the English text, so that messages
// (kind "s") and dialog texts (kind "$", context the dialog's name) are found
// without resource ids. The block can also scale dialogs ("$" + dialog name +
// empty text: "120*110") and lay them out right to left ("$LTRLTR": "RTL").
#include <cstddef>

constexpr char kMessageKind = 's';
constexpr char kDialogKind = '$';
// The one key written with an empty text is a dialog's size entry.
constexpr char kLayoutContext[] = "LTR";
constexpr char kLayoutText[] = "LTR";

// Looks for the block in the module file `modulePath` (scanning it up to the
// archive signature) and keeps it for the rest of the process. Without one,
// every text stays English. Returns whether a block was found.
bool LoadLocalization(const char* modulePath);
// Drops a loaded block (and the right-to-left layout it chose).
void FreeLocalization();
bool HasLocalization();

// Writes the translation of `text`, or `text` itself when there is none, into
// `destination` (at most capacity - 1 bytes, terminated). `destination` may be
// `text`'s own buffer. `context` may be null (messages have none).
void Localize(const char* text, char* destination, size_t capacity, const char* context, char kind);

// Whether dialogs are laid out right to left: the module has an "RTL" dialog
// resource, or the block's layout entry says "RTL".
bool LocalizationRightToLeft();

// The key of a text: "%08x" of the CRC-32 over kind, context and text.
void LocalizationKey(char kind, const char* context, const char* text, char key[9]);

// ---- Dialog scaling ---------------------------------------------------------
// The size entry of a dialog: horizontal and vertical scale in percent.
struct DialogScale {
  int x = 100;
  int y = 100;
  bool Scaling() const { return x != 100 || y != 100; }
};
// "120*110" gives 120 and 110 (each number read up to its first non-digit, 0
// when there is none); a value without "*" leaves both at 100.
DialogScale ParseDialogScale(const char* value);
// The size entry of the dialog `dialogName`, looked up in the block.
DialogScale LookUpDialogScale(const char* dialogName);

// A window rectangle in pixels, right and bottom exclusive as the system gives
// them (the arithmetic below adds 1 to every width and height it measures).
struct PixelRect {
  int left, top, right, bottom;
};
struct PixelBox {
  int x, y, width, height;
};

// What a dialog's frame adds to its client area: bw and bh.
struct DialogBorders {
  int width;
  int height;
};
DialogBorders MeasureDialogBorders(const PixelRect& window, int clientWidth, int clientHeight);
// The dialog's new outer width and height (its position stays).
PixelBox ScaledDialogSize(const DialogScale& scale, const DialogBorders& borders, int clientWidth, int clientHeight);
// A control's new place and size in the dialog's client coordinates, from its
// window rectangle `control`. `captionHeight` is bh less the dialog frame's
// height, which the caller takes from the system.
PixelBox ScaledControlBox(const DialogScale& scale, const PixelRect& window, int borderWidth, int captionHeight,
                          const PixelRect& control);
