#!/usr/bin/env bash
# The engine's core includes none of the other rooms of the engine layer and no game folder:
# every quoted include in src/core/ names src/core/.
set -euo pipefail
src=${1:?usage: rooms_test.sh SRC_DIR}
[[ -d $src/core ]] || { echo "no folder $src/core"; exit 1; }
bad=$(grep -rnE '^\s*#include "[^"]+"' "$src/core" | grep -vE '#include "core/[^"/]+"' || true)
if [[ -n $bad ]]; then
  echo "src/core/ includes outside itself:"
  echo "$bad"
  exit 1
fi
echo "src/core/ includes only itself ($(ls "$src/core" | wc -l) files)"
