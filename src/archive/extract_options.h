#pragma once
// The options of one extraction run. The archive reader uses (and stores) the
// password through them; the extraction driver builds them.
#include <cstdint>

#include "support/limits_and_versions.h"
#include "support/secrets.h"

struct ExtractOptions {
  char password[kPasswordCapacity] = {};  // wiped when the run ends
  SecretGuard passwordGuard{password, sizeof password};
  char destinationPath[kPathCapacity] = {};
  bool setModificationTime = true;
  bool setCreationTime = true;
  bool setAccessTime = true;
};
