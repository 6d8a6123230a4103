#pragma once
// Everything extraction creates lies beneath one folder, the output root: the
// folder that is current when an OutputRootScope begins (the destination). The
// names given here are relative to it, and none of these operations follows a
// link or reparse point that is already in the destination, so an archive can
// neither reach out of the destination through one nor change what one leads
// to. A link in place of a name counts as an existing file: it can be replaced
// or removed, and then the link itself goes.
//
// Files are written under a temporary name beside their target (DiskFile::
// CreateTemporaryOutput) and moved over it only once they are complete
// (DiskFile::CommitOutput), so a failure never harms a file that was there.
#include <cstddef>
#include <cstdint>

#include "fs/file_system.h"
#include "platform/platform.h"
#include "support/wide.h"

class TimeStamp;

// While it lives, the output operations resolve beneath the folder that was
// current when it began. Scopes nest: an inner one changes nothing.
class OutputRootScope {
 public:
  OutputRootScope();
  ~OutputRootScope();
  OutputRootScope(const OutputRootScope&) = delete;
  OutputRootScope& operator=(const OutputRootScope&) = delete;

 private:
  bool opened_;
};

// The root of the scope that is open, or kNoOutputRoot.
platform::OutputRoot CurrentOutputRoot();

// The attributes of the name itself; 0xFFFFFFFF when nothing is there (or the
// way to it holds a link, so that nothing there can be reached).
uint32_t OutputAttributes(const char* name, const WideChar* wideName);
// A link or reparse point (a file, for the overwrite policy).
bool IsLinkAttr(uint32_t attributes);
// A folder that is not a link.
bool IsPlainFolderAttr(uint32_t attributes);

MakeDirectoryResult MakeOutputDirectory(const char* name, const WideChar* wideName, uint32_t attributes);
// Creates the folders on the way to a file; true when every one was new.
bool CreateOutputPathDirs(const char* path, const WideChar* widePath);
// Removes a file or a link, never a folder.
bool RemoveOutput(const char* name, const WideChar* wideName);
bool SetOutputAttributes(const char* name, const WideChar* wideName, uint32_t attributes);
// Each time is optional; unset ones stay. A read-only folder keeps its attribute.
void SetOutputFolderTimes(const char* name, const WideChar* wideName, const TimeStamp* modification,
                          const TimeStamp* creation, const TimeStamp* access);

// Names that begin with this are never extracted (the packer refuses them):
// temporary outputs use it.
constexpr char kReservedNamePrefix[] = "__kov_";

// The name of a temporary output beside `target`: its folder followed by the
// reserved prefix and `number` in eight hexadecimal digits, narrow and (when
// the target has one) wide. False when it does not fit the name buffers.
bool TemporaryOutputName(const char* target, const WideChar* targetWide, uint32_t number, char* name,
                         WideChar* wideName, size_t capacity);
