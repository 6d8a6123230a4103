#!/bin/bash
# Builds the module and the packer, packs samples/hello into an installer with
# the script samples/hello-script.txt, and runs it:
#   scripts/run-sample.sh            the Linux installer: its start prompt shows the
#                                    script's title and text, Enter installs into
#                                    build/sample/installed, the tree is compared
#   scripts/run-sample.sh --windows  the Windows installer under Wine: its start
#                                    dialog with the script's title and text (saved
#                                    as build/sample/start-dialog.png), Install
#                                    pressed, the tree compared
# Installs the Debian packages it needs first (skipped when present).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

sample=build/sample

# Compares the installed tree with the sample folder.
compare_installed() {
  if diff -r samples/hello "$sample/installed" >/dev/null 2>&1; then
    echo "installed tree matches samples/hello"
  else
    echo "installed tree differs from samples/hello:"
    diff -rq samples/hello "$sample/installed" | sed 's/^/  /' || true
    return 1
  fi
}

# The title and the start text of the sample script, as the installer shows them.
title="Zendor sample"
text="Installs a readme and a folder of notes."

# Passes when the file $1 holds the line $2.
check_shown() {
  if grep -qxF -- "$2" "$1"; then
    echo "shown: $2"
  else
    echo "not shown: $2"
    sed 's/^/  /' "$1"
    return 1
  fi
}

mkdir -p "$sample"
cmake --preset native >/dev/null
cmake --build --preset native -j 2 --target zendor-sfx kovpack

if [ "${1:-}" = "--windows" ]; then
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j 2 --target zendor-sfx
  build/native/kovpack create "$sample/setup.exe" --sfx build/win64/zendor-sfx.exe \
    --script samples/hello-script.txt samples/hello/
  rm -rf "$sample/installed"
  installed="Z:$(realpath -m "$sample/installed" | tr / '\\')"
  MODULE="$PWD/$sample/setup.exe" INSTALL=1 TITLE="$title" TEXT_OUT="$sample/start-dialog.txt" \
    bash tests/wine/screenshot.sh "$sample/start-dialog.png" "-d$installed"
  status=0
  check_shown "$sample/start-dialog.txt" "#32770 0: $title" || status=1
  check_shown "$sample/start-dialog.txt" "RICHEDIT 103: $title" || status=1
  grep -qF -- "$text" "$sample/start-dialog.txt" && echo "shown: $text" || { echo "not shown: $text"; status=1; }
  compare_installed || status=1
  exit $status
fi

build/native/kovpack create "$sample/setup" --sfx build/native/zendor-sfx \
  --script samples/hello-script.txt samples/hello/
chmod +x "$sample/setup"
rm -rf "$sample/installed"
code=0
# Enter at the start prompt installs.
echo | "$sample/setup" "-d$PWD/$sample/installed" >"$sample/output.txt" 2>&1 || code=$?
cat "$sample/output.txt"
echo "installer exit code: $code"
status=0
# The title comes first, then the start text.
check_shown <(head -n 1 "$sample/output.txt") "$title" || status=1
check_shown "$sample/output.txt" "$text" || status=1
compare_installed || status=1
[ "$code" = 0 ] || status=1
exit $status
