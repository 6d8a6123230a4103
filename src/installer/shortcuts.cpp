/*
 * Turns a Shortcut command's six value parts into a link. PlanShortcut picks the folder kind from
 * the first letter, splits the source into target and arguments, makes the target a full path and
 * names the link. ApplyShortcutCommand then builds the link's folder under the kind's system
 * folder, creates the folders that are missing, creates the link with the target's folder as
 * working folder, and reports the change.
 */
#include "installer/shortcuts.h"

#include <cstring>

#include "fs/file_system.h"
#include "fs/path_names.h"
#include "platform/platform.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace {

platform::ShortcutFolder FolderOfKind(char kind) {
  switch (kind) {
    // Only the first letter counts, in either case; any other letter, or an empty part, gives the
    // desktop.
    case 'P': case 'p': return platform::ShortcutFolder::Programs;
    case 'S': case 's': return platform::ShortcutFolder::StartMenu;
    case 'T': case 't': return platform::ShortcutFolder::Startup;
    default: return platform::ShortcutFolder::Desktop;
  }
}

void SplitSource(const char* source, bool slashSplits, ShortcutPlan* plan) {
  plan->arguments[0] = 0;
  // `"C:\a b\x.exe" -q` gives the target C:\a b\x.exe and the arguments " -q"; without a closing
  // quote, the rest of the source is the target.
  if (source[0] == '"') {
    const char* close = FindCharDbcs(source + 1, '"');
    size_t length = close != nullptr ? size_t(close - source - 1) : std::strlen(source + 1);
    StrCopyTerminated(plan->target, source + 1, length + 1 < sizeof plan->target ? length + 1 : sizeof plan->target);
    if (close != nullptr) StrCopyTerminated(plan->arguments, close + 1, sizeof plan->arguments);
    return;
  }
  StrCopyTerminated(plan->target, source, sizeof plan->target);
  // A source that exists as written is the whole target, with no arguments.
  if (FileExists(source, nullptr)) return;
  // The longest prefix that names something existing is the target.
  char prefix[kPathCapacity];
  for (const char* p = source; *p != 0 && size_t(p - source) < sizeof prefix; p = NextChar(p)) {
    // Each space, or each slash where slashSplits, is a place the target may end. Later matches
    // overwrite earlier ones, so for "C:\Program Files\a.exe -x" the target is "C:\Program
    // Files\a.exe" and the arguments are "-x".
    if (*p != ' ' && !(slashSplits && *p == '/')) continue;
    StrCopyTerminated(prefix, source, size_t(p - source) + 1);
    if (!FileExists(prefix, nullptr)) continue;
    std::strcpy(plan->target, prefix);
    const char* arguments = p;
    // Spaces before the arguments are skipped; a slash stays, as it begins an option.
    if (*p == ' ')
      while (*arguments == ' ') arguments++;
    StrCopyTerminated(plan->arguments, arguments, sizeof plan->arguments);
  }
}

}  // namespace

void PlanShortcut(const char* const parts[6], bool slashSplits, ShortcutPlan* plan) {
  plan->folder = FolderOfKind(parts[0][0]);
  SplitSource(parts[1], slashSplits, plan);
  FullPathOf(plan->target, plan->target);
  StrCopyTerminated(plan->subfolder, parts[2], sizeof plan->subfolder);
  // The name part names the link, else the name part of the source; ".lnk" is added unless it is
  // already there, so "App" gives "App.lnk".
  const char* name = NamePart(parts[4][0] != 0 ? parts[4] : parts[1]);
  FormatString(plan->linkName, sizeof plan->linkName, HasExtension(name, "lnk") ? "%s" : "%s.lnk", name);
}

void ApplyShortcutCommand(const char* const parts[6]) {
  ShortcutPlan plan;
  PlanShortcut(parts, platform::PathSeparator() != '/', &plan);
  char linkFolder[kPathCapacity], linkPath[kPathCapacity];
  // Without the kind's system folder, no shortcut is made.
  if (!platform::GetShortcutFolder(plan.folder, linkFolder, sizeof linkFolder)) return;
  // The folder of the kind, then the command's folder part, each with a
  // separator ("\\" is the module's own; the Linux build turns it into "/").
  size_t length = std::strlen(linkFolder);
  FormatString(linkFolder + length, sizeof linkFolder - length, plan.subfolder[0] != 0 ? "\\%s\\" : "\\",
               plan.subfolder);
  ToBackslashes(linkFolder);
  FormatString(linkPath, sizeof linkPath, "%s%s", linkFolder, plan.linkName);
  // The folders of the link path are created before the link is.
  CreatePathDirs(linkPath, nullptr, true);

  char workingFolder[kPathCapacity];
  std::strcpy(workingFolder, plan.target);
  // The working folder is the target's folder.
  StripName(workingFolder);
  // Empty parts are passed as null.
  auto orNone = [](const char* text) { return text[0] != 0 ? text : nullptr; };
  platform::Shortcut shortcut = {plan.target,      linkPath,        orNone(parts[3]),
                                 orNone(plan.arguments), orNone(parts[5]), orNone(workingFolder)};
  platform::CreateShortcut(shortcut);
  platform::NotifyFolderChanged(linkFolder);
}
