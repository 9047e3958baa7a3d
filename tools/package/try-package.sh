#!/usr/bin/env bash
# Tries the Debian package in a clean Debian 12 system: a chroot made by debootstrap in the build
# folder (root needed, and Debian's mirror for debootstrap and the package's dependencies).
#
#     tools/package/try-package.sh [--build DIR] [--chroot DIR]
#
# Makes the package from the build (make-packages.sh), makes the chroot when there is none
# (debootstrap --variant=minbase bookworm; then the trial's own tools: ardour, lilv-utils,
# python3, xvfb, xauth), and runs trial-in-system.sh in it: apt installs the package, a new user
# with an empty home finds both editions and their factory presets in Ardour's headless session
# (which renders), in lv2ls and in the preset strip, and the package is removed, listing what is
# left; then the portable archive's install.sh --system and --uninstall. The chroot stays for the next run (<build>/package-trial/chroot); the package and its
# dependencies are removed from it at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build"
chroot_dir=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --chroot) chroot_dir="$2"; shift 2 ;;
        -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "$0: $build is not a build folder: build the project first (see docs/development.md) or name one with --build" >&2
    exit 1
fi
build="$(cd "$build" && pwd)"
chroot_dir="${chroot_dir:-$build/package-trial/chroot}"
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (debootstrap and chroot)" >&2; exit 1; }

"$root/tools/package/make-packages.sh" "$build" > /dev/null
cmake --build "$build" --target tervix-preset-strip-check > /dev/null
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$build/packages/tervix-v3_${version}_amd64.deb"

if [ ! -x "$chroot_dir/usr/bin/apt-get" ]; then
    command -v debootstrap > /dev/null || { echo "$0: needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }
    mkdir -p "$chroot_dir"
    echo "=== debootstrap bookworm into $chroot_dir"
    debootstrap --variant=minbase bookworm "$chroot_dir" http://deb.debian.org/debian > "$chroot_dir.debootstrap.log"
fi

mounted=()
mount_in()
{
    mkdir -p "$chroot_dir$2"
    mount "${@:3}" "$1" "$chroot_dir$2"
    mounted=("$chroot_dir$2" "${mounted[@]}")
}
cleanup()
{
    local point
    for point in "${mounted[@]}"; do umount "$point" || umount -l "$point"; done
}
trap cleanup EXIT
mount_in proc /proc -t proc
mount_in /dev /dev --bind
mount_in /dev/pts /dev/pts --bind
mount_in tmpfs /dev/shm -t tmpfs
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"

trial_tools=(ardour lilv-utils python3 xvfb xauth)
installed="$(chroot "$chroot_dir" dpkg-query -W -f '${db:Status-Status}\n' "${trial_tools[@]}" 2> /dev/null | grep -cx installed || true)"
if [ "$installed" -ne "${#trial_tools[@]}" ]; then
    echo "=== the trial's tools in the chroot: ${trial_tools[*]}"
    chroot "$chroot_dir" sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ${trial_tools[*]}" \
        > "$chroot_dir.tools.log" 2>&1 || { tail -n 20 "$chroot_dir.tools.log"; exit 1; }
fi

trial="$chroot_dir/tmp/tervix-trial"
rm -rf "$trial"
mkdir -p "$trial/hosts"
cp "$deb" "$build/packages/tervix-v3-${version}-linux-x86_64.tar.gz" "$trial/"
cp "$build/tools/package/strip-check/tervix-preset-strip-check" "$trial/"
cp "$root/tools/hosts/ardour-trial.lua" "$root/tools/hosts/ardour-package.lua" "$root/tools/hosts/trial-dc.lua" \
    "$root/tools/hosts/host_trials.py" "$trial/hosts/"
cp "$root/tools/package/trial-in-system.sh" "$trial/"
chmod -R a+rX "$trial"

chroot "$chroot_dir" /bin/bash /tmp/tervix-trial/trial-in-system.sh
