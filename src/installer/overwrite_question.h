#pragma once
// The overwrite question of an installation as the script presets it. The
// front ends' AskOverwrite asks this first and asks the user only when it
// gives no answer.

// 'Y' (replace) after an Overwrite command of 1 or without a value, 'N' (keep)
// after Overwrite=2, 0 when the user is to be asked (Overwrite=0, or none).
char PresetOverwriteAnswer();
