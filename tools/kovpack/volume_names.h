#pragma once
// Names of the volumes of a multi-volume archive, computed the way the module
// looks for the next volume: with new naming the last run of digits before the
// extension counts up (name.part1.exe, name.part2.kov, ..., name.part10.kov);
// with old naming the extension counts (name.exe or name.kov, then name.k00,
// name.k01, ..., name.k99, name.l00). An extension "exe" or "sfx" (the module)
// becomes "kov" for the volumes after it.
#include <string>
#include <vector>

namespace kovpack {

// Rewrites a volume name into the next volume's name.
std::string NextVolumeName(const std::string& name, bool oldNaming);

// Index of the last digit of the volume number in a new-naming name; when the
// name has no digit at all, the position where the search stopped.
size_t VolumeNumberPart(const std::string& name);

// The name for the first volume: with new naming, a name without a volume
// number before its extension gets ".part1" there (setup.exe -> setup.part1.exe).
std::string FirstVolumeName(const std::string& requested, bool newNaming);

// The first `count` volume names starting from `first`.
std::vector<std::string> VolumeNames(const std::string& first, size_t count, bool newNaming);

}  // namespace kovpack
