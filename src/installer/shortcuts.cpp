#include "installer/shortcuts.h"

#include "installer/install_state.h"
#include "support/strings.h"

// Planned: make the shortcut. Until then the parts are recorded in the install
// record as "shortcut <kind>|<source>|<folder>|<description>|<name>|<icon>".
void ApplyShortcutCommand(const char* const parts[6]) {
  char line[6 * 4096 + 8];
  FormatString(line, sizeof line, "%s|%s|%s|%s|%s|%s", parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
  RecordPendingAction("shortcut", line);
}
