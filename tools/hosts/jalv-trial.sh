#!/usr/bin/env bash
# Runs the LV2 edition in jalv (console) on a JACK server with the dummy driver, with HOME already
# pointing at a temporary folder that holds the bundle in ~/.lv2 (tools/try-in-hosts.sh sets this
# up). jalv starts from a saved state folder (-l), lists the plug-in's presets and parameters, and
# loads an LV2 preset while running; a sine from jack_simple_client goes through the plug-in and
# jack_rec records it, and each recording must show the gate pattern of the state in force.
# JACK's transport gives no musical position here, so the plug-in's clock runs free at 120 BPM and
# a recording may start anywhere in the pattern.
#
# Usage: jalv-trial.sh URI WORK_DIR
set -uo pipefail

uri="$1"
work="$2/jalv"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
helper=(python3 "$here/host_trials.py")
mkdir -p "$work"
export JACK_DEFAULT_SERVER="tervix-trial-$$"
export JACK_NO_AUDIO_RESERVATION=1

pids=()
# Ends what this script started, last started first: jalv hangs if its JACK server goes first.
cleanup() {
    exec 3>&- 2>/dev/null
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid="${pids[$i]}"
        kill "$pid" 2>/dev/null
        for _ in $(seq 25); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap cleanup EXIT
fail() { echo "jalv: $*"; exit 1; }

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && break; sleep 0.2; done
jack_lsp > /dev/null 2>&1 || { cat "$work/jackd.log"; fail "the JACK dummy server did not start"; }

# The state jalv starts from: pattern 1 plays, 1/8 steps. The preset loaded later: pattern 3, gate
# time 50 %.
patterns=(--pattern 1:xx.x.x..x..xx.x. --pattern 3:x.x.xxx.)
"${helper[@]}" lv2-preset "$work/state" "$uri" "jalv start" --file-name state.ttl "${patterns[@]}" \
    --param SequencerRateDenom=8
"${helper[@]}" lv2-preset "$HOME/.lv2/tervix-jalv-preset.lv2" "$uri" "Tervix jalv" "${patterns[@]}" \
    --param SequencerRateDenom=8 --param PatternNumber=3 --param GateTime=50

mkfifo "$work/commands"
stdbuf -oL jalv -n tervix -x -l "$work/state" "$uri" < "$work/commands" > "$work/jalv.log" 2>&1 &
pids+=($!)
exec 3> "$work/commands"
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^tervix:audio_out_2$' && break; sleep 0.2; done
jack_lsp 2>/dev/null | grep -q '^tervix:audio_out_2$' || { cat "$work/jalv.log"; fail "jalv did not start the plug-in"; }

jack_simple_client > "$work/simple.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^jack_simple_client:output2$' && break; sleep 0.2; done
jack_connect jack_simple_client:output1 tervix:audio_in_1 || fail "cannot connect the input"
jack_connect jack_simple_client:output2 tervix:audio_in_2 || fail "cannot connect the input"

record() {
    timeout 30 jack_rec -f "$1" -d "$2" -b 24 tervix:audio_out_1 tervix:audio_out_2 > /dev/null 2>&1 \
        || fail "jack_rec failed"
}

echo "presets" >&3
echo "controls" >&3
sleep 1
record "$work/from-state.wav" 6
echo "preset file://$HOME/.lv2/tervix-jalv-preset.lv2/preset.ttl" >&3
sleep 1
record "$work/after-preset.wav" 6
sleep 0.5

cat "$work/jalv.log"
ok=1
grep -q "tervix-jalv-preset.lv2/preset.ttl (Tervix jalv)" "$work/jalv.log" || { echo "jalv: preset not listed"; ok=0; }
for id in PatternNumber SequencerRateNum SequencerRateDenom SequencerSwing GateTime GateTie GateLag GateIntensity; do
    grep -q "^\(> \)\{0,1\}tervix_v3_$id = " "$work/jalv.log" || { echo "jalv: parameter $id not listed"; ok=0; }
done
"${helper[@]}" check-gate "$work/from-state.wav" xx.x.x..x..xx.x. --denominator 8 --level auto --free-running || ok=0
"${helper[@]}" check-gate "$work/after-preset.wav" x.x.xxx. --denominator 8 --gate-time 50 --level auto --free-running || ok=0
[ "$ok" -eq 1 ]
