#include "extract/overwrite_policy.h"

#include <cstring>

#include "errors/error_state.h"
#include "feedback/user_feedback.h"
#include "fs/disk_file.h"
#include "fs/file_system.h"
#include "fs/path_names.h"
#include "support/limits_and_versions.h"
#include "support/strings.h"

namespace {

// Something exists under the name: ask what to do until there is an answer that
// settles it. True when the name may now be used (replaced or renamed to a free one).
bool SettleExistingName(char* name, WideChar* wideName, uint64_t size, uint32_t dosTime, bool folderCase,
                        bool* userDeclined) {
  // Planned: free a name held only through another file's short (8.3) alias
  // here, once, before the first question; it needs the directory lookup of
  // short names, which Windows alone has.
  while (FileExists(name, wideName[0] != 0 ? wideName : nullptr)) {
    char previous[kPathCapacity];
    StrCopyTerminated(previous, name, sizeof previous);
    char typed[kPathCapacity] = {};
    switch (Feedback().AskOverwrite({name, size, dosTime, folderCase}, typed, sizeof typed)) {
      case 'Y':
        ClearAttributes(name, nullptr);  // so that a read-only file can be replaced
        return true;
      case 'N':
        *userDeclined = true;
        return false;
      case 'R': {
        StrCopyTerminated(name, typed, kPathCapacity);
        // A typed name without a folder replaces only the final component.
        if (NamePart(name) == name) {
          char renamed[kPathCapacity];
          DirectoryPart(previous, renamed, sizeof renamed);
          size_t folderLength = std::strlen(renamed);
          StrCopyTerminated(renamed + folderLength, name, sizeof renamed - folderLength);
          std::strcpy(name, renamed);
        }
        wideName[0] = 0;
        break;
      }
      case 'C':
        FatalExit(EXIT_USER_BREAK);
      default:
        break;  // no answer: ask again
    }
  }
  return true;
}

}  // namespace

bool CreateOutput(ExtractOptions& options, DiskFile* file, char* name, WideChar* wideName, uint64_t size,
                  uint32_t dosTime, bool* userDeclined) {
  *userDeclined = false;
  // Where nothing holds the name (the usual case) one call creates the file,
  // without looking the name up first; anything in the way takes the path below.
  if (file != nullptr && file->CreateNew(name, wideName[0] != 0 ? wideName : nullptr)) return true;
  if (!SettleExistingName(name, wideName, size, dosTime, file == nullptr, userDeclined)) return false;

  const WideChar* wide = wideName[0] != 0 ? wideName : nullptr;
  if (file != nullptr && file->Create(name, wide)) return true;
  // A read-only file in the way, or folders that do not exist yet.
  ClearAttributes(name, wide);
  CreatePathDirs(name, wide, true);
  if (file != nullptr) return file->Create(name, wide);
  return DeleteByName(name, wide);
}
