#!/usr/bin/env bash
# The package trial inside a Debian 12 system (run by try-package.sh in its chroot, as root, from
# the folder that holds the package and the trial's files):
#   1. installs the package with apt (its dependencies from Debian);
#   2. as a new user with an empty home: lv2ls lists the LV2 edition and lv2info its factory
#      presets; Ardour's headless session finds both editions in /usr/lib, lists their factory
#      presets, loads one into the LV2 insert and exports both tracks, whose gating is checked;
#      /usr/bin/tervix-render renders a factory preset; the preset strip finds the factory bank;
#   3. the user's own preset and settings survive reinstalling (an upgrade's unpacking) and
#      removing the package;
#   4. removes the package and lists what is left of it (nothing), then its dependencies;
#   5. installs the portable archive system-wide (install.sh --system, under umask 027, beside an
#      administrator's empty /usr/lib/clap): modes 0755 and 0644, a user's hosts and preset strip
#      find it; --uninstall then leaves the system as it was, nothing added and nothing removed.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
uri="https://www.korvalith.example/plugins/tervix-v3"
factory="/usr/share/Korvalith/Tervix v3/Presets/Factory"
preset="Straight 16ths"
user=musician
home="/home/$user"
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

snapshot()
{
    find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run -o -path /var/cache \
        -o -path /var/lib/apt/lists -o -path /var/log -o -path /var/lib/dpkg -o -path /var/lib/apt \
        -o -path /home \) -prune -o -print | sort
}

deb="$(ls "$here"/tervix-v3_*_amd64.deb | head -n 1)"
snapshot > "$here/before.txt"

echo "=== install $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" > "$here/apt-install.log" 2>&1 \
    || { cat "$here/apt-install.log"; fail "apt-get install"; exit 1; }
grep -E "^(Setting up|The following NEW)" "$here/apt-install.log"
dpkg -L tervix-v3 > "$here/package-files.txt"
pass "installed: $(dpkg-query -W -f '${Package} ${Version}' tervix-v3)"

userdel -r "$user" > /dev/null 2>&1 || true
useradd -m -s /bin/bash "$user"
for folder in .vst3 .lv2 .clap .local/share/Korvalith Korvalith; do
    [ -e "$home/$folder" ] && fail "the new home holds ~/$folder"
done
pass "a new user, nothing of the plug-in in $home: $(cd "$home" && find . -mindepth 1 | tr '\n' ' ')"

as_user()
{
    runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin ARDOUR_FPU_FLAGS=15 "$@"
}
work="$home/trial"
as_user mkdir -p "$work/exports" "$home/.config/ardour7/scripts"
cp "$here/hosts/trial-dc.lua" "$home/.config/ardour7/scripts/"
chown -R "$user:$user" "$home/.config"

echo "=== lv2ls, lv2info"
if as_user lv2ls | grep -xF "$uri" > /dev/null; then pass "lv2ls lists $uri"; else fail "lv2ls does not list $uri"; fi
presets="$(find "$factory" -name '*.kv' | wc -l)"
listed="$(as_user lv2info "$uri" | sed -n '/^\s*Presets:/,/^\s*$/p')"
missing=0
for kv in "$factory"/*.kv; do
    grep -qE "^\s*(Presets:)?\s*$(basename "$kv" .kv)\s*$" <<< "$listed" || missing=$((missing + 1))
done
if [ "$missing" -eq 0 ] && [ "$presets" -gt 0 ]; then pass "lv2info lists all $presets factory presets"; else fail "lv2info lacks $missing of $presets factory presets"; fi

echo "=== Ardour (headless): both editions from /usr/lib, their presets, an export"
as_user env LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "/usr/lib/vst3/Tervix v3.vst3" || fail "Ardour's VST3 scanner"
as_user timeout 300 xvfb-run -n 161 -s "-screen 0 1024x768x24" ardour7-lua "$here/hosts/ardour-package.lua" \
    "$work/session" "$work/exports" "$preset" > "$here/ardour.log" 2>&1
status=$?
grep '^ARDOUR' "$here/ardour.log" | grep -v '^ARDOUR listed' | sed 's/^/    /'
[ "$status" -eq 0 ] || { fail "ardour7-lua exited with status $status"; tail -n 30 "$here/ardour.log"; }
grep -q "^ARDOUR found VST3 .* /usr/lib/vst3/Tervix v3.vst3/" "$here/ardour.log" && pass "Ardour found the VST3 edition in /usr/lib/vst3" \
    || fail "Ardour did not find the VST3 edition in /usr/lib/vst3"
# Ardour finds LV2 plug-ins through lilv, which names no path: the bundle lilv finds (from the
# same search path) is /usr/lib/lv2's, and the home holds no LV2 folder.
bundle="$(as_user lv2info "$uri" | sed -n 's/^[[:space:]]*Bundle:[[:space:]]*//p' | head -n 1)"
echo "    lilv's bundle: $bundle"
if grep -q "^ARDOUR found LV2 $uri " "$here/ardour.log" && [ "$bundle" = "file:///usr/lib/lv2/Tervix%20v3.lv2/" ] && [ ! -e "$home/.lv2" ]; then
    pass "Ardour found the LV2 edition, from /usr/lib/lv2"
