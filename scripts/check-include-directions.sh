#!/bin/bash
# Checks that every #include of the module's sources points down the layers:
#
#   support -> platform -> feedback, crypto, unpack -> errors -> fs -> ui (texts),
#   archive -> extract -> installer -> ui/console, ui/win32 -> app
#
# A file may include its own layer and the layers below it, never one above or
# beside it. The packer (tools/kovpack) and the benchmarks may use the layers up
# to archive/ and the texts (ui/), the fuzzers those up to installer/. In src/ only platform/, ui/win32/ and app/ include
# the operating system's headers. The build enforces the same order (each
# layer's include root exposes only the layers below it); this script says it on
# the sources, and a test runs it.
#   scripts/check-include-directions.sh [REPOSITORY]      exit status 1 on a violation
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

find src tools/kovpack fuzz bench \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | LC_ALL=C sort |
  xargs grep -nH '^[[:space:]]*#[[:space:]]*include' |
  awk -v resources="$(ls resources | tr '\n' ' ')" -v benchfiles="$(ls bench | tr '\n' ' ')" '
    BEGIN {
      below["support"] = "support"
      below["platform"] = "support platform resources"
      below["feedback"] = "support platform feedback"
      below["crypto"] = "support platform crypto"
      below["unpack"] = "support platform unpack"
      below["errors"] = "support platform feedback errors"
      below["fs"] = below["errors"] " fs"
      below["ui"] = below["fs"] " ui"
      below["archive"] = below["fs"] " crypto unpack archive"
      below["extract"] = below["archive"] " extract"
      below["installer"] = below["extract"] " ui installer"
      below["ui/console"] = below["installer"] " ui/console"
      below["ui/win32"] = below["installer"] " ui/win32"
      below["app"] = below["installer"] " ui/console ui/win32"
      below["kovpack"] = below["archive"] " ui kovpack resources"
      below["fuzz"] = below["installer"]
      below["bench"] = below["archive"] " ui kovpack"
      n = split(resources, r, " "); for (i = 1; i <= n; i++) resource[r[i]] = 1
      n = split(benchfiles, r, " "); for (i = 1; i <= n; i++) benchfile[r[i]] = 1
      system_headers = "^(windows|commctrl|richedit|shlobj|shellapi|shlwapi|objbase|ole2|oleidl|exdisp|mshtml|unistd|fcntl|dirent|termios|pwd|dlfcn|pthread|poll|sys/[a-z_]+)\\.h$"
    }
    function layer_of_source(path,   parts) {
      if (path ~ /^src\/ui\/(console|win32)\//) { split(path, parts, "/"); return "ui/" parts[3] }
      if (path ~ /^src\//) { split(path, parts, "/"); return parts[2] }
      if (path ~ /^tools\/kovpack\//) return "kovpack"
      split(path, parts, "/"); return parts[1]
    }
    function layer_of_include(target, from,   parts) {
      if (target ~ /^ui\/(console|win32)\//) { split(target, parts, "/"); return "ui/" parts[2] }
      if (target ~ /\//) { split(target, parts, "/"); return parts[1] }
      if (from == "bench" && target in benchfile) return "bench"
      if (target in resource) return "resources"
      return ""
    }
    {
      colon = index($0, ":"); file = substr($0, 1, colon - 1); rest = substr($0, colon + 1)
      colon = index(rest, ":"); line = substr(rest, 1, colon - 1); text = substr(rest, colon + 1)
      layer = layer_of_source(file)
      files[file] = 1
      if (match(text, /<[^>]*>/)) {
        header = substr(text, RSTART + 1, RLENGTH - 2)
        if (file ~ /^src\// && layer != "platform" && layer != "ui/win32" && layer != "app" && header ~ system_headers) {
          print file ":" line ": only platform/, ui/win32/ and app/ include system headers: <" header ">"; bad++
        }
        next
      }
      if (!match(text, /"[^"]*"/)) next
      target = substr(text, RSTART + 1, RLENGTH - 2)
      includes++
      if (target ~ /\.\./) { print file ":" line ": relative path \"" target "\": include by layer and file name"; bad++; next }
      to = layer_of_include(target, layer)
      if (to == layer) next
      if (to == "" || index(" " below[layer] " ", " " to " ") == 0) {
        print file ":" line ": " layer "/ includes \"" target "\" (" (to == "" ? "unknown place" : to "/") "), which is not below it"
        bad++
      }
    }
    END {
      count = 0; for (f in files) count++
      if (bad > 0) { print "include directions: " bad " violation(s) in " count " files"; exit 1 }
      print "include directions: " includes " project includes in " count " files, all pointing down the layers"
      print "  support -> platform -> feedback, crypto, unpack -> errors -> fs -> ui (texts), archive -> extract"
      print "  -> installer -> ui/console, ui/win32 -> app; kovpack and bench use the layers up to archive, fuzz up to installer"
    }'
