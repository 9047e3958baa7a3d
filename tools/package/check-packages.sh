#!/usr/bin/env bash
# Makes the Debian package and the portable archive from a build and checks them:
#     tools/package/check-packages.sh [build-dir]       (build/ by default)
# - the package's file list: every file where it belongs, nothing elsewhere, no maintainer
#   scripts, as many presets of each kind as the bank holds;
# - its name and version are the project's, its dependencies exactly the packages of the
#   libraries its binaries link;
# - lintian finds no error or warning (tools/package/lintian-overrides explains the overrides);
# - the modules in the package and in the archive are byte for byte the build's, which the suite tests;
# - the archive's install.sh passes its cases (tests/package/install-script-cases.sh): it keeps
#   the user's files, and --uninstall leaves every home and root as it was.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-${TERVIX_BUILD_DIR:-$root/build}}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass()
{
    echo "ok: $*"
}

"$root/tools/package/make-packages.sh" "$build"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$build/packages/tervix-v3_${version}_amd64.deb"
archive="$build/packages/tervix-v3-${version}-linux-x86_64.tar.gz"
[ -f "$deb" ] || fail "no $deb"
[ -f "$archive" ] || fail "no $archive"

# The archive's installer goes through its cases while the package is checked (see the end).
tar -C "$work" -xzf "$archive"
unpacked="$work/tervix-v3-${version}-linux-x86_64"
"$root/tests/package/install-script-cases.sh" --archive "$unpacked" > "$work/install-cases.log" 2>&1 &
install_cases=$!
trap 'kill "$install_cases" 2> /dev/null || true; wait; rm -rf "$work"' EXIT

artefacts="$build/source/Tervix_artefacts/Release"
tested_vst3="$artefacts/VST3/Tervix v3.vst3/Contents/x86_64-linux/Tervix v3.so"
tested_lv2="$artefacts/LV2/Tervix v3.lv2/libTervix v3.so"
presets="$(find "$build/package/presets/Factory" -name '*.kv' | wc -l)"

# --- the package's contents ---------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sed 's#^\./#/#' > "$work/list"
echo "package files:"
grep -v '/$' "$work/list" | sed 's/^/    /'

expect_file()
{
    if grep -qxF "$1" "$work/list"; then pass "package has $1"; else fail "package lacks $1"; fi
}
expect_file "/usr/lib/vst3/Tervix v3.vst3/Contents/x86_64-linux/Tervix v3.so"
expect_file "/usr/lib/lv2/Tervix v3.lv2/manifest.ttl"
expect_file "/usr/lib/lv2/Tervix v3.lv2/dsp.ttl"
expect_file "/usr/lib/lv2/Tervix v3.lv2/libTervix v3.so"
expect_file "/usr/lib/lv2/Tervix v3 Factory.lv2/manifest.ttl"
expect_file "/usr/share/vst3/presets/Korvalith/Tervix v3/Default.vstpreset"
expect_file "/usr/share/Korvalith/Tervix v3/Presets/Factory/Default.kv"
expect_file "/usr/bin/tervix-render"
expect_file "/usr/share/man/man1/tervix-render.1.gz"
expect_file "/usr/share/doc/tervix-v3/copyright"
expect_file "/usr/share/doc/tervix-v3/changelog.gz"
if [ -n "$(find "$build" -path "$build/packages" -prune -o -name 'Tervix v3.clap' -print -quit)" ]; then
    expect_file "/usr/lib/clap/Tervix v3.clap"
fi

count()
{
    grep -c "$1" "$work/list" || true
}
for kind in "^/usr/share/Korvalith/Tervix v3/Presets/Factory/.*\.kv$" \
    "^/usr/share/vst3/presets/Korvalith/Tervix v3/.*\.vstpreset$" \
    "^/usr/lib/lv2/Tervix v3 Factory.lv2/.*\.ttl$"; do
    found="$(count "$kind")"
    wanted="$presets"
    [[ "$kind" == *Factory.lv2* ]] && wanted=$((presets + 1)) # and its manifest
    if [ "$found" = "$wanted" ] && [ "$presets" -gt 0 ]; then pass "$found files match $kind"; else fail "$found files match $kind, wanted $wanted"; fi
done

