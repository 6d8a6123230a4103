#pragma once
// A probe program for the tests that start programs: a "#!" shell script that
// appends what it saw (its own name, its arguments, its current folder and the
// names in it, and the
// variables sfxcmd and sfxname) to the log named by $ZENDOR_PROBE_LOG.
#include <filesystem>
#include <string>
#include <vector>

// Writes the probe to `path`; `executable` sets its execute bits (without
// them it runs through its "#!" line).
void WriteProbe(const std::filesystem::path& path, bool executable);

// One start of a probe, as the log tells it.
struct ProbeRun {
  std::string program;
  std::vector<std::string> arguments;
  std::string folder;
  std::string files;  // the names in its current folder, each followed by a space
  std::string sfxcmd;
  std::string sfxname;
};
// The runs recorded in the log, in order; none when there is no log.
std::vector<ProbeRun> ReadProbeLog(const std::filesystem::path& log);
// Waits up to `seconds` until the log holds `count` runs (for programs that
// are started and not waited for).
std::vector<ProbeRun> WaitForProbeRuns(const std::filesystem::path& log, size_t count, int seconds = 10);
