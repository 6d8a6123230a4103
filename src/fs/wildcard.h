#pragma once
// Whether an archived file name is selected by a file mask. Comparisons ignore
// case. "*.*" also matches names without an extension, and a mask ending in a
// dot also matches the same name without the dot.

// Glob matching of "*" and "?" over whole strings.
bool WildMatch(const char* mask, const char* name);
// A mask with an optional folder part against a full archived path. A mask that
// names a folder selects everything below it; names whose name part begins with
// "__kov_" are never selected by a wildcard mask.
bool MaskMatch(const char* mask, const char* name);
// What MaskMatch("*", name) gives, without the general matcher (the module
// extracts with that one mask only): every name except those whose name part
// begins with "__kov_", which only a name starting with the folder "*" escapes.
bool MatchesAllFilesMask(const char* name);
