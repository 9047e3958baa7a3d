#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tervix v3, installs the plug-in and its factory
# presets for the current user, and renders a short demo through the installed plug-in.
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

bundle="$build/source/Tervix_artefacts/Release/VST3/Tervix v3.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tervix v3.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tervix v3.vst3"

lv2="$build/source/Tervix_artefacts/Release/LV2/Tervix v3.lv2"
if [ -d "$lv2" ]; then
    mkdir -p "$HOME/.lv2"
    rm -rf "$HOME/.lv2/Tervix v3.lv2"
    cp -R "$lv2" "$HOME/.lv2/"
    echo "Installed $HOME/.lv2/Tervix v3.lv2"
fi

clap="$build/source/Tervix_artefacts/Release/CLAP/Tervix v3.clap"
if [ -f "$clap" ]; then
    mkdir -p "$HOME/.clap"
    cp "$clap" "$HOME/.clap/"
    echo "Installed $HOME/.clap/Tervix v3.clap"
fi

if [ -x "$root/tools/install-presets.sh" ]; then
    "$root/tools/install-presets.sh" "$build"
fi

if [ -x "$root/tools/render-demo.sh" ]; then
    "$root/tools/render-demo.sh" "$build" "$HOME/.vst3/Tervix v3.vst3" "$root/demo.wav" "$root/demo.png"
fi
