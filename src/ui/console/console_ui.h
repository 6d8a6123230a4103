#pragma once
// The terminal front end of the Linux build.

void InstallConsoleUi();
