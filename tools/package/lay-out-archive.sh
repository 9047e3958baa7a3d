#!/usr/bin/env bash
# Lays out the portable archive's folder from a finished build (make-packages.sh packs it):
#     tools/package/lay-out-archive.sh build-dir folder
# the build's install tree (cmake --install, component tervix, prefix /usr), laid out by kind, with
# the installer, its README and the licence. Builds nothing: the install rules' files must be there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
folder="$2"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

rm -rf "$folder"
DESTDIR="$stage" cmake --install "$build" --component tervix --prefix /usr --strip > /dev/null
usr="$stage/usr"
mkdir -p "$folder/vst3" "$folder/lv2" "$folder/presets" "$folder/bin"
cp -R "$usr/lib/vst3/." "$folder/vst3/"
cp -R "$usr/lib/lv2/." "$folder/lv2/"
if [ -d "$usr/lib/clap" ]; then
    mkdir -p "$folder/clap"
    cp -R "$usr/lib/clap/." "$folder/clap/"
fi
cp -R "$usr/share/Korvalith/Tervix v3/Presets/Factory" "$folder/presets/Factory"
cp -R "$usr/share/vst3/presets/Korvalith/Tervix v3" "$folder/presets/vst3"
cp "$usr/bin/tervix-render" "$folder/bin/"
cp "$root/tools/package/install.sh" "$folder/install.sh"
chmod 755 "$folder/install.sh"
cp "$root/LICENSE" "$folder/LICENSE"

# What the binaries need of the C and C++ runtimes: the newest symbol version each one names.
newest_version()
{
    local prefix="$1"
    shift
    objdump -T "$@" | grep -oE "\\b${prefix}_[0-9][0-9.]*" | sed "s/^${prefix}_//" | sort -uV | tail -n 1
}
binaries=("$folder"/vst3/*/Contents/x86_64-linux/*.so "$folder"/lv2/*/*.so "$folder"/bin/tervix-render)
if [ -d "$folder/clap" ]; then
    binaries+=("$folder"/clap/*.clap)
fi
glibc="$(newest_version GLIBC "${binaries[@]}")"
glibcxx="$(newest_version GLIBCXX "${binaries[@]}")"
needed()
{
    objdump -p "$@" | sed -n 's/^ *NEEDED *//p' | sort -u
}
module_libraries="$(needed "${binaries[@]:0:2}" | tr '\n' ' ')"
tool_libraries="$(needed "$folder/bin/tervix-render" | grep -vxF -f <(needed "${binaries[@]:0:2}") | tr '\n' ' ' || true)"
no_clap='/@NO_CLAP@/d'
[ -d "$folder/clap" ] || no_clap='s/@NO_CLAP@//'
sed -e "$no_clap" -e "s/@VERSION@/$version/g" -e "s/@GLIBC@/$glibc/g" -e "s/@GLIBCXX@/$glibcxx/g" \
    -e "s/@MODULE_LIBRARIES@/$module_libraries/g" -e "s/@TOOL_LIBRARIES@/$tool_libraries/g" \
    "$root/tools/package/README-archive.md.in" > "$folder/README.md"

