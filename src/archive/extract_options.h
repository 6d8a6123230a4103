#pragma once
// The options of one extraction run. The archive reader uses (and stores) the
// password through them; the extraction driver builds them.
#include <cstdint>

#include "support/secrets.h"

enum class OverwriteMode { Ask, Always, Never };

struct ExtractOptions {
  char command = 'X';            // extract with full paths
  char password[128] = {};       // up to 127 characters; wiped when the run ends
  SecretGuard passwordGuard{password, sizeof password};
  char destinationPath[1024] = {};
  OverwriteMode overwriteMode = OverwriteMode::Ask;
  bool restoreSecurity = true;
  bool setModificationTime = true;
  bool setCreationTime = true;
  bool setAccessTime = true;
};
