#pragma once
// The module's fixed numbers, named once: the unpack versions it decodes, the
// capacities of its path and password buffers, the window in which the appended
// archive is searched for and the size the Windows module must stay within.
// The build (CMakeLists.txt) and the tests read them from here: keep each on one
// line of the form `constexpr <type> <name> = <number>;`.
#include <cstddef>

// Unpack versions. Version 29 is the LZ and PPM coding the decoder reads, and
// the first whose encrypted data uses AES-128 with the password key derivation.
// Version 36 is the same coding with keys from the alternative hash, and the
// newest version read (of packed data and of header encryption).
constexpr int kUnpackVersion = 29;
constexpr int kAlternativeHashVersion = 36;

// Paths and names, narrow (bytes) and wide (units), including the terminator;
// command-line values too.
constexpr size_t kPathCapacity = 1024;
// Passwords: at most 127 characters and the terminator.
constexpr size_t kPasswordCapacity = 128;

// The appended archive is searched for in one read of this many bytes after the
// first 7 of the installer: a module larger than that cannot carry an archive.
constexpr size_t kArchiveSearchWindow = 524272;

// The largest Windows module the build accepts, well below the search window.
constexpr size_t kModuleSizeLimit = 131072;

static_assert(kModuleSizeLimit < kArchiveSearchWindow, "an archive appended to the module must be found");
