#!/usr/bin/env bash
# Installs the factory presets for the current user:
#     tools/install-presets.sh <build-dir>
# writes them with the built generator into
#     ~/.local/share/Korvalith/Tervix v3/Presets/Factory/
# and creates the empty User/ folder beside it (user presets there are never touched).
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 <build-dir>" >&2
    exit 2
fi

build="$1"
generator="$build/tools/presets/tervix-factory-presets"

if [ ! -x "$generator" ]; then
    echo "$0: $generator not found; build the project first" >&2
    exit 1
fi

presets="$HOME/.local/share/Korvalith/Tervix v3/Presets"
mkdir -p "$presets/User"
"$generator" "$presets/Factory" > /dev/null
echo "Installed factory presets in $presets/Factory"
