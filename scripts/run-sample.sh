#!/bin/bash
# Builds the module and the packer, packs samples/hello into an installer with
# the script samples/hello-script.txt, and runs it:
#   scripts/run-sample.sh            the Linux installer, silently into
#                                    build/sample/installed, then compares the tree
#   scripts/run-sample.sh --windows  the Windows installer under Wine, showing its
#                                    start dialog (saved as build/sample/start-dialog.png)
# Installs the Debian packages it needs first (skipped when present).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

sample=build/sample
mkdir -p "$sample"
cmake --preset native >/dev/null
cmake --build --preset native -j 2 --target zendor-sfx kovpack

if [ "${1:-}" = "--windows" ]; then
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j 2 --target zendor-sfx
  build/native/kovpack create "$sample/setup.exe" --sfx build/win64/zendor-sfx.exe \
    --script samples/hello-script.txt samples/hello/
  MODULE="$PWD/$sample/setup.exe" bash tests/wine/screenshot.sh "$sample/start-dialog.png"
  exit 0
fi

build/native/kovpack create "$sample/setup" --sfx build/native/zendor-sfx \
  --script samples/hello-script.txt samples/hello/
chmod +x "$sample/setup"
rm -rf "$sample/installed"
code=0
"$sample/setup" -s1 "-d$PWD/$sample/installed" </dev/null || code=$?
echo "installer exit code: $code"
if diff -r samples/hello "$sample/installed" >/dev/null 2>&1; then
  echo "installed tree matches samples/hello"
else
  echo "installed tree differs from samples/hello:"
  diff -rq samples/hello "$sample/installed" | sed 's/^/  /' || true
fi