allowed='^/usr/(lib/vst3/Tervix v3\.vst3|lib/lv2/Tervix v3\.lv2|lib/lv2/Tervix v3 Factory\.lv2|lib/clap/Tervix v3\.clap|share/vst3/presets/Korvalith/Tervix v3|share/Korvalith/Tervix v3/Presets/Factory|share/doc/tervix-v3|share/man/man1/tervix-render\.1\.gz|share/lintian/overrides/tervix-v3|bin/tervix-render)(/|$)'
stray="$(grep -v '/$' "$work/list" | grep -vE "$allowed" || true)"
if [ -z "$stray" ]; then pass "no file outside the plug-in's places"; else fail "files elsewhere: $stray"; fi

control="$(dpkg-deb -I "$deb" | awk '/^ +[0-9]+ bytes, +[0-9]+ lines/ { print $NF }' | sort | tr '\n' ' ')"
if [ "$control" = "control md5sums " ]; then pass "no maintainer scripts ($control)"; else fail "control files: $control"; fi

# --- name, version, dependencies ----------------------------------------------------------
field()
{
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = tervix-v3 ] && pass "package name tervix-v3" || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] && pass "version $version, the project's" || fail "version $(field Version), project $version"
[ "$(field Architecture)" = amd64 ] && pass "architecture amd64" || fail "architecture $(field Architecture)"

mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
mapfile -t binaries < <(find "$work/deb" -type f \( -name '*.so' -o -name '*.clap' -o -path '*/usr/bin/*' \))
needed_packages="$(for binary in "${binaries[@]}"; do
    objdump -p "$binary" | sed -n 's/^ *NEEDED *//p'
done | sort -u | while read -r library; do
    path="$(ldconfig -p | awk -v lib="$library" '$1 == lib && /x86-64/ { print $NF; exit }')"
    # dpkg knows a library by one of its names: as found, resolved, or without the /usr of a
    # merged /usr.
    real="$(readlink -f "$path")"
    for candidate in "$path" "$real" "${real#/usr}" "/usr$path"; do
        owner="$(dpkg -S "$candidate" 2> /dev/null | head -n 1 | cut -d: -f1)" || true
        if [ -n "$owner" ]; then
            echo "$owner"
            break
        fi
    done
done | sort -u | tr '\n' ' ')"
depends="$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u | tr '\n' ' ')"
echo "Depends: $(field Depends)"
if [ "$depends" = "$needed_packages" ]; then pass "dependencies are the linked libraries' packages: $depends"; else fail "dependencies '$depends', linked libraries' packages '$needed_packages'"; fi

# --- lintian --------------------------------------------------------------------------------
if lintian --fail-on error,warning "$deb" > "$work/lintian" 2>&1; then
    pass "lintian: no error or warning"
else
    fail "lintian"
fi
grep -v 'running with root privileges' "$work/lintian" | sed 's/^/    lintian: /' || true

# --- the modules are the tested ones ---------------------------------------------------------
same()
{
    if cmp -s "$1" "$2"; then pass "$3 is the tested module"; else fail "$3 differs from the tested module"; fi
}
same "$tested_vst3" "$work/deb/usr/lib/vst3/Tervix v3.vst3/Contents/x86_64-linux/Tervix v3.so" "the package's VST3 module"
same "$tested_lv2" "$work/deb/usr/lib/lv2/Tervix v3.lv2/libTervix v3.so" "the package's LV2 module"
same "$tested_vst3" "$unpacked/vst3/Tervix v3.vst3/Contents/x86_64-linux/Tervix v3.so" "the archive's VST3 module"
same "$tested_lv2" "$unpacked/lv2/Tervix v3.lv2/libTervix v3.so" "the archive's LV2 module"
tested_clap="$artefacts/CLAP/Tervix v3.clap"
if [ -f "$tested_clap" ]; then
    same "$tested_clap" "$work/deb/usr/lib/clap/Tervix v3.clap" "the package's CLAP module"
    same "$tested_clap" "$unpacked/clap/Tervix v3.clap" "the archive's CLAP module"
fi
for file in install.sh README.md LICENSE bin/tervix-render; do
    [ -f "$unpacked/$file" ] && pass "archive has $file" || fail "archive lacks $file"
done

# --- the archive's installer ----------------------------------------------------------------
if wait "$install_cases"; then
    pass "the archive's install.sh: $(grep -c '^ok:' "$work/install-cases.log") checks of its cases"
else
    sed 's/^/    /' "$work/install-cases.log" >&2
    fail "the archive's install.sh"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "package checks passed: $deb, $archive"
