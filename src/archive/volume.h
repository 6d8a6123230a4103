#pragma once
// Multi-volume archives: the names of the following volumes and the switch of
// an ArchiveReader from one volume to the next, in the middle of an entry's
// packed data or at an end block.
#include <cstddef>

class ArchiveReader;
class PackedDataIo;

// Positions the reader in the next volume (asking the user for it when it is
// not found). With a data I/O the packed-data counters are re-armed so that
// reading continues seamlessly. False when the user gave up: the reader is then
// back in the previous volume at its old position.
bool NextVolume(ArchiveReader& reader, PackedDataIo* io);

// Rewrites a volume name (in a buffer of `capacity` bytes) into the next one:
// name.part1.kov -> name.part2.kov with new naming, name.kov -> name.k00 ->
// name.k01 ... with old naming. A module's .exe or .sfx extension becomes .kov.
// False, with the name unchanged, when new naming finds no number in the final
// component of the name.
bool NextVolumeName(char* name, size_t capacity, bool oldNaming);

constexpr size_t kNoVolumeNumber = size_t(-1);
// Index of the last digit of the volume number in the final component of
// `name`, or kNoVolumeNumber when that component holds no digit.
size_t VolumeNumberPart(const char* name);
