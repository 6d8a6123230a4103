/*
 * Writes a shell-script probe and parses the log it appends to. Each run of the probe writes
 * key=value lines and then a closing end line. ReadProbeLog turns each end line into one ProbeRun,
 * and WaitForProbeRuns re-reads the whole log until enough runs have appeared.
 */
#include "helpers/probe_program.h"

#include <unistd.h>

#include <fstream>
#include <utility>

namespace fs = std::filesystem;

void WriteProbe(const fs::path& path, bool executable) {
  // printf, not echo: the shell's echo may read backslashes as escapes.
  std::ofstream(path) << "#!/bin/sh\n"
                         "{ printf 'program=%s\\n' \"$0\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
                         "  printf 'files=%s\\n' \"$(ls -A | tr '\\n' ' ')\"\n"
                         "  printf 'folder=%s\\nsfxcmd=%s\\nsfxname=%s\\nend\\n' \"$(pwd)\" \"$sfxcmd\" \"$sfxname\"\n"
                         "} >>\"$ZENDOR_PROBE_LOG\"\n";
  // 0755 gives execute bits to owner, group and others, while 0644 gives none.
  fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

std::vector<ProbeRun> ReadProbeLog(const fs::path& log) {
  std::vector<ProbeRun> runs;
  std::ifstream in(log);
  std::string line;
  ProbeRun run;
  // Strips the key prefix. It is called only after rfind(key, 0) has confirmed the line starts
  // with that key.
  auto value = [&](const char* key) { return line.substr(std::string(key).size()); };
  while (std::getline(in, line)) {
    // Lines fill the current run until end. A run with no end line is never returned, and each arg
    // line appends one argument.
    if (line.rfind("program=", 0) == 0) run.program = value("program=");
    else if (line.rfind("arg=", 0) == 0) run.arguments.push_back(value("arg="));
    else if (line.rfind("files=", 0) == 0) run.files = value("files=");
    else if (line.rfind("folder=", 0) == 0) run.folder = value("folder=");
    else if (line.rfind("sfxcmd=", 0) == 0) run.sfxcmd = value("sfxcmd=");
    else if (line.rfind("sfxname=", 0) == 0) run.sfxname = value("sfxname=");
    else if (line == "end") runs.push_back(std::exchange(run, ProbeRun()));
  }
  return runs;
}

std::vector<ProbeRun> WaitForProbeRuns(const fs::path& log, size_t count, int seconds) {
  // Polls every 50 ms for the given number of seconds, then reads once more, which may return
  // fewer runs than count.
  for (int i = 0; i < seconds * 20; i++) {
    std::vector<ProbeRun> runs = ReadProbeLog(log);
    if (runs.size() >= count) return runs;
    usleep(50000);
  }
  return ReadProbeLog(log);
}
