#!/bin/sh
# Installs Tervix v3 from this folder (the portable archive), for one user or for everyone:
#
#     ./install.sh                  for you: ~/.vst3, ~/.lv2, ~/.clap and your preset folders
#     sudo ./install.sh --system    for everyone, in the places the Debian package uses
#     ./install.sh --uninstall      removes what the first form installed
#     sudo ./install.sh --system --uninstall
#
# It never replaces or removes a file it did not put there: a file or bundle of the same name
# that is yours is kept (and named), and nothing is installed over it. What it installed, with
# checksums, and the folders it made are listed in its manifest (install-manifest.txt beside the
# Presets folder); --uninstall removes the files listed there that are unchanged and the folders
# it made once they are empty, and installing a newer version removes what the older one
# installed and the newer one no longer holds. Your own presets and settings are never touched.
#
# DESTDIR=/some/folder ./install.sh --system installs the system-wide layout below that folder
# (no root needed), for staging or for trying it out; a per-user installation then looks there
# for a system-wide one.
set -eu

here="$(cd "$(dirname "$0")" && pwd)"
scope=user
action=install

for argument in "$@"; do
    case "$argument" in
        --system) scope=system ;;
        --user) scope=user ;;
        --uninstall) action=uninstall ;;
        -h | --help)
            sed -n '2,18s/^# \{0,1\}//p' "$0"
            exit 0
            ;;
        *)
            echo "install.sh: unknown option $argument (see --help)" >&2
            exit 2
            ;;
    esac
done

tab="$(printf '\t')"
newline='
'
manifest_header="# Tervix v3 install manifest 1"
destdir="${DESTDIR:-}"
destdir="${destdir%/}"

# The places of each scope, relative to its base folder (the home, or the system's root).
system_vst3=usr/lib/vst3
system_lv2=usr/lib/lv2
system_clap=usr/lib/clap
if [ "$scope" = user ]; then
    if [ -z "${HOME:-}" ] || [ ! -d "$HOME" ]; then
        echo "install.sh: HOME is not a folder" >&2
        exit 1
    fi
    base="${HOME%/}"
    vst3=.vst3
    lv2=.lv2
    clap=.clap
    vst3_presets=".vst3/presets/Korvalith/Tervix v3"
    product_data=".local/share/Korvalith/Tervix v3"
    bin=""
else
    if [ -z "$destdir" ] && [ "$(id -u)" != 0 ]; then
        echo "install.sh: --system needs root (sudo ./install.sh --system)" >&2
        exit 1
    fi
    if [ -n "$destdir" ] && [ ! -d "$destdir" ]; then
        echo "install.sh: DESTDIR $destdir is not a folder" >&2
        exit 1
    fi
    if [ -z "$destdir" ] && command -v dpkg-query > /dev/null 2>&1 \
        && dpkg-query -W -f '${Status}' tervix-v3 2> /dev/null | grep -q "ok installed"; then
        echo "install.sh: the Debian package tervix-v3 is installed; use apt to change it" >&2
        exit 1
    fi
    base="$destdir"
    vst3="$system_vst3"
    lv2="$system_lv2"
    clap="$system_clap"
    vst3_presets="usr/share/vst3/presets/Korvalith/Tervix v3"
    product_data="usr/share/Korvalith/Tervix v3"
    bin=usr/bin
fi
preset_root="$product_data/Presets"
manifest="$product_data/install-manifest.txt"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
: > "$work/old-files"   # checksum <tab> path of each file the last installation put
: > "$work/old-folders" # path of each folder it made
: > "$work/files"       # the same, of this installation
: > "$work/folders"
: > "$work/needed"      # folders this installation keeps even when empty
: > "$work/planned"     # path of each file this installation holds, installed or kept
kept=0
journal="" # the manifest in the installed tree, once it is there

say()
{
    echo "install.sh: $*"
}

exists()
{
    [ -e "$1" ] || [ -L "$1" ]
}

# Sets checksum to the SHA-256 of a file.
checksum_of()
{
    checksum="$(sha256sum < "$1")"
    checksum="${checksum%% *}"
}

# Whether a line of the newline-separated text is exactly the given one.
listed()
{
    case "$newline$1$newline" in
        *"$newline$2$newline"*) return 0 ;;
    esac
    return 1
}

# A path from the manifest stays below its base folder.
safe_path()
{
    case "/$1/" in
        //* | */../* | */./*) return 1 ;;
    esac
    return 0
}

# Whether a line of a file starts with the given text.
has_line_starting()
{
    PREFIX="$2" awk 'index($0, ENVIRON["PREFIX"]) == 1 { found = 1; exit } END { exit !found }' "$1"
}

# Innermost folders first.
deepest_first()
{
    awk -F / '{ print NF "\t" $0 }' "$1" | sort -t "$tab" -k 1,1nr | cut -f 2-
}

