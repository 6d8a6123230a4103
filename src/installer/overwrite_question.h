#pragma once
// The overwrite question of an installation: the script's Overwrite command
// and the sticky "to all" answers settle it without asking; otherwise the
// front end asks.
#include <cstdint>

// The answer for the existing file `name` (1024 bytes; holds the new name
// after "R"): 'Y' replace (its attributes cleared), 'N' keep it, 'R' rename,
// 'C' cancel the installation. Installed as extraction's overwrite question
// at start-up.
char AskOverwrite(char* name, uint64_t size, uint32_t dosTime, bool folderCase);
