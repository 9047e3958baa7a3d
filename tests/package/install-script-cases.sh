#!/usr/bin/env bash
# The portable archive's install.sh, case by case, for one user and system-wide (into a scratch
# root through DESTDIR, no root needed):
#
#     tests/package/install-script-cases.sh --build BUILD-DIR     lays out the archive from a build
#     tests/package/install-script-cases.sh --archive FOLDER      an unpacked archive
#
# Each case prepares a home or root, installs (under its umask), installs again, then uninstalls,
# and checks that
# - every file of the user's in a place of the plug-in's was kept, named in the output, and
#   nothing else was reported kept;
# - every file the manifest lists is there, with its checksum, mode 0755 (programs) or 0644, and
#   every folder it made is 0755;
# - after --uninstall the home or root is as before: the same entries, modes, link targets and
#   checksums.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

case "${1:-}" in
    --build)
        archive="$work/archive"
        "$root/tools/package/lay-out-archive.sh" "$2" "$archive"
        ;;
    --archive) archive="$(cd "$2" && pwd)" ;;
    *)
        sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
installer="$archive/install.sh"
[ -x "$installer" ] || { echo "no installer at $installer" >&2; exit 1; }

# Run as root, an installer that ignored DESTDIR would write to the machine's own /usr: it is told
# it is not root, which such an installer takes as a reason to stop.
if [ "$(id -u)" = 0 ]; then
    mkdir -p "$work/bin"
    printf '#!/bin/sh\n[ "$1" = -u ] && { echo 65534; exit 0; }\nexec %s "$@"\n' "$(command -v id)" > "$work/bin/id"
    chmod 0755 "$work/bin/id"
    export PATH="$work/bin:$PATH"
fi

failures=0
fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass()
{
    echo "ok: $*"
}

user_manifest=".local/share/Korvalith/Tervix v3/install-manifest.txt"
system_manifest="usr/share/Korvalith/Tervix v3/install-manifest.txt"
user_factory=".local/share/Korvalith/Tervix v3/Presets/Factory"
user_vst3_presets=".vst3/presets/Korvalith/Tervix v3"

# Every entry below a folder with its kind, mode and link target, then every file's checksum.
snapshot()
{
    (cd "$1" && find . -mindepth 1 -printf '%y %m %p -> %l\n' | LC_ALL=C sort \
        && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}

# Checks what the manifest lists: there, unchanged, with the right mode. One stat and one
# sha256sum read every entry: a few processes a case, not a few a file.
check_manifest()
{
    local label="$1" base="$2" manifest="$3" bad=""
    if [ ! -f "$base/$manifest" ]; then
        fail "$label: no manifest at $manifest"
        return
    fi
    local -a folders=() files=() sums=()
    local kind first second
    while IFS=$'\t' read -r kind first second; do
        case "$kind" in
            folder) folders+=("$base/$first") ;;
            file)
                sums+=("$first")
                files+=("$base/$second")
                ;;
            *) bad="$bad line of kind '$kind';" ;;
        esac
    done < <(tail -n +2 "$base/$manifest")
    local -A mode_of=() sum_of=()
    local mode sum path
    while read -r mode path; do
        mode_of["$path"]="$mode"
    done < <(stat -c '%a %n' -- "${folders[@]}" "${files[@]}" 2> /dev/null || true)
    while read -r sum path; do
        sum_of["$path"]="$sum"
    done < <(sha256sum -- "${files[@]}" 2> /dev/null || true)
    for path in "${folders[@]}"; do
        mode="${mode_of[$path]:-missing}"
        [ "$mode" = 755 ] || bad="$bad folder ${path#"$base/"}: $mode;"
    done
    local i wanted
    for i in "${!files[@]}"; do
        path="${files[$i]}"
        wanted=644
        case "$path" in *.so | *.clap | */tervix-render) wanted=755 ;; esac
        mode="${mode_of[$path]:-missing}"
        [ "$mode" = "$wanted" ] || bad="$bad ${path#"$base/"}: mode $mode, wanted $wanted;"
        [ "${sum_of[$path]:-}" = "${sums[$i]}" ] || bad="$bad ${path#"$base/"}: checksum;"
    done
    if [ -z "$bad" ] && [ "${#files[@]}" -gt 0 ]; then
        pass "$label: the manifest's ${#files[@]} files are there as installed, modes 0755/0644"
    else
        fail "$label: manifest entries wrong:$bad (files: ${#files[@]})"
    fi
}