read_manifest()
{
    manifest_file="$base/$manifest"
    exists "$manifest_file" || return 1
    if [ ! -f "$manifest_file" ] || [ "$(head -n 1 "$manifest_file")" != "$manifest_header" ]; then
        echo "install.sh: $manifest_file is not a manifest of this installer; nothing was changed" >&2
        exit 1
    fi
    tail -n +2 "$manifest_file" | while IFS="$tab" read -r kind first second; do
        case "$kind" in
            file) safe_path "$second" && printf '%s\t%s\n' "$first" "$second" >> "$work/old-files" ;;
            folder) safe_path "$first" && printf '%s\n' "$first" >> "$work/old-folders" ;;
        esac
    done
    return 0
}

was_installed()
{
    listed "$old_files" "$1$tab$2"
}

# Makes the folder and each missing folder above it (mode 0755), noting the ones it made.
# Fails when a part of the path is there but is not a folder.
make_folder()
{
    [ -d "$base/$1" ] && return 0
    folder_rest="$1/"
    folder_path=""
    while [ -n "$folder_rest" ]; do
        folder_part="${folder_rest%%/*}"
        folder_rest="${folder_rest#*/}"
        folder_path="${folder_path:+$folder_path/}$folder_part"
        [ -d "$base/$folder_path" ] && continue
        exists "$base/$folder_path" && return 1
        mkdir "$base/$folder_path" || return 1
        chmod 0755 "$base/$folder_path"
        printf '%s\n' "$folder_path" >> "$work/folders"
        [ -z "$journal" ] || printf 'folder\t%s\n' "$folder_path" >> "$journal"
    done
}

keep()
{
    kept=$((kept + 1))
    say "kept $1: $2"
}

# Installs one file (its checksum given) unless a file of someone else's is in its place.
put_file()
{
    source="$1"
    path="$2"
    sum="$3"
    target="$base/$path"
    printf '%s\n' "$path" >> "$work/planned"
    if exists "$target"; then
        present=""
        [ -f "$target" ] && checksum_of "$target" && present="$checksum"
        if [ -z "$present" ] || ! was_installed "$present" "$path"; then
            if [ "$present" = "$sum" ]; then
                keep "$target" "not installed by install.sh (the same as Tervix v3's); left to you"
            elif listed "$old_paths" "$path"; then
                keep "$target" "changed since it was installed; Tervix v3's is not installed over it"
            else
                keep "$target" "not installed by install.sh; Tervix v3's is not installed over it"
            fi
            return 0
        fi
    fi
    if ! make_folder "${path%/*}"; then
        keep "$base/${path%/*}" "not a folder; $target is not installed"
        return 0
    fi
    mode=0644
    [ -x "$source" ] && mode=0755
    ! exists "$target" || rm -f "$target"
    install -m "$mode" "$source" "$target"
    printf '%s\t%s\n' "$sum" "$path" >> "$work/files"
    [ -z "$journal" ] || printf 'file\t%s\t%s\n' "$sum" "$path" >> "$journal"
    installed=$((installed + 1))
}

# Installs each item of a payload folder: a bundle folder as a whole, unless one of the same name
# is there that the last installation did not make; a file on its own.
put_items()
{
    payload="$here/$1"
    destination="$2"
    [ -d "$payload" ] || return 0
    # Each file's checksum and path below the payload folder, bundle by bundle.
    (cd "$payload" && find . -type f -exec sha256sum {} +) | sed "s#^\([0-9a-f]*\) [ *]\./#\1$tab#" \
        | LC_ALL=C sort -t "$tab" -k 2 > "$work/payload"
    last_item=""
    while IFS="$tab" read -r sum file; do
        item="${file%%/*}"
        unit="$destination/$item"
        if [ "$item" != "$last_item" ]; then
            last_item="$item"
            skip_item=""
            if [ "$item" != "$file" ] && exists "$base/$unit" && ! grep -qxF "$unit" "$work/old-folders" \
                && ! cut -f 2- "$work/old-files" | has_line_starting - "$unit/"; then
                keep "$base/$unit" "not installed by install.sh; Tervix v3's $item is not installed over it"
                skip_item=yes
            fi
        fi
        [ -z "$skip_item" ] || continue
        put_file "$payload/$file" "$destination/$file" "$sum"
    done < "$work/payload"
}

# Warns when the other scope holds the plug-in too: hosts would list it twice.
holds_plug_in()
{
    for bundle in "$1/Tervix v3.vst3" "$2/Tervix v3.lv2" "$3/Tervix v3.clap"; do
        if exists "$bundle"; then
            found="$bundle"
            return 0
        fi
    done
    return 1
}