else
    fail "Ardour did not find the LV2 edition in /usr/lib/lv2"
fi
for track in VST3 LV2; do
    missing=0
    for kv in "$factory"/*.kv; do
        grep -qxF "ARDOUR listed $track $(basename "$kv" .kv)" "$here/ardour.log" || missing=$((missing + 1))
    done
    if [ "$missing" -eq 0 ]; then pass "Ardour lists all $presets factory presets for the $track edition"; else fail "$missing factory presets missing from Ardour's list for the $track edition"; fi
done
python3 "$here/hosts/host_trials.py" check-gate --tempo 120 "$work/exports/VST3.wav" x --gate-time 50 \
    && pass "the VST3 export gates at 50 %" || fail "the VST3 export"
python3 "$here/hosts/host_trials.py" check-gate --tempo 120 "$work/exports/LV2.wav" xxxxxxxxxxxxxxxx --gate-time 50 \
    && pass "the LV2 export gates as $preset" || fail "the LV2 export"

echo "=== /usr/bin/tervix-render"
if as_user tervix-render --preset "$factory/$preset.kv" --bars 2 --out "$work/render.wav" --quiet \
    && [ -s "$work/render.wav" ]; then
    pass "tervix-render rendered $preset through /usr/lib/vst3"
else
    fail "tervix-render"
fi

echo "=== the preset strip"
as_user xvfb-run -n 162 "$here/tervix-preset-strip-check" --expect-folder "$factory" | sed 's/^/    /'
[ "${PIPESTATUS[0]}" -eq 0 ] && pass "the preset strip finds the factory bank" || fail "the preset strip"

echo "=== the user's own preset and settings survive reinstalling and removing"
mine="$home/.local/share/Korvalith/Tervix v3/Presets/User/Mine.kv"
settings="$home/Korvalith/Tervix v3/Tervix v3.settings"
as_user mkdir -p "$(dirname "$mine")" "$(dirname "$settings")"
as_user cp "$factory/$preset.kv" "$mine"
as_user sh -c "printf '%s\n' '<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.5\"/></PROPERTIES>' > \"\$1\"" sh "$settings"
sums="$(sha256sum "$mine" "$settings")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$deb" > /dev/null 2>&1 || fail "reinstalling"
[ "$(sha256sum "$mine" "$settings")" = "$sums" ] && pass "unchanged after reinstalling" || fail "changed by reinstalling"

echo "=== remove"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tervix-v3 > "$here/apt-remove.log" 2>&1 || fail "apt-get remove"
[ "$(sha256sum "$mine" "$settings" 2> /dev/null)" = "$sums" ] && pass "the user's preset and settings are still there" \
    || fail "the user's preset or settings changed"
# dpkg's list names the root folder "/.", which find calls "/".
left="$(sed 's#^/\.$#/#' "$here/package-files.txt" | while IFS= read -r path; do
    [ -e "$path" ] && ! grep -qxF "$path" "$here/before.txt" && echo "$path"
done)"
if [ -z "$left" ]; then pass "nothing of the package's files is left"; else fail "left of the package: $left"; fi
dpkg-query -W -f '${Status}\n' tervix-v3 2> /dev/null | sed 's/^/    dpkg status: /'
snapshot > "$here/after-remove.txt"
echo "    new since before the install, outside homes: $(comm -13 "$here/before.txt" "$here/after-remove.txt" | wc -l) paths, of the dependencies:"
comm -13 "$here/before.txt" "$here/after-remove.txt" | grep -E '/usr/share/doc/[^/]+$' | sed 's#.*/#        #'
echo "    in the user's home: $(cd "$home" && find . -mindepth 1 -not -path './trial*' -not -path './.config*' | sort | tr '\n' ' ')"

