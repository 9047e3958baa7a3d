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
# CPack lays the package out uncompressed; dpkg-deb below compresses it once, with xz.
(cd "$build" && cpack --config CPackConfig.cmake -B "$packages" -D CPACK_DEBIAN_COMPRESSION_TYPE=none \
    > "$packages/cpack.log" 2>&1) || {
    cat "$packages/cpack.log" >&2
    exit 1
}
rm -rf "$packages/_CPack_Packages"
deb="$packages/tervix-v3_${version}_amd64.deb"

# CPack adds postinst and postrm scripts that run ldconfig whenever a shared object sits in a
# folder directly below /usr/lib, as the CLAP module does in /usr/lib/clap. A plug-in is no
# library the dynamic linker looks up, and the package has no maintainer scripts: the package is
# built again from its own contents without them.
unpacked="$packages/unpacked"
rm -rf "$unpacked"
dpkg-deb -R "$deb" "$unpacked"
rm -f "$unpacked/DEBIAN/postinst" "$unpacked/DEBIAN/postrm"
dpkg-deb --root-owner-group -Zxz -b "$unpacked" "$deb" > /dev/null
rm -rf "$unpacked"
echo "$deb"

# The archive: the same install tree, laid out by kind, with the installer and its README.
name="tervix-v3-${version}-linux-x86_64"
rm -rf "$packages/$name.tar.gz"
"$root/tools/package/lay-out-archive.sh" "$build" "$packages/$name"
tar -C "$packages" --owner=0 --group=0 --numeric-owner --sort=name -czf "$packages/$name.tar.gz" "$name"
echo "$packages/$name.tar.gz"
