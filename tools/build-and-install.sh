#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tervix v3, installs the plug-in and its factory
# presets for the current user (as the portable archive's install.sh does), and renders a short
# demo through the installed plug-in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TERVIX_BUILD_DIR:-$root/build}"
jobs="${TERVIX_JOBS:-$(nproc)}"

"$root/tools/setup-dependencies.sh"

# The CLAP edition's wrapper from its archive beside the repository when it is there (unpacked
# into the build folder), otherwise fetched.
clap_archive="${TERVIX_CLAP_ARCHIVE:-$root/../shared/clap/clap-juce-extensions-51a9359.tar.xz}"
clap_options=()
if [ -f "$clap_archive" ]; then
    clap_options=(-DTERVIX_CLAP_JUCE_EXTENSIONS_ARCHIVE="$clap_archive")
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${clap_options[@]}"
cmake --build "$build" --parallel "$jobs"

# Installed as the portable archive installs: the archive's layout of this build, then its
# install.sh, which keeps any file of yours of the same name and lists what it put
# (tools/package/install.sh --help; "$build/archive/install.sh" --uninstall removes it again).
"$root/tools/package/lay-out-archive.sh" "$build" "$build/archive"
"$build/archive/install.sh"

if [ -x "$root/tools/render-demo.sh" ]; then
    "$root/tools/render-demo.sh" "$build" "$HOME/.vst3/Tervix v3.vst3" "$root/demo.wav" "$root/demo.png"
fi
