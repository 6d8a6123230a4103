#include "extract/overwrite_policy.h"

#include <cstring>

#include "errors/error_state.h"
#include "feedback/user_feedback.h"
#include "fs/disk_file.h"
#include "fs/file_system.h"
#include "fs/output_files.h"
#include "fs/path_names.h"
#include "support/limits_and_versions.h"
#include "support/strings.h"

namespace {

// Something exists under the name: ask what to do until there is an answer that
// settles it. True when the name may now be used (replaced or renamed to a free
// one); `inTheWay` then holds the attributes of what is still there (0xFFFFFFFF
// when nothing is). A link counts as an existing file.
bool SettleExistingName(char* name, WideChar* wideName, uint64_t size, uint32_t dosTime, bool folderCase,
                        bool* userDeclined, uint32_t* inTheWay) {
  for (bool first = true;; first = false) {
    const WideChar* wide = wideName[0] != 0 ? wideName : nullptr;
    *inTheWay = OutputAttributes(name, wide);
    if (*inTheWay == platform::kInvalidAttributes) return true;
    // Once, before the first question: a name taken only through another
    // file's short (8.3) alias is freed, and that file keeps its long name.
    // This is the name the output will be moved to when it is committed. Only
    // Windows keeps aliases.
    if (first && platform::ResolveShortNameConflict(CurrentOutputRoot(), name, wide)) continue;
    char previous[kPathCapacity];
    StrCopyTerminated(previous, name, sizeof previous);
    char typed[kPathCapacity] = {};
    switch (Feedback().AskOverwrite({name, size, dosTime, folderCase}, typed, sizeof typed)) {
      case 'Y':
        // Nothing of the existing file changes yet: it is replaced (read-only
        // or not) only once the new file is complete.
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
}

}  // namespace

bool CreateOutput(ExtractOptions& options, DiskFile* file, char* name, WideChar* wideName, uint64_t size,
                  uint32_t dosTime, bool* userDeclined) {
  *userDeclined = false;
  uint32_t inTheWay;
  if (!SettleExistingName(name, wideName, size, dosTime, file == nullptr, userDeclined, &inTheWay)) return false;

  const WideChar* wide = wideName[0] != 0 ? wideName : nullptr;
  if (file == nullptr) return RemoveOutput(name, wide);  // a file or link where a folder goes
  if (IsPlainFolderAttr(inTheWay)) return false;         // a folder is never replaced by a file
  if (file->CreateTemporaryOutput(name, wide)) return true;
  // Folders that do not exist yet.
  CreateOutputPathDirs(name, wide);
  return file->CreateTemporaryOutput(name, wide);
}
