#pragma once
// Pure functions over path strings: where the name part begins, the extension,
// the directory part and root, wildcards, valid names and how to make one, and
// how a path taken from an archive becomes a relative path that cannot leave the
// destination folder. 8-bit paths are in the ANSI code page; the functions that
// look at characters step over double-byte characters so that a trail byte is
// never taken for a separator or a dot. None of them touches the file system.
#include <cstddef>

#include "support/wide.h"

bool IsSeparator(int c);       // "\" or "/"
bool IsDriveSeparator(int c);  // ":"

// Where the name part begins: after the last separator, else after "X:" when
// the first character is a single byte, else the start.
const char* NamePart(const char* path);
char* NamePart(char* path);
const WideChar* NamePartW(const WideChar* path);
WideChar* NamePartW(WideChar* path);

// The start of the last character; the path itself when it is empty.
const char* LastCharOf(const char* path);

// Where the part of an archived path that is safe to create below the current
// folder begins: drive letters, network-share prefixes, leading separators and
// dot runs are dropped, and so is everything up to the last "\..\". "..", alone,
// becomes empty. With a destination the result is also copied there (at most
// 1023 bytes and a terminator; the destination may be the path itself).
const char* SafeRelativePath(const char* path, char* destination = nullptr);
// The same for wide paths, except that a remaining ".." stays ".." and the
// network-share test also follows a drive letter.
const WideChar* SafeRelativePathW(const WideChar* path, WideChar* destination = nullptr);

// Case-insensitive comparison of names in the user's locale; negative, 0 or
// positive.
int CompareNoCase(const char* a, const char* b);
// The same over the first n characters of both strings.
int CompareNoCaseN(const char* a, const char* b, size_t n);

// The dot that starts the extension of the name part, or null.
const char* ExtensionOf(const char* name);
// The extension (given without its dot) matches, ignoring case.
bool HasExtension(const char* name, const char* extension);
// "*" or "?" in the wide name when it is given and not empty, else in the name.
bool HasWildcards(const char* name, const WideChar* wideName);
// The part before the name part, keeping its trailing separator.
void DirectoryPart(const char* path, char* destination, size_t capacity);
// Cuts the name part and its separator off, keeping a root such as "C:\".
void StripName(char* path);

// False for empty names, control characters, any of ?*<>|" , a colon after the
// second byte and a space directly before a separator.
bool IsValidName(const char* name);
// Turns every character that IsValidName rejects into "_".
void SanitizeName(char* name);
void ToBackslashes(char* path);

char UpperDriveChar(char c);
bool IsDriveLetterPath(const char* path);
// "X:\" for a drive-letter path, "\\server\share\" for a network path, else empty.
void PathRoot(const char* path, char* destination, size_t capacity);

// The number after the last ";" of the name (0 when there is none); with `cut`
// the name ends at that ";". The wide name, when given, is treated the same way
// and its number is used when the narrow one gave 0.
unsigned VersionSuffix(char* name, WideChar* wideName, bool cut);
