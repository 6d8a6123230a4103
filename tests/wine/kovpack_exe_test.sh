#!/bin/bash
# The Windows build of the packer under Wine:
#   [KOVPACK_EXE=... KOVPACK=... LINUX_MODULE=...] tests/wine/kovpack_exe_test.sh [MODULE]
#   (defaults build/win64/kovpack.exe, build/native/kovpack, build/native/zendor-sfx,
#   build/win64/zendor-sfx.exe)
# build/win64/kovpack.exe packs a folder with --ntfs-security and --ntfs-streams
# (and a stream added with --stream); build/native/kovpack lists and tests the
# result, the Linux module installs it, and the Windows module installs the
# installer kovpack.exe made with it; links out of the inputs are found.
#
# What Wine 8 keeps on its Unix-backed drives, as a probe found: no alternate
# data streams (a stream written through the Windows API becomes a separate
# Unix file named "host:stream", and the stream listing reports none), and no
# security descriptors (setting one succeeds but only turns the access list into
# Unix permission bits; reading gives a descriptor made up from the file's
# owner). So here every file and folder carries the descriptor Wine reports, no
# stream comes from the file system, and the stream path is tested through
# --stream. Exits 77 (skipped) when something is not built or the Wine tools
# are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
KOVPACK_EXE=$(realpath -m "${KOVPACK_EXE:-$here/../../build/win64/kovpack.exe}")
LINUX_MODULE=$(realpath -m "${LINUX_MODULE:-$here/../../build/native/zendor-sfx}")
use_built "${1:-}" "$KOVPACK_EXE" "$LINUX_MODULE"

# Runs kovpack.exe under Wine with the arguments; its output goes to module.out.
kovpack_exe() {
  timeout 120 "$WINE64" "$KOVPACK_EXE" "$@" >"$SESSION_DIR/module.out" 2>&1
}

# Runs a command with its output kept in module.out, shown when a check fails.
quietly() {
  "$@" >"$SESSION_DIR/module.out" 2>&1
}

make_tree() {
  mkdir -p "$1/bin/empty"
  printf 'Read me first.\r\n' >"$1/readme.txt"
  seq 1 20000 >"$1/bin/numbers.txt"
}

# Lines of "kovpack list" for archive $1 that end with $2.
count_lines() {
  "$KOVPACK" list "$1" | grep -c -- "$2\$"
}

# In listing $1, readme.txt's line is followed by its stream, then its descriptor.
stream_before_descriptor() {
  grep -A2 -E ' readme\.txt$' "$1" | tr -d '\n' | grep -q 'stream :Zone\.Identifier.*security descriptor$'
}

# In listing $1, every descriptor is between the 20 bytes of an empty one and 64 KiB.
descriptor_sizes_plausible() {
  [ -z "$(grep -E '\+ security descriptor$' "$1" | awk '$1 < 20 || $1 > 65536')" ]
}

case_ntfs_data() {
  local src="$SESSION_DIR/ntfs" out="$SESSION_DIR/ntfs.kov" dest="$SESSION_DIR/installed ntfs"
  make_tree "$src"
  printf 'ZoneId=3\r\n' >"$SESSION_DIR/zone"
  kovpack_exe create --quiet --ntfs-security --ntfs-streams --sfx "$(wine_path "$LINUX_MODULE")" \
    --stream "readme.txt:Zone.Identifier=$(wine_path "$SESSION_DIR/zone")" "$(wine_path "$out")" "$(wine_path "$src")"
  expect "kovpack.exe --ntfs-security --ntfs-streams: exit code 0" [ $? = 0 ]
  "$KOVPACK" list "$out" >"$SESSION_DIR/list.txt"
  expect "kovpack test reads it" quietly "$KOVPACK" test "$out"
  # readme.txt, bin\numbers.txt, bin\empty\, bin\: each with its descriptor.
  expect "a security descriptor after every entry" [ "$(count_lines "$out" '+ security descriptor')" = 4 ]
  expect "one stream, from --stream" [ "$(count_lines "$out" '+ stream :Zone.Identifier')" = 1 ]
  expect "the stream comes right after its file, before its descriptor" stream_before_descriptor "$SESSION_DIR/list.txt"
  expect "descriptors of a plausible size" descriptor_sizes_plausible "$SESSION_DIR/list.txt"
  chmod +x "$out"  # the Windows packer sets no Unix permissions
  "$out" -s1 "-d$dest" >"$SESSION_DIR/module.out" 2>&1
  expect "the Linux module installs it: exit code 0" [ $? = 0 ]
  expect "the Linux module installs it: files and bytes" diff -r "$src" "$dest"
}

