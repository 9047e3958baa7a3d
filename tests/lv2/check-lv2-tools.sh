#!/usr/bin/env bash
# Lists the built LV2 bundle with Debian's lilv tools and checks what a host reads from it.
#     check-lv2-tools.sh <bundle> <plug-in URI> [<factory preset generator>]
# With the generator, its LV2 preset bundle must list every factory preset for the plug-in.
set -euo pipefail
bundle="$1"
uri="$2"
generator="${3:-}"
export LV2_PATH="$(dirname "$bundle")"

if [ -n "$generator" ]; then
    presets="$(mktemp -d)"
    trap 'rm -rf "$presets"' EXIT
    "$generator" --lv2 "$presets/lv2/Tervix v3 Factory.lv2" "$presets/kv" > /dev/null
    export LV2_PATH="$LV2_PATH:$presets/lv2"
fi

fail() { echo "FAIL: $*"; exit 1; }

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"

info="$(lv2info "$uri")"
grep -qE '^\s*Name:\s+Tervix v3$' <<< "$info" || fail "plug-in name"
grep -qE '^\s*Author:\s+Korvalith$' <<< "$info" || fail "author"
grep -qF 'http://lv2plug.in/ns/ext/state#interface' <<< "$info" || fail "no state interface"
# The maker gives no e-mail address; an empty one would read as the path of the description.
if grep -qE '^\s*Author Email:.*file:' <<< "$info"; then fail "author e-mail is a file path"; fi

# Audio ports of the default layout: stereo in, stereo out.
audio_in=$(grep -cE '^\s*Symbol:\s+audio_in_[0-9]+$' <<< "$info" || true)
audio_out=$(grep -cE '^\s*Symbol:\s+audio_out_[0-9]+$' <<< "$info" || true)
[ "$audio_in" -eq 2 ] || fail "expected 2 audio inputs, found $audio_in"
[ "$audio_out" -eq 2 ] || fail "expected 2 audio outputs, found $audio_out"
for port in "Audio In 1" "Audio In 2" "Audio Out 1" "Audio Out 2"; do
    grep -qF "Name:        $port" <<< "$info" || fail "port $port"
done
if [ -n "$generator" ]; then
    # Every factory preset by name (the framework's own one-program preset is "Default" too).
    listed="$(sed -n '/^\s*Presets:/,/^\s*$/p' <<< "$info")"
    for kv in "$presets/kv"/*.kv; do
        name="$(basename "$kv" .kv)"
        grep -qE "^\s*(Presets:)?\s*${name}\s*$" <<< "$listed" || fail "preset $name not listed"
    done
    count=$(ls "$presets/kv"/*.kv | wc -l)
    [ "$count" -eq 23 ] || fail "expected 23 factory presets, found $count"
fi
echo "lv2ls and lv2info describe $uri as expected"
