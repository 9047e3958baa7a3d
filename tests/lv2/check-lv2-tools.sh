#!/usr/bin/env bash
# Lists the built LV2 bundle with Debian's lilv tools and checks what a host reads from it.
set -euo pipefail
bundle="$1"
uri="$2"
export LV2_PATH="$(dirname "$bundle")"

fail() { echo "FAIL: $*"; exit 1; }

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"

info="$(lv2info "$uri")"
grep -qE '^\s*Name:\s+Tervix v3$' <<< "$info" || fail "plug-in name"
grep -qE '^\s*Author:\s+Korvalith$' <<< "$info" || fail "author"
grep -qF 'http://lv2plug.in/ns/ext/state#interface' <<< "$info" || fail "no state interface"

# Audio ports of the default layout: stereo in, stereo out.
audio_in=$(grep -cE '^\s*Symbol:\s+audio_in_[0-9]+$' <<< "$info" || true)
audio_out=$(grep -cE '^\s*Symbol:\s+audio_out_[0-9]+$' <<< "$info" || true)
[ "$audio_in" -eq 2 ] || fail "expected 2 audio inputs, found $audio_in"
[ "$audio_out" -eq 2 ] || fail "expected 2 audio outputs, found $audio_out"
for port in "Audio In 1" "Audio In 2" "Audio Out 1" "Audio Out 2"; do
    grep -qF "Name:        $port" <<< "$info" || fail "port $port"
done
echo "lv2ls and lv2info describe $uri as expected"