echo "=== the dependencies removed too (autoremove), and the user"
DEBIAN_FRONTEND=noninteractive apt-get autoremove -y -q > /dev/null 2>&1 || fail "apt-get autoremove"
snapshot > "$here/after.txt"
extra="$(comm -13 "$here/before.txt" "$here/after.txt")"
if [ -z "$extra" ]; then pass "the system is as before the install"; else echo "    still new: $extra"; fi

echo "=== the portable archive: install.sh --system under umask 027, beside an administrator's empty /usr/lib/clap, then --uninstall"
archive="$(ls "$here"/tervix-v3-*-linux-x86_64.tar.gz 2> /dev/null | head -n 1)"
if [ -n "$archive" ]; then
    rm -rf "$here/archive" && mkdir -p "$here/archive"
    tar -C "$here/archive" -xzf "$archive"
    unpacked="$(ls -d "$here"/archive/*/ | head -n 1)"
    made_clap=""
    [ -e /usr/lib/clap ] || { mkdir -m 0755 /usr/lib/clap && made_clap=yes; }
    snapshot > "$here/before-archive.txt"
    (umask 027 && "$unpacked/install.sh" --system) > "$here/archive-install.log" 2>&1 || fail "install.sh --system"
    sed 's/^/    /' "$here/archive-install.log"
    for file in "/usr/lib/vst3/Tervix v3.vst3/Contents/x86_64-linux/Tervix v3.so" "/usr/lib/lv2/Tervix v3.lv2/manifest.ttl" \
        "$factory/Default.kv" "/usr/share/vst3/presets/Korvalith/Tervix v3/Default.vstpreset" /usr/bin/tervix-render; do
        [ -f "$file" ] || fail "install.sh --system did not install $file"
    done
    manifest="/usr/share/Korvalith/Tervix v3/install-manifest.txt"
    modes="$(tail -n +2 "$manifest" | while IFS="$(printf '\t')" read -r kind first second; do
        case "$kind" in
            folder) stat -c '%a %n' "/$first" ;;
            file) stat -c '%a %n' "/$second" ;;
        esac
    done | awk '$1 != "755" && $1 != "644"')"
    if [ -z "$modes" ]; then pass "install.sh --system under umask 027: folders and programs 0755, files 0644"; else fail "modes under umask 027: $modes"; fi
    if as_user lv2ls | grep -xF "$uri" > /dev/null && as_user cat "$factory/Default.kv" > /dev/null; then
        pass "install.sh --system: lv2ls lists the edition, a user reads its presets"
    else
        fail "install.sh --system: lv2ls or reading a preset as a user"
    fi
    as_user xvfb-run -n 163 "$here/tervix-preset-strip-check" --expect-folder "$factory" > /dev/null \
        && pass "install.sh --system: the preset strip finds the factory bank" || fail "install.sh --system: the preset strip"
    "$unpacked/install.sh" --system --uninstall > /dev/null || fail "install.sh --system --uninstall"
    snapshot > "$here/after-archive.txt"
    if diff "$here/before-archive.txt" "$here/after-archive.txt" > "$here/archive-difference.txt"; then
        pass "install.sh --system, then --uninstall, leaves the system as it was (the empty /usr/lib/clap too)"
    else
        fail "install.sh --system, then --uninstall, changed the system: $(grep '^[<>]' "$here/archive-difference.txt" | tr '\n' ' ')"
    fi
    [ -z "$made_clap" ] || rmdir /usr/lib/clap
else
    echo "    (no archive beside the package)"
fi

userdel -r "$user" > /dev/null 2>&1 || true
if [ "$failures" -eq 0 ]; then echo "PACKAGE TRIAL: PASS"; else echo "PACKAGE TRIAL: FAIL ($failures)"; fi
[ "$failures" -eq 0 ]
