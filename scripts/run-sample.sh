#!/bin/bash
# Builds the module and runs an installer made from it and a sample archive:
#   scripts/run-sample.sh            the Linux module, silently into build/sample/installed
#   scripts/run-sample.sh --windows  the Windows module under Wine, showing its
#                                    start dialog (saved as build/sample/start-dialog.png)
# Installs the Debian packages it needs first (skipped when present).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

sample=build/sample
mkdir -p "$sample"
bash scripts/write-sample-archive.sh "$sample/sample.kov"

if [ "${1:-}" = "--windows" ]; then
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j 2
  cat build/win64/zendor-sfx.exe "$sample/sample.kov" >"$sample/installer.exe"
  MODULE="$PWD/$sample/installer.exe" bash tests/wine/screenshot.sh "$sample/start-dialog.png"
  exit 0
fi

cmake --preset native >/dev/null
cmake --build --preset native -j 2 --target zendor-sfx
cat build/native/zendor-sfx "$sample/sample.kov" >"$sample/installer"
chmod +x "$sample/installer"
rm -rf "$sample/installed"
code=0
"$sample/installer" -s1 "-d$PWD/$sample/installed" || code=$?
echo "installer exit code: $code"
echo "installed into $sample/installed:"
find "$sample/installed" | sed 's/^/  /'
