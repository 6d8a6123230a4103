# Timing for the benchmark scripts that run whole installs. Source it; `work`
# must name the script's scratch folder.
#
# best_of RUNS COMMAND...: the shortest wall time and the smallest processor
# time (user + system) of RUNS runs, in seconds, as "WALL CPU"; the output
# folder $work/out is removed before each run. On a busy machine the wall time
# also counts waiting for a processor, so both are shown.
best_of() {
  local runs=$1 bestWall="" bestCpu="" wall user system cpu i
  local TIMEFORMAT='%R %U %S'
  shift
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out"
    sync
    read -r wall user system < <({ time "$@" >/dev/null 2>&1; } 2>&1)
    cpu=$(echo "$user + $system" | bc -l)
    if [ -z "$bestWall" ] || [ "$(echo "$wall < $bestWall" | bc -l)" = 1 ]; then bestWall=$wall; fi
    if [ -z "$bestCpu" ] || [ "$(echo "$cpu < $bestCpu" | bc -l)" = 1 ]; then bestCpu=$cpu; fi
  done
  echo "$bestWall $bestCpu"
}

# rate SECONDS: MB/s of the $bytes measured.
rate() { echo "scale=1; $bytes / 1000000 / $1" | bc -l; }
