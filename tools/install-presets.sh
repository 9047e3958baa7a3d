#!/usr/bin/env bash
# Installs the factory presets for the current user:
#     tools/install-presets.sh <build-dir>
# writes them with the built generator into
#     ~/.local/share/Korvalith/Tervix v3/Presets/Factory/
# and creates the empty User/ folder beside it (user presets there are never touched). The same
# presets go to the hosts' preset browsers: as VST3 presets into
#     ~/.vst3/presets/Korvalith/Tervix v3/
# and as LV2 presets of the LV2 edition, the bundle ~/.lv2/Tervix v3 Factory.lv2.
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
vst3="$HOME/.vst3/presets/Korvalith/Tervix v3"
lv2="$HOME/.lv2/Tervix v3 Factory.lv2"
mkdir -p "$vst3" "$HOME/.lv2"
"$generator" --vst3 "$vst3" --lv2 "$lv2" "$presets/Factory" > /dev/null
echo "Installed factory presets in $presets/Factory, $vst3 and $lv2"
