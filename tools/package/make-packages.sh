#!/usr/bin/env bash
# Makes the Debian package and the portable archive from a finished build:
#     tools/package/make-packages.sh [build-dir]        (build/ by default)
# writes, from the build's install() rules (cmake/Packaging.cmake),
#     <build>/packages/tervix-v3_<version>_amd64.deb
#     <build>/packages/tervix-v3-<version>-linux-x86_64.tar.gz
# The package's dependencies come from dpkg-shlibdeps, its version from project().
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-${TERVIX_BUILD_DIR:-$root/build}}" && pwd)"
packages="$build/packages"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
if [ -z "$version" ]; then
    echo "$0: $build is not a configured build folder" >&2
    exit 1
fi

# Everything the install rules name is built (the presets and compressed documents included).
cmake --build "$build" > /dev/null

mkdir -p "$packages"
rm -f "$packages"/tervix-v3_*.deb
(cd "$build" && cpack --config CPackConfig.cmake -B "$packages" > "$packages/cpack.log" 2>&1) || {
    cat "$packages/cpack.log" >&2
    exit 1
}
rm -rf "$packages/_CPack_Packages"
deb="$packages/tervix-v3_${version}_amd64.deb"

# CPack adds postinst and postrm scripts that run ldconfig whenever a shared object sits in a
# folder directly below /usr/lib, as the CLAP module does in /usr/lib/clap. A plug-in is no
# library the dynamic linker looks up, and the package has no maintainer scripts: the package is
# built again from its own contents without them. (grep reads the whole list: with -q it would
# stop at the first match, tar would die of SIGPIPE and, under pipefail, the test would fail.)
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '^\./(postinst|postrm)$' > /dev/null; then
    unpacked="$packages/unpacked"
    rm -rf "$unpacked"
    dpkg-deb -R "$deb" "$unpacked"
    rm -f "$unpacked/DEBIAN/postinst" "$unpacked/DEBIAN/postrm"
    dpkg-deb --root-owner-group -Zxz -b "$unpacked" "$deb" > /dev/null
    rm -rf "$unpacked"
fi
echo "$deb"

# The archive: the same install tree, laid out by kind, with the installer and its README.
name="tervix-v3-${version}-linux-x86_64"
stage="$packages/stage"
rm -rf "$stage" "$packages/$name" "$packages/$name.tar.gz"
DESTDIR="$stage" cmake --install "$build" --component tervix --prefix /usr --strip > /dev/null
usr="$stage/usr"
folder="$packages/$name"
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
sed -e "s/@VERSION@/$version/g" -e "s/@GLIBC@/$glibc/g" -e "s/@GLIBCXX@/$glibcxx/g" \
    -e "s/@MODULE_LIBRARIES@/$module_libraries/g" -e "s/@TOOL_LIBRARIES@/$tool_libraries/g" \
    "$root/tools/package/README-archive.md.in" > "$folder/README.md"

tar -C "$packages" --owner=0 --group=0 --numeric-owner --sort=name -czf "$packages/$name.tar.gz" "$name"
rm -rf "$stage"
echo "$packages/$name.tar.gz"