case_windows_installer() {
  local src="$SESSION_DIR/win" out="$SESSION_DIR/win.exe" dest="$SESSION_DIR/installed win"
  make_tree "$src"
  kovpack_exe create --quiet --ntfs-security --password 'Sesame 42' --sfx "$(wine_path "$MODULE")" \
    "$(wine_path "$out")" "$(wine_path "$src")"
  expect "kovpack.exe, encrypted installer: exit code 0" [ $? = 0 ]
  expect "kovpack test reads it with the password" quietly "$KOVPACK" test --password 'Sesame 42' "$out"
  MODULE="$out" run_module -s1 "-pSesame 42" "-d$(wine_path "$dest")"
  wait_module
  expect "the Windows module installs it: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "the Windows module installs it: files and bytes" diff -r "$src" "$dest"
}

case_usage() {
  kovpack_exe create --quiet --stream "missing.txt:s=$(wine_path "$SESSION_DIR/zone")" \
    "$(wine_path "$SESSION_DIR/bad.kov")" "$(wine_path "$SESSION_DIR/ntfs")"
  expect "--stream for an entry that is not packed: exit code 1" [ $? = 1 ]
  expect "--stream for an entry that is not packed: named in the message" \
    grep -q "nothing is packed under the name missing.txt" "$SESSION_DIR/module.out"
  expect "--stream for an entry that is not packed: no output left" [ ! -e "$SESSION_DIR/bad.kov" ]
}

# Wine shows a Unix symbolic link as the file or folder it leads to; the
# packer still finds out where it really leads, as it does for links and
# junctions on Windows.
case_links() {
  local src="$SESSION_DIR/links/app" out="$SESSION_DIR/links.kov"
  mkdir -p "$src/sub" "$SESSION_DIR/links/elsewhere"
  printf 'a' >"$src/a.txt"
  printf 'secret' >"$SESSION_DIR/links/secret.txt"
  ln -s a.txt "$src/inside"
  ln -s ../../secret.txt "$src/sub/leak"
  ln -s ../elsewhere "$src/folder"
  kovpack_exe create --quiet "$(wine_path "$out")" "$(wine_path "$src")"
  expect "links: exit code 0" [ $? = 0 ]
  expect "links: the link out of the inputs is named in a warning" \
    grep -qF "warning: $(wine_path "$src/sub/leak") links to $(wine_path "$SESSION_DIR/links/secret.txt"), outside the inputs" \
    "$SESSION_DIR/module.out"
  expect "links: the link to a folder is skipped" grep -qF "skipped $(wine_path "$src/folder"): a link to a folder" \
    "$SESSION_DIR/module.out"
  expect "links: both files stored" [ "$("$KOVPACK" list "$out" | grep -cE '  (inside|sub\\leak)$')" = 2 ]
  kovpack_exe create --quiet --no-follow "$(wine_path "$out")" "$(wine_path "$src")"
  expect "links, --no-follow: exit code 0" [ $? = 0 ]
  expect "links, --no-follow: only the link inside stored" [ "$("$KOVPACK" list "$out" | grep -cE '  (inside|sub\\leak)$')" = 1 ]
}

CASES="case_ntfs_data case_windows_installer case_usage case_links"

run_cases "wine kovpack.exe" $CASES
