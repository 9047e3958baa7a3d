#!/bin/sh
# Installs Tervix v3 from this folder (the portable archive), for one user or for everyone:
#
#     ./install.sh                  for you: ~/.vst3, ~/.lv2, ~/.clap and your preset folders
#     sudo ./install.sh --system    for everyone, in the places the Debian package uses
#     ./install.sh --uninstall      removes what the first form installed
#     sudo ./install.sh --system --uninstall
#
# Your own presets (the User folder) and settings are never touched, also not by --uninstall.
set -eu

here="$(cd "$(dirname "$0")" && pwd)"
mode=user
action=install

for argument in "$@"; do
    case "$argument" in
        --system) mode=system ;;
        --user) mode=user ;;
        --uninstall) action=uninstall ;;
        -h | --help)
            sed -n '2,9s/^# \{0,1\}//p' "$0"
            exit 0
            ;;
        *)
            echo "install.sh: unknown option $argument (see --help)" >&2
            exit 2
            ;;
    esac
done

if [ "$mode" = user ]; then
    if [ -z "${HOME:-}" ] || [ ! -d "$HOME" ]; then
        echo "install.sh: HOME is not a folder" >&2
        exit 1
    fi
    vst3="$HOME/.vst3"
    lv2="$HOME/.lv2"
    clap="$HOME/.clap"
    vst3_presets="$HOME/.vst3/presets/Korvalith/Tervix v3"
    preset_root="$HOME/.local/share/Korvalith/Tervix v3/Presets"
    bin=""
    # Folders the installation may have made, innermost first; each is removed on uninstall
    # only when it is empty.
    shared_folders="$HOME/.vst3/presets/Korvalith
$HOME/.vst3/presets
$HOME/.vst3
$HOME/.lv2
$HOME/.clap
$HOME/.local/share/Korvalith/Tervix v3
$HOME/.local/share/Korvalith
$HOME/.local/share
$HOME/.local"
else
    if [ "$(id -u)" != 0 ]; then
        echo "install.sh: --system needs root (sudo ./install.sh --system)" >&2
        exit 1
    fi
    if command -v dpkg-query > /dev/null 2>&1 && dpkg-query -W -f '${Status}' tervix-v3 2> /dev/null | grep -q "ok installed"; then
        echo "install.sh: the Debian package tervix-v3 is installed; use apt to change it" >&2
        exit 1
    fi
    vst3=/usr/lib/vst3
    lv2=/usr/lib/lv2
    clap=/usr/lib/clap
    vst3_presets="/usr/share/vst3/presets/Korvalith/Tervix v3"
    preset_root="/usr/share/Korvalith/Tervix v3/Presets"
    bin=/usr/bin
    # The hosts' shared folders (/usr/lib/vst3, ...) go only when empty and no Debian package
    # owns them.
    shared_folders="/usr/share/vst3/presets/Korvalith
/usr/share/Korvalith/Tervix v3
/usr/share/Korvalith
/usr/share/vst3/presets
/usr/share/vst3
/usr/lib/vst3
/usr/lib/lv2
/usr/lib/clap"
fi

# Runs a function for each item of a payload folder (bundles, presets), by name.
for_each_in()
{
    folder="$1"
    callback="$2"
    target="$3"
    [ -d "$folder" ] || return 0
    for item in "$folder"/* "$folder"/.[!.]*; do
        [ -e "$item" ] || continue
        "$callback" "$item" "$target"
    done
}

put()
{
    mkdir -p "$2"
    rm -rf "${2:?}/$(basename "$1")"
    cp -R "$1" "$2/"
    echo "installed $2/$(basename "$1")"
}

take()
{
    if [ -e "$2/$(basename "$1")" ]; then
        rm -rf "${2:?}/$(basename "$1")"
        echo "removed $2/$(basename "$1")"
    fi
}

if [ "$action" = install ]; then
    for_each_in "$here/vst3" put "$vst3"
    for_each_in "$here/lv2" put "$lv2"
    for_each_in "$here/clap" put "$clap"
    for_each_in "$here/presets/vst3" put "$vst3_presets"
    for_each_in "$here/presets/Factory" put "$preset_root/Factory"
    if [ "$mode" = user ]; then
        # Where the preset strip proposes to save your own presets.
        mkdir -p "$preset_root/User"
    else
        put "$here/bin/tervix-render" "$bin"
    fi
    exit 0
fi

for_each_in "$here/vst3" take "$vst3"
for_each_in "$here/lv2" take "$lv2"
for_each_in "$here/clap" take "$clap"
for_each_in "$here/presets/vst3" take "$vst3_presets"
for_each_in "$here/presets/Factory" take "$preset_root/Factory"
if [ "$mode" = system ]; then
    take "$here/bin/tervix-render" "$bin"
fi

# Empty folders only: anything of yours in them (a User preset, another plug-in) keeps them.
for folder in "$vst3_presets" "$preset_root/Factory" "$preset_root/User" "$preset_root"; do
    rmdir "$folder" 2> /dev/null || true
done
printf '%s\n' "$shared_folders" | while IFS= read -r folder; do
    if [ "$mode" = system ] && command -v dpkg-query > /dev/null 2>&1 && dpkg-query -S "$folder" > /dev/null 2>&1; then
        continue
    fi
    rmdir "$folder" 2> /dev/null || true
done