warn_of_other_scope()
{
    if [ "$scope" = user ]; then
        holds_plug_in "$destdir/$system_vst3" "$destdir/$system_lv2" "$destdir/$system_clap" || return 0
        say "warning: Tervix v3 is also installed for everyone ($found): hosts list it twice;" \
            "remove one of the two (sudo ./install.sh --system --uninstall, or sudo apt remove tervix-v3)"
    else
        home="${HOME:-}"
        if [ -n "${SUDO_USER:-}" ] && command -v getent > /dev/null 2>&1; then
            home="$(getent passwd "$SUDO_USER" | cut -d : -f 6)"
        fi
        [ -n "$home" ] || return 0
        holds_plug_in "$home/.vst3" "$home/.lv2" "$home/.clap" || return 0
        say "warning: Tervix v3 is also installed in $home ($found): hosts list it twice;" \
            "remove one of the two (./install.sh --uninstall as that user)"
    fi
}

# Removes the folders of a list that are empty and not needed, innermost first; keeps the others
# on the list for next time.
prune_folders()
{
    deepest_first "$1" > "$work/candidates"
    : > "$work/remaining"
    while IFS= read -r folder; do
        [ -d "$base/$folder" ] || continue
        if ! grep -qxF "$folder" "$work/needed" && ! cut -f 2- "$work/files" | has_line_starting - "$folder/" \
            && rmdir "$base/$folder" 2> /dev/null; then
            continue
        fi
        printf '%s\n' "$folder" >> "$work/remaining"
    done < "$work/candidates"
}

if [ "$action" = uninstall ]; then
    if ! read_manifest; then
        say "no manifest at $base/$manifest: install.sh installed nothing here, so nothing is removed"
        exit 0
    fi
    removed=0
    while IFS="$tab" read -r sum path; do
        target="$base/$path"
        exists "$target" || continue
        if [ -f "$target" ] && [ ! -L "$target" ] && checksum_of "$target" && [ "$checksum" = "$sum" ]; then
            rm -f "$target"
            removed=$((removed + 1))
        else
            keep "$target" "changed since it was installed"
        fi
    done < "$work/old-files"
    rm -f "$base/$manifest"
    prune_folders "$work/old-folders"
    say "removed $removed files of Tervix v3 from ${base:-/}"
    [ "$kept" -eq 0 ] || say "kept $kept files (above)"
    exit 0
fi

# --- install --------------------------------------------------------------------------------
read_manifest || true
old_files="$(cat "$work/old-files")"
old_paths="$(cut -f 2- "$work/old-files")"
installed=0
if ! make_folder "$product_data"; then
    echo "install.sh: $base/$product_data is not a folder; nothing was installed" >&2
    exit 1
fi
printf '%s\n' "$product_data" >> "$work/needed"

# The manifest is kept up to date file by file, so that an installation cut short still knows
# what it put; it is written out clean at the end.
{
    printf '%s\n' "$manifest_header"
    cat "$work/old-folders" "$work/folders" | sed "s/^/folder$tab/"
    sed "s/^/file$tab/" "$work/old-files"
} > "$work/manifest"
install -m 0644 "$work/manifest" "$base/$manifest"
journal="$base/$manifest"
put_items vst3 "$vst3"
put_items lv2 "$lv2"
put_items clap "$clap"
put_items presets/vst3 "$vst3_presets"
put_items presets/Factory "$preset_root/Factory"
if [ "$scope" = system ]; then
    if [ -f "$here/bin/tervix-render" ]; then
        checksum_of "$here/bin/tervix-render"
        put_file "$here/bin/tervix-render" "$bin/tervix-render" "$checksum"
    fi
else
    # Where the preset strip proposes to save your own presets.
    make_folder "$preset_root/User" || keep "$base/$preset_root/User" "not a folder"
    printf '%s\n' "$preset_root/User" >> "$work/needed"
fi
# What the older installation put and this one does not hold any more.
planned="$(cat "$work/planned")"
while IFS="$tab" read -r sum path; do
    ! listed "$planned" "$path" || continue
    target="$base/$path"
    exists "$target" || continue
    if [ -f "$target" ] && [ ! -L "$target" ] && checksum_of "$target" && [ "$checksum" = "$sum" ]; then
        rm -f "$target"
        say "removed $target (no longer part of Tervix v3)"
    else
        keep "$target" "changed since it was installed (no longer part of Tervix v3)"
    fi
done < "$work/old-files"

cat "$work/old-folders" "$work/folders" | LC_ALL=C sort -u > "$work/all-folders"
prune_folders "$work/all-folders"

{
    printf '%s\n' "$manifest_header"
    LC_ALL=C sort -u "$work/remaining" | sed "s/^/folder$tab/"
    sed "s/^/file$tab/" "$work/files"
} > "$work/manifest"
install -m 0644 "$work/manifest" "$base/$manifest"

say "installed $installed files of Tervix v3 in ${base:-/} (list: $base/$manifest)"
[ "$kept" -eq 0 ] || say "kept $kept of your files (above): nothing was installed over them"
warn_of_other_scope