# Runs the installer in a scope, with a umask, logging to a file; returns its status.
run_installer()
{
    local scope="$1" base="$2" mask="$3" log="$4"
    shift 4
    if [ "$scope" = user ]; then
        (umask "$mask" && HOME="$base" DESTDIR="$work/no-system" "$installer" "$@") > "$log" 2>&1
    else
        (umask "$mask" && HOME="$work/no-home" DESTDIR="$base" "$installer" --system "$@") > "$log" 2>&1
    fi
}

# The files the log reports kept, relative to the base, sorted.
kept_in()
{
    sed -n "s#^install.sh: kept $2/\\(.*\\): .*#\\1#p" "$1" | LC_ALL=C sort
}

# try_case LABEL SCOPE UMASK PREPARE [KEPT...]: a home (or root) made by PREPARE, installed
# twice and uninstalled; KEPT are the paths of the user's that must be kept and reported.
try_case()
{
    local label="$1" scope="$2" mask="$3" prepare="$4"
    shift 4
    local base="$work/case-$((++cases))"
    mkdir -p "$base" "$work/no-system" "$work/no-home"
    "$prepare" "$base"
    local manifest="$user_manifest"
    [ "$scope" = user ] || manifest="$system_manifest"
    local before expected kept_sums path
    before="$(snapshot "$base")"
    expected="$(printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort)"
    kept_sums="$(for path in "$@"; do (cd "$base" && find "./$path" -printf '%y %m %p -> %l\n' | LC_ALL=C sort && find "./$path" -type f -exec sha256sum {} +); done)"

    run_installer "$scope" "$base" "$mask" "$work/install.log" || fail "$label: install.sh failed: $(cat "$work/install.log")"
    if [ "$(kept_in "$work/install.log" "$base")" = "$expected" ]; then
        pass "$label: kept and reported ${expected:-nothing}" | tr '\n' ' '
        echo
    else
        fail "$label: reported kept '$(kept_in "$work/install.log" "$base" | tr '\n' ',')', wanted '$(tr '\n' ',' <<< "$expected")'"
        sed 's/^/    /' "$work/install.log"
    fi
    if [ "$kept_sums" = "$(for path in "$@"; do (cd "$base" && find "./$path" -printf '%y %m %p -> %l\n' | LC_ALL=C sort && find "./$path" -type f -exec sha256sum {} +); done)" ]; then
        [ $# -eq 0 ] || pass "$label: the user's files are unchanged after installing"
    else
        fail "$label: install.sh changed a file of the user's"
    fi
    check_manifest "$label" "$base" "$manifest"
    "$check_installed" "$label" "$base"

    run_installer "$scope" "$base" "$mask" "$work/again.log" || fail "$label: installing again failed"
    [ "$(kept_in "$work/again.log" "$base")" = "$expected" ] || fail "$label: installing again reported other files kept"
    check_manifest "$label, installed again" "$base" "$manifest"

    run_installer "$scope" "$base" "$mask" "$work/uninstall.log" --uninstall || fail "$label: --uninstall failed"
    if [ "$(snapshot "$base")" = "$before" ]; then
        pass "$label: after install and --uninstall, everything is as before"
    else
        fail "$label: after install and --uninstall, differences:"
        diff <(echo "$before") <(snapshot "$base") | sed 's/^/    /' || true
    fi
}
cases=0

# What a case expects installed beyond the manifest's own check.
check_user_installed()
{
    local label="$1" base="$2" missing=""
    for path in ".lv2/Tervix v3.lv2/manifest.ttl" ".lv2/Tervix v3 Factory.lv2/manifest.ttl" \
        "$user_factory/Default.kv" ".local/share/Korvalith/Tervix v3/Presets/User"; do
        [ -e "$base/$path" ] || missing="$missing $path"
    done
    if [ -d "$archive/clap" ] && [ ! -e "$base/.clap/Tervix v3.clap" ] && [ ! -f "$base/.clap" ]; then
        missing="$missing .clap/Tervix v3.clap"
    fi
    if [ -z "$missing" ]; then pass "$label: the editions, their presets and the User folder are in place"; else fail "$label: missing$missing"; fi
}
check_system_installed()
{
    local label="$1" base="$2" missing=""
    for path in "usr/lib/vst3/Tervix v3.vst3/Contents/x86_64-linux/Tervix v3.so" "usr/lib/lv2/Tervix v3.lv2/manifest.ttl" \
        "usr/share/Korvalith/Tervix v3/Presets/Factory/Default.kv" "usr/share/vst3/presets/Korvalith/Tervix v3/Default.vstpreset"; do
        [ -e "$base/$path" ] || missing="$missing $path"
    done
    if [ -z "$missing" ]; then pass "$label: the editions and presets are in place"; else fail "$label: missing$missing"; fi
}

# --- the homes and roots --------------------------------------------------------------------
empty()
{
    :
}

lived_in()
{
    local home="$1"
    mkdir -p "$home/$user_vst3_presets" "$home/$user_factory" "$home/.local/share/Korvalith/Tervix v3/Presets/User" \
        "$home/.vst3/Tervix v3.vst3/Contents/x86_64-linux" "$home/.vst3/Other.vst3" "$home/.lv2/other.lv2" \
        "$home/Korvalith/Tervix v3"
    echo "my own preset, saved by a host" > "$home/$user_vst3_presets/Default.vstpreset"
    sed 's/GateTime" value="[^"]*"/GateTime" value="12.5"/' "$archive/presets/Factory/Straight 16ths.kv" > "$home/$user_factory/Straight 16ths.kv"
    echo "a module of my own build" > "$home/.vst3/Tervix v3.vst3/Contents/x86_64-linux/Tervix v3.so"
    chmod 0700 "$home/.vst3/Tervix v3.vst3/Contents/x86_64-linux/Tervix v3.so"
    echo '<Korvalith product="Tervix v3" version="3.1.2"/>' > "$home/.local/share/Korvalith/Tervix v3/Presets/User/Mine.kv"
    echo '<PROPERTIES><VALUE name="EditorScale" val="1.5"/></PROPERTIES>' > "$home/Korvalith/Tervix v3/Tervix v3.settings"
    echo x > "$home/.vst3/Other.vst3/marker"
    echo x > "$home/.lv2/other.lv2/manifest.ttl"
}

linked_vst3_folder()
{
    mkdir -p "$1/plugins/vst3/Other.vst3"
    echo x > "$1/plugins/vst3/Other.vst3/marker"
    ln -s plugins/vst3 "$1/.vst3"
}

empty_folders()
{
    mkdir -p "$1/.vst3" "$1/.lv2" "$1/.clap" "$1/.local/share/Korvalith/Tervix v3/Presets/User" "$1/$user_factory"
    chmod 0700 "$1/.lv2"
}

clap_folder_is_a_file()
{
    echo "not a folder" > "$1/.clap"
}

administrators_root()
{
    mkdir -p "$1/usr/lib/clap" "$1/usr/lib/vst3" "$1/usr/bin" "$1/usr/share/doc"
    chmod 0750 "$1/usr/lib/clap"
    printf '#!/bin/sh\necho mine\n' > "$1/usr/bin/tervix-render"
    chmod 0755 "$1/usr/bin/tervix-render"
}

check_installed=check_user_installed
try_case "empty home" user 022 empty
try_case "lived-in home with a same-named preset, factory file and bundle" user 022 lived_in \
    "$user_vst3_presets/Default.vstpreset" "$user_factory/Straight 16ths.kv" ".vst3/Tervix v3.vst3"
try_case "a home whose .vst3 is a link to another folder" user 022 linked_vst3_folder
try_case "empty folders that were there before" user 022 empty_folders
if [ -d "$archive/clap" ]; then
    try_case "a home whose .clap is a file" user 022 clap_folder_is_a_file .clap
else
    try_case "a home whose .clap is a file, an archive without the CLAP edition" user 022 clap_folder_is_a_file
fi
try_case "umask 027" user 027 empty
check_installed=check_system_installed
try_case "--system, empty root, umask 027" system 027 empty
try_case "--system, an administrator's empty folders and a tool of the same name" system 077 administrators_root usr/bin/tervix-render

# --- an upgrade from an older version's manifest ---------------------------------------------
older="$work/older"
cp -R "$archive" "$older"
echo '<Korvalith product="Tervix v3" version="3.0.0"/>' > "$older/presets/Factory/Retired.kv"
echo "older" > "$older/presets/Factory/Default.kv"
mkdir -p "$older/vst3/Tervix v3.vst3/Contents/Older"
echo "older" > "$older/vst3/Tervix v3.vst3/Contents/Older/notes.txt"
home="$work/upgraded-home"
mkdir -p "$home/.vst3"
before="$(snapshot "$home")"
HOME="$home" DESTDIR="$work/no-system" "$older/install.sh" > /dev/null || fail "upgrade: installing the older version"
HOME="$home" DESTDIR="$work/no-system" "$installer" > "$work/upgrade.log" 2>&1 || fail "upgrade: installing the newer version"
if grep -qF "removed $home/$user_factory/Retired.kv (no longer part of Tervix v3)" "$work/upgrade.log" \
    && [ ! -e "$home/$user_factory/Retired.kv" ] && [ ! -e "$home/.vst3/Tervix v3.vst3/Contents/Older" ] \
    && cmp -s "$home/$user_factory/Default.kv" "$archive/presets/Factory/Default.kv" && ! grep -q kept "$work/upgrade.log"; then
    pass "upgrade: what the older version held and the newer does not is removed, its folder too; its files are replaced"
else
    fail "upgrade: $(cat "$work/upgrade.log")"
fi
check_manifest "upgrade" "$home" "$user_manifest"
HOME="$home" DESTDIR="$work/no-system" "$installer" --uninstall > /dev/null || fail "upgrade: --uninstall"
[ "$(snapshot "$home")" = "$before" ] && pass "upgrade: --uninstall leaves the home as before the older version" \
    || fail "upgrade: the home differs after --uninstall: $(diff <(echo "$before") <(snapshot "$home") | tr '\n' ' ')"

# --- a file it installed that the user then edited ---------------------------------------------
home="$work/edited-home"
mkdir -p "$home"
HOME="$home" DESTDIR="$work/no-system" "$installer" > /dev/null || fail "edited: install"
echo "my edit" >> "$home/$user_factory/Swung 16ths.kv"
edited="$(sha256sum < "$home/$user_factory/Swung 16ths.kv")"
HOME="$home" DESTDIR="$work/no-system" "$installer" > "$work/edited.log" 2>&1 || fail "edited: installing again"
HOME="$home" DESTDIR="$work/no-system" "$installer" --uninstall > "$work/edited-uninstall.log" 2>&1 || fail "edited: --uninstall"
left="$(cd "$home" && find . -type f)"
if [ "$(kept_in "$work/edited.log" "$home")" = "$user_factory/Swung 16ths.kv" ] \
    && [ "$(kept_in "$work/edited-uninstall.log" "$home")" = "" ] \
    && [ "$left" = "./$user_factory/Swung 16ths.kv" ] && [ "$(sha256sum < "$home/$user_factory/Swung 16ths.kv")" = "$edited" ]; then
    pass "edited: a file the user changed after installing is kept by installing again and by --uninstall, and only it is left"
else
    fail "edited: left $left; $(cat "$work/edited.log" "$work/edited-uninstall.log")"
fi

# --- an installation cut short ------------------------------------------------------------------
home="$work/interrupted-home"
mkdir -p "$home" "$work/failing-install"
before="$(snapshot "$home")"
# The 30th copy fails, as a full disk or a signal would stop it.
printf '#!/bin/sh\ncount=$(($(cat "%s/count" 2> /dev/null || echo 0) + 1))\necho "$count" > "%s/count"\n[ "$count" -lt 30 ] || exit 1\nexec %s "$@"\n' \
    "$work/failing-install" "$work/failing-install" "$(command -v install)" > "$work/failing-install/install"
chmod 0755 "$work/failing-install/install"
if PATH="$work/failing-install:$PATH" HOME="$home" DESTDIR="$work/no-system" "$installer" > /dev/null 2>&1; then
    fail "cut short: the failing copy went unnoticed"
fi
HOME="$home" DESTDIR="$work/no-system" "$installer" > "$work/resumed.log" 2>&1 || fail "cut short: installing again"
if ! grep -q kept "$work/resumed.log" && [ -f "$home/$user_factory/Default.kv" ]; then
    pass "cut short: installing again takes up the files the first run put, as its own"
else
    fail "cut short: $(cat "$work/resumed.log")"
fi
HOME="$home" DESTDIR="$work/no-system" "$installer" --uninstall > /dev/null || fail "cut short: --uninstall"
[ "$(snapshot "$home")" = "$before" ] && pass "cut short: --uninstall leaves the home as before" \
    || fail "cut short: the home differs after --uninstall: $(diff <(echo "$before") <(snapshot "$home") | tr '\n' ' ')"

# --- the other scope ---------------------------------------------------------------------------
system_root="$work/system-root"
home="$work/home-beside-system"
mkdir -p "$system_root" "$home"
DESTDIR="$system_root" HOME="$work/no-home" "$installer" --system > /dev/null || fail "other scope: --system"
HOME="$home" DESTDIR="$system_root" "$installer" > "$work/beside.log" 2>&1 || fail "other scope: install for one user"
grep -q "warning: Tervix v3 is also installed for everyone ($system_root/usr/lib/" "$work/beside.log" \
    && pass "a per-user installation beside a system-wide one warns" || fail "no warning beside a system-wide installation: $(cat "$work/beside.log")"
DESTDIR="$system_root" HOME="$home" "$installer" --system > "$work/beside.log" 2>&1 || fail "other scope: --system again"
grep -q "warning: Tervix v3 is also installed in $home ($home/.vst3/" "$work/beside.log" \
    && pass "a system-wide installation beside a per-user one warns" || fail "no warning beside a per-user installation: $(cat "$work/beside.log")"
HOME="$home" DESTDIR="$system_root" "$installer" --uninstall > /dev/null
DESTDIR="$system_root" HOME="$work/no-home" "$installer" --system --uninstall > /dev/null
[ -z "$(find "$system_root" "$home" -mindepth 1)" ] && pass "both scopes uninstalled leave nothing" || fail "left after uninstalling both scopes"

# --- a manifest that is not the installer's ----------------------------------------------------
home="$work/foreign-manifest"
mkdir -p "$home/$(dirname "$user_manifest")"
echo "my notes" > "$home/$user_manifest"
before="$(snapshot "$home")"
if ! HOME="$home" DESTDIR="$work/no-system" "$installer" > /dev/null 2>&1 && [ "$(snapshot "$home")" = "$before" ] \
    && ! HOME="$home" DESTDIR="$work/no-system" "$installer" --uninstall > /dev/null 2>&1 && [ "$(snapshot "$home")" = "$before" ]; then
    pass "a file of the manifest's name that is not a manifest stops install and uninstall, untouched"
else
    fail "a foreign file in the manifest's place"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures install.sh check(s) failed"
    exit 1
fi
echo "install.sh: all cases passed"
