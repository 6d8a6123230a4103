#!/bin/bash
# Builds the module and the packer, packs samples/hello into an installer with
# the script samples/hello-script.txt, and runs it:
#   scripts/run-sample.sh            the Linux installer, silently into
#                                    build/sample/installed, then compares the tree
#   scripts/run-sample.sh --windows  the Windows installer under Wine: its start
#                                    dialog (saved as build/sample/start-dialog.png),
#                                    Install pressed, the tree compared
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
  MODULE="$PWD/$sample/setup.exe" INSTALL=1 bash tests/wine/screenshot.sh "$sample/start-dialog.png" "-d$installed"
  compare_installed
  exit 0
fi

build/native/kovpack create "$sample/setup" --sfx build/native/zendor-sfx \
  --script samples/hello-script.txt samples/hello/
chmod +x "$sample/setup"
rm -rf "$sample/installed"
code=0
"$sample/setup" -s1 "-d$PWD/$sample/installed" </dev/null || code=$?
echo "installer exit code: $code"
compare_installed
