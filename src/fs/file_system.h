#pragma once
// File-system operations that do not go through an open file: folders one by one
// or along a whole path, attributes, deleting by name, absolute paths, folder
// times and the OEM/ANSI conversions of names. Every operation that takes an
// 8-bit and a wide name uses the wide one when it is given and not empty (on the
// systems that have wide calls). None of them reports anything.
#include <cstddef>
#include <cstdint>

#include "support/wide.h"

class TimeStamp;

enum MakeDirectoryResult { MKDIR_CREATED = 0, MKDIR_FAILED = 1, MKDIR_BAD_PATH = 2 };

// Creates one folder and gives it the attribute word. MKDIR_FAILED also for a
// folder that exists already; MKDIR_BAD_PATH when its parent is missing.
MakeDirectoryResult MakeDirectory(const char* name, const WideChar* wideName, uint32_t attributes);
// Creates every folder along the path; only "\" separates. With `endsWithFileName`
// the last component is left alone. True only when every folder was newly made.
bool CreatePathDirs(const char* path, const WideChar* widePath, bool endsWithFileName);
// The walk of CreatePathDirs with another way of making each folder.
using FolderMaker = MakeDirectoryResult (*)(const char* name, const WideChar* wideName);
bool WalkPathDirs(const char* path, const WideChar* widePath, bool endsWithFileName, FolderMaker make);
// Each time is optional; unset ones stay as they are. A read-only folder keeps
// its attribute.
void SetDirectoryTimes(const char* name, const TimeStamp* modification, const TimeStamp* creation,
                       const TimeStamp* access);

bool FileExists(const char* name, const WideChar* wideName);
// 0xFFFFFFFF when the query fails.
uint32_t GetAttributesByName(const char* name, const WideChar* wideName);
bool SetAttributesByName(const char* name, const WideChar* wideName, uint32_t attributes);
bool ClearAttributes(const char* name, const WideChar* wideName);
bool IsDirectoryAttr(uint32_t attributes);
bool DeleteByName(const char* name, const WideChar* wideName);
// The absolute form of the name into a 1024-byte destination; the name itself
// when the system cannot tell (the two may be the same buffer).
void FullPathOf(const char* name, char* destination);

// Whole-string code-page conversions of names (1024-byte destinations; the
// destination may be the source).
void OemToAnsi(const char* source, char* destination);
void AnsiToOem(const char* source, char* destination);
