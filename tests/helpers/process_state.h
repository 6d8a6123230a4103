#pragma once
// The process-wide state of the module, put back to what a fresh process has:
// the exit code, the cancel state, the error-line count and the log's start,
// the installation record, the password memory and the fatal-exit hook. The
// error reports are installed as the installer's start-up installs them, and
// the CRC table is built. Test fixtures call it in SetUp (and in TearDown when
// a test leaves state behind).
void ResetProcessState();
