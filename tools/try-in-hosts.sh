#!/usr/bin/env bash
# Tries the built Tervix v3 bundles in real Linux hosts from Debian 12's packages, headless:
#
#   vst3-scanner   Ardour's VST3 scanner indexes the VST3 bundle.
#   ardour         Ardour 7 (ardour7-lua, dummy audio back end) makes a session at 100 BPM, inserts
#                  the VST3 edition on a stereo and a mono track and the LV2 edition (with an LV2
#                  preset) on a mono track, sets parameters, exports each track, saves, reloads the
#                  session in a fresh process, exports again, bypasses the mono inserts and exports
#                  once more, and checks the gating of every export and the saved state.
#   jalv           jalv runs the LV2 edition on a JACK server with the dummy driver, reads and sets
#                  its parameters and saves its state.
#   ardour-presets Ardour 7 (ardour7-lua) saves a user preset of the VST3 insert (save_preset),
#                  loads it back and loads a .vstpreset with patterns of its own (load_preset), then
#                  saves the session and reloads it in a fresh process; every load must return and
#                  the values, the patterns (in the exports) and the saved state must follow.
#   ardour-grid    Ardour 7 (ardour7-lua) exports the VST3 and the LV2 edition side by side at
#                  48 and 96 kHz in 4/4, 3/4, 6/8 and 7/8, from bar 1 and from a later start off
#                  the grid; each edition must open its gates within 16 samples of the step grid,
#                  and both on the same samples.
#   ardour-renamed Ardour 7's Lua session program copied under a name of its own, as a renamed or
#                  derived build would be: the ardour-presets and ardour-grid trials again through
#                  it, in a home and a work folder of their own. The framework's wrappers must know
#                  the host by its library's version and by the position it sends, not by the name
#                  of its program (the preset loads must return, the LV2 edition stay on the grid).
#   ardour-gui     Ardour 7's GUI on a virtual X display of its own (xvfb-run, xdotool): a session
#                  made as in "ardour", with the factory presets installed; after a clean save, a
#                  step click, the pattern menu's Invert, the preset strip's next preset and (LV2)
#                  a Gate Time move in the plug-in's editor each make the session dirty; a step click
#                  undone with the editor's undo button and with Ctrl+Z comes back in the saved
#                  session, and each undo makes the session dirty; Ctrl+S pressed in the editor
#                  reaches Ardour and saves; Quit asks
#                  to save, and the saved session holds the edits. Screenshots stay in the work
#                  folder with --keep.
#   ardour-gui-levels
#                  Ardour 7's GUI as in "ardour-gui", on a session of its own: a Shift drag in the
#                  plug-in's editor sets three steps to 40 % (both editions) and makes the session
#                  dirty; saved, reopened in a fresh Ardour (the steps drawn at their level) and
#                  saved again, the session still holds the levels.
#   ardour-gui-keys
#                  Ardour 7's GUI as in "ardour-gui", on a session of its own, without a window
#                  manager and again under twm (frames around every window): after a click in the
#                  plug-in's editor (both editions), one press each of F12, Ctrl+Shift+Y, the letter
#                  A and Ctrl+Z with nothing to undo; each reaches Ardour's window that holds the
#                  editor once (xev listens there), and Ardour's processor time over the 5 s after
#                  each stays within 10 % of the 5 s before, beyond what the same key sent once
#                  straight to that window costs Ardour (a key bouncing between editor and host
#                  kept it busy); Ctrl+S there still saves.
#   ardour-gui-audio
#                  Ardour 7's GUI as in "ardour-gui", on a session of its own, playing, without a
#                  window manager and again under twm: the plug-in's editor draws the audio over
#                  the playing pattern's steps and the picture moves with the playhead.
#   ardour-factory-presets
#                  Ardour 7 (ardour7-lua) with that session: every factory preset is in Ardour's
#                  preset list for the VST3 and the LV2 insert, each loads into the LV2 insert
#                  from that list, and the session saved after loading one holds that preset
#                  (the "presets" phase of hosts/ardour-session.lua).
#   qtractor       Qtractor 0.9.31 (qtractor): its plug-in scanner, the program Qtractor runs to
#                  list plug-ins, loads the CLAP edition from ~/.clap, creates and initialises it,
#                  and must report it with stereo in and out, no MIDI, eight parameters, a GUI and
#                  state. Qtractor's engine itself needs the ALSA sequencer device (/dev/snd/seq);
#                  where there is none, a session is not tried and the trial says so.
#   audacity       Audacity 3.2.4 on the virtual display, driven through its scripting module
#                  (mod-script-pipe, enabled in the private home's audacity.cfg): imports a test
#                  signal, applies the LV2 edition with the factory preset "Straight 16ths" and
#                  exports 32-bit float WAV, which must equal the VST3 bundle's render
#                  (tervix-render, transport stopped: both free-run at 120 BPM) exactly: with that
#                  preset, or with the start state when Audacity does not hand the preset on
#                  (hosts/audacity_trial.py says which; Audacity 3.2.4 does not).
#   package        (only when named) The Debian package in a clean Debian 12 chroot
#                  (tools/package/try-package.sh; root, debootstrap and Debian's mirror needed):
#                  installed with apt, a new user with an empty home finds both editions in
#                  /usr/lib with their factory presets in Ardour's headless session (which
#                  exports), in lv2ls/lv2info and in the preset strip; the user's preset and
#                  settings survive; removing it leaves nothing of it.
#
# Usage: tools/try-in-hosts.sh [--build DIR] [--keep] [TRIAL ...]   (default: all trials)
# Needs: ardour (for the Ardour trials), jalv and jackd2 (for jalv), qtractor, python3, and xdotool, x11-utils
# and imagemagick for the GUI trial. A trial whose host is not installed is skipped. Everything runs
# with HOME pointed at a temporary folder. Not part of CI: the set-up script does not install these
# hosts. The trials take about two minutes.
#
# Ardour runs with ARDOUR_FPU_FLAGS=15 (its SSE routines, on any x86-64): Ardour 7.3's AVX-512
# buffer mixing (x86_avx512f_mix_buffers_no_gain, used by the export) writes past its buffer when
# the two buffers' alignments differ, which later aborts in glibc, with or without a plug-in, on
# machines with AVX-512 (fixed in Ardour 8.5). Every ardour7-lua run must also exit cleanly.
#
# Known host faults these trials step around (the plug-in's own code is not involved):
# - Ardour 7.3 deadlocks when it loads a VST3 preset into a plug-in that reports changed parameter
#   values from inside the hand-over, as the framework's VST3 wrapper does: its VST3 host holds the
#   plug-in's process lock while it hands over the preset. The project's framework patch
#   02-vst3-ardour-deferred-restart.patch makes that report later in Ardour before 7.4, known by
#   the version its library exports whatever the program is called (the ardour-presets
#   trial shows it); the "ardour" trial still gives its VST3 inserts their patterns through the
#   saved session.
# - Ardour 7.3's generic controls show the LV2 edition's eight parameters (LV2 patch properties)
#   as 0 until the host itself sets them: Ardour takes no number the plug-in reports for such a
#   parameter. The plug-in reports every value after instantiation, each restore and each preset
#   (jalv.gtk3's generic controls show them; jalv's console shows no reports at all without a UI).
set -uo pipefail

# The plug-in opens an X display in every host process (the framework's message thread does), and
# without DISPLAY the framework takes ":0": when that server goes away, the host dies with it. The
# trials run on a private virtual display of their own.
if [ -z "${TERVIX_TRIALS_ON_PRIVATE_DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    TERVIX_TRIALS_ON_PRIVATE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build"
keep=0
trials=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,/^[^#]/{/^#/p}' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) trials+=("$1"); shift ;;
    esac
done
[ ${#trials[@]} -gt 0 ] || trials=(vst3-scanner ardour jalv ardour-presets ardour-grid ardour-renamed ardour-gui ardour-gui-levels ardour-gui-keys ardour-gui-audio ardour-factory-presets qtractor audacity)

uri="https://www.korvalith.example/plugins/tervix-v3"
vst3_bundle="$(ls -d "$build"/source/Tervix_artefacts/*/VST3/"Tervix v3.vst3" 2>/dev/null | head -n 1)"
lv2_bundle="$(ls -d "$build"/source/Tervix_artefacts/*/LV2/"Tervix v3.lv2" 2>/dev/null | head -n 1)"
clap_module="$(ls "$build"/source/Tervix_artefacts/*/CLAP/"Tervix v3.clap" 2>/dev/null | head -n 1)"
if [ -z "$vst3_bundle" ] || [ -z "$lv2_bundle" ]; then
    echo "No built bundles under $build/source/Tervix_artefacts: build first (see README)." >&2
    exit 2
fi

work="$(mktemp -d /tmp/tervix-hosts.XXXXXX)"

# A home with the bundles and Ardour's trial script in it, and nothing else.
make_home() {
    local home="$1"
    mkdir -p "$home/.vst3" "$home/.lv2" "$home/.config/ardour7/scripts"
    cp -r "$vst3_bundle" "$home/.vst3/"
    cp -r "$lv2_bundle" "$home/.lv2/"
    if [ -n "$clap_module" ]; then
        mkdir -p "$home/.clap"
        cp "$clap_module" "$home/.clap/"
    fi
    # Ardour takes its VST3 scan cache as valid only when it is newer than the module, in whole
    # seconds; a module copied in the same second as the scan would be left out.
    find "$home/.vst3" "$home/.lv2" -exec touch -d "1 minute ago" {} +
    cp "$here/hosts/trial-dc.lua" "$home/.config/ardour7/scripts/"
}
export HOME="$work/home"
make_home "$HOME"
# Ardour's SSE routines instead of its AVX-512 ones (see above).
export ARDOUR_FPU_FLAGS=15
helper=(python3 "$here/hosts/host_trials.py")
cleanup() { if [ "$keep" -eq 1 ]; then echo "Kept $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT

passed=0; failed=0; skipped=0
pass() { echo "TRIAL $1: PASS"; passed=$((passed + 1)); }
fail() { echo "TRIAL $1: FAIL: $2"; failed=$((failed + 1)); }
skip() { echo "TRIAL $1: SKIPPED: $2"; skipped=$((skipped + 1)); }

# Host output worth a look: errors and warnings, less Ardour's notes about missing MP3 encoders
# and its fallback MIDI synth, which have nothing to do with the plug-in.
host_warnings() {
    grep -E '\[(ERROR|WARNING|Warning|Error)\]|Error:|error:|assert' "$1" \
        | grep -vE 'MP3|encoder is not available|Reasonable Synth' || true
}

trial_vst3_scanner() {
    local scanner=/usr/lib/ardour7/ardour-vst3-scanner log="$work/vst3-scanner.log"
    [ -x "$scanner" ] || { skip vst3-scanner "Ardour 7 is not installed (apt-get install ardour)"; return; }
    if ! LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f -v "$HOME/.vst3/Tervix v3.vst3" > "$log" 2>&1; then
        fail vst3-scanner "the scanner exited with an error (see below)"; cat "$log"; return
    fi
    cat "$log"
    grep -q "Found Plugin: Tervix v3" "$log" || { fail vst3-scanner "the scanner did not find the plug-in"; return; }
    grep -q 'vendor="Korvalith" category="Fx" version="3.1.2"' "$log" \
        || { fail vst3-scanner "vendor, category or version not as expected"; return; }
    grep -q 'n_inputs="2" n_outputs="2" n_aux_inputs="0" n_aux_outputs="0" n_midi_inputs="0" n_midi_outputs="0"' "$log" \
        || { fail vst3-scanner "buses not as expected"; return; }
    pass vst3-scanner
}

ardour_lua() {
    # luasession buffers its output when it is not a terminal; line buffering keeps what it
    # printed if it hangs and the time limit ends it.
    timeout 300 stdbuf -oL ardour7-lua "$here/hosts/ardour-session.lua" "$@" 2>&1
}

# Runs an Ardour Lua script headless into a log, shows its "ARDOUR" lines and errors, and fails
# when ardour7-lua does not exit cleanly (an abort at close counts, even after the script ended):
#     run_ardour_script LOG SCRIPT ARGUMENT...
run_ardour_script() {
    local log="$1" script="$2" status
    shift 2
    timeout 300 stdbuf -oL ardour7-lua "$script" "$@" > "$log" 2>&1
    status=$?
    grep -E '^ARDOUR|Error' "$log"
    if [ "$status" -ne 0 ]; then
        echo "ardour7-lua $(basename "$script") $* exited with status $status (log: $log)"
        return 1
    fi
}

# Ardour's VST3 scanner fills the scan cache ardour7-lua reads, as the GUI does at start.
scan_vst3_for_ardour() {
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/Tervix v3.vst3"
}

trial_ardour() {
    command -v ardour7-lua > /dev/null || { skip ardour "Ardour 7 is not installed (apt-get install ardour)"; return; }
    local session="$work/ardour-session" exports="$work/ardour-exports" file
    file="$session/tervix-trial.ardour"
    mkdir -p "$exports"
    # ardour7-lua only reads Ardour's VST3 scan cache; the scanner fills it, as the GUI does at start.
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/Tervix v3.vst3" \
        || { fail ardour "Ardour's VST3 scanner failed"; return; }
    local preset_state=(--pattern 1:xx.x.x..x..xx.x. --pattern 2:x...x...xx.xx... --pattern 3:x.x.xxx.
                        --param SequencerRateDenom=8)
    "${helper[@]}" lv2-preset "$HOME/.lv2/tervix-trial-preset.lv2" "$uri" "Tervix trial" "${preset_state[@]}"

    echo "--- Ardour: create, set, export, save"
    ardour_lua create "$session" "$exports" > "$work/ardour-create.log"
    local status=$?
    grep -E '^ARDOUR|Error' "$work/ardour-create.log"
    [ "$status" -eq 0 ] || { fail ardour "ardour7-lua exited with status $status in the create phase (log: $work/ardour-create.log)"; return; }
    grep -q "^ARDOUR saved create" "$work/ardour-create.log" \
        || { fail ardour "the create phase did not finish (log: $work/ardour-create.log)"; cat "$work/ardour-create.log"; return; }
    local ok=1
    "${helper[@]}" check-gate --tempo 100 "$exports/create-VST3-stereo.wav" x --gate-time 25 --intensity 75 || ok=0
    "${helper[@]}" check-gate --tempo 100 "$exports/create-VST3-mono.wav" x --gate-time 50 --denominator 8 || ok=0
    "${helper[@]}" check-gate --tempo 100 "$exports/create-LV2-mono.wav" x...x...xx.xx... --gate-time 50 --denominator 8 || ok=0

    # The VST3 inserts get their patterns through the saved session (Ardour 7.3 hangs when it
    # loads a preset into them, see above), as if the session had been saved with these patterns.
    "${helper[@]}" vst3-session-patterns "$file" "VST3 stereo" --pattern 2:x...x...xx.xx... || ok=0
    "${helper[@]}" vst3-session-patterns "$file" "VST3 mono" --pattern 3:x.x.xxx. || ok=0

    echo "--- Ardour: reload in a fresh process, export, save"
    ardour_lua reload "$session" "$exports" > "$work/ardour-reload.log"
    status=$?
    grep -E '^ARDOUR|Error' "$work/ardour-reload.log"
    [ "$status" -eq 0 ] || { fail ardour "ardour7-lua exited with status $status in the reload phase (log: $work/ardour-reload.log)"; return; }
    grep -q "^ARDOUR saved reload" "$work/ardour-reload.log" \
        || { fail ardour "the reload phase did not finish (log: $work/ardour-reload.log)"; cat "$work/ardour-reload.log"; return; }
    "${helper[@]}" check-gate --tempo 100 "$exports/reload-VST3-stereo.wav" x...x...xx.xx... --gate-time 25 --intensity 75 || ok=0
    "${helper[@]}" check-gate --tempo 100 "$exports/reload-VST3-mono.wav" x.x.xxx. --gate-time 50 --denominator 8 || ok=0
    "${helper[@]}" check-gate --tempo 100 "$exports/reload-LV2-mono.wav" x...x...xx.xx... --gate-time 50 --denominator 8 || ok=0

    echo "--- Ardour: the mono inserts bypassed (VST3 Bypass parameter, LV2 insert deactivated)"
    "${helper[@]}" check-gate --tempo 100 "$exports/bypassed-VST3-mono.wav" x || ok=0
    "${helper[@]}" check-gate --tempo 100 "$exports/bypassed-LV2-mono.wav" x || ok=0

    echo "--- Ardour: Gate Time automated from 25 % (bar 1) to 75 % (bar 2); the plug-in glides to a new"
    echo "    gate time, so the first steps after the change are left out"
    "${helper[@]}" check-gate --tempo 100 "$exports/automated-VST3-stereo.wav" x...x...xx.xx... \
        --gate-time 25 --intensity 75 --to-step 16 || ok=0
    "${helper[@]}" check-gate --tempo 100 "$exports/automated-VST3-stereo.wav" x...x...xx.xx... \
        --gate-time 75 --intensity 75 --from-step 20 || ok=0

    echo "--- Ardour: the state saved after the reload"
    "${helper[@]}" expect-state "$file" "VST3 stereo" --pattern 2:x...x...xx.xx... \
        --param PatternNumber=2 --param GateTime=25 --param GateIntensity=75 || ok=0
    "${helper[@]}" expect-state "$file" "VST3 mono" --pattern 3:x.x.xxx. \
        --param PatternNumber=3 --param GateTime=50 --param SequencerRateDenom=8 || ok=0
    "${helper[@]}" expect-state "$file" "LV2 mono" "${preset_state[@]}" --param PatternNumber=2 --param GateTime=50 || ok=0

    local warnings
    warnings="$(host_warnings "$work/ardour-create.log"; host_warnings "$work/ardour-reload.log")"
    [ -z "$warnings" ] || printf 'Host messages:\n%s\n' "$warnings"
    if [ "$ok" -eq 1 ]; then pass ardour; else fail ardour "see the checks above"; fi
}

# A session made as the "ardour" trial makes it, for the trials below, and the factory presets
# installed as the install command installs them.
make_session_with_presets() {
    local session="$1" exports="$1-exports"
    [ -f "$session/tervix-trial.ardour" ] && return 0
    mkdir -p "$exports"
    scan_vst3_for_ardour || { echo "Ardour's VST3 scanner failed"; return 1; }
    "${helper[@]}" lv2-preset "$HOME/.lv2/tervix-trial-preset.lv2" "$uri" "Tervix trial" --pattern 2:x...x...
    ardour_lua create "$session" "$exports" > "$session.log" || { echo "the session was not made (log: $session.log)"; return 1; }
    "$here/install-presets.sh" "$build" > /dev/null || { echo "the factory presets were not installed"; return 1; }
}

trial_ardour_factory_presets() {
    command -v ardour7-lua > /dev/null || { skip ardour-factory-presets "Ardour 7 is not installed (apt-get install ardour)"; return; }
    local session="$work/ardour-gui-session" factory="$HOME/.local/share/Korvalith/Tervix v3/Presets/Factory" log="$work/ardour-factory-presets.log"
    make_session_with_presets "$session" || { fail ardour-factory-presets "no session"; return; }
    ardour_lua presets "$session" "$factory" "Swung 16ths" > "$log" \
        || { fail ardour-factory-presets "the preset run failed (log: $log)"; cat "$log"; return; }
    local ok=1 kv name track
    for kv in "$factory"/*.kv; do
        name="$(basename "$kv" .kv)"
        for track in "VST3 stereo" "LV2 mono"; do
            grep -qxF "ARDOUR listed $track $name" "$log" || { echo "$track: $name is not in Ardour's preset list"; ok=0; }
        done
        grep -qxF "ARDOUR loaded $name" "$log" || { echo "LV2 mono: $name did not load"; ok=0; }
    done
    echo "Ardour lists $(grep -c '^ARDOUR listed VST3 stereo' "$log") presets for the VST3 insert, $(grep -c '^ARDOUR listed LV2 mono' "$log") for the LV2 insert"
    "${helper[@]}" expect-preset "$session/tervix-trial.ardour" "LV2 mono" "$factory/Swung 16ths.kv" || ok=0
    if [ "$ok" -eq 1 ]; then pass ardour-factory-presets; else fail ardour-factory-presets "see above"; fi
}

trial_ardour_gui() {
    command -v ardour > /dev/null || { skip ardour-gui "Ardour 7 is not installed (apt-get install ardour)"; return; }
    for tool in xvfb-run xdotool xwininfo import; do
        command -v "$tool" > /dev/null || { skip ardour-gui "$tool is not installed"; return; }
    done
    local session="$work/ardour-gui-session" config="$HOME/.config/ardour7"
    make_session_with_presets "$session" || { fail ardour-gui "no session"; return; }

    # Past Ardour's first-run wizard, straight to the dummy back end, without the audio set-up dialog.
    mkdir -p "$config"
    touch "$config/.a7"
    cp "$here/hosts/ardour-gui-config.xml" "$config/config"
    if timeout 300 xvfb-run -a -s "-screen 0 1600x1000x24" python3 "$here/hosts/ardour_gui_trial.py" \
        "$session/tervix-trial.ardour" "$work"; then
        pass ardour-gui
    else
        fail ardour-gui "see the checks above (screenshots: run with --keep)"
    fi
}

# Runs one of Ardour 7's GUI trials (python script under hosts/) on a session of its own; with
# WINDOW_MANAGERS (a word each, "bare" for none), once per window manager.
#     ardour_gui_trial_on_own_session TRIAL SCRIPT SESSION_FOLDER TIMEOUT [WINDOW_MANAGERS]
ardour_gui_trial_on_own_session() {
    local trial="$1" script="$2" session="$work/$3" seconds="$4" managers="${5:-bare}" config="$HOME/.config/ardour7" tool ok=1 manager
    command -v ardour > /dev/null || { skip "$trial" "Ardour 7 is not installed (apt-get install ardour)"; return; }
    for tool in xvfb-run xdotool xwininfo import convert compare; do
        command -v "$tool" > /dev/null || { skip "$trial" "$tool is not installed"; return; }
    done
    make_session_with_presets "$session" || { fail "$trial" "no session"; return; }
    mkdir -p "$config"
    touch "$config/.a7"
    cp "$here/hosts/ardour-gui-config.xml" "$config/config"
    for manager in $managers; do
        [ "$manager" = bare ] || command -v "$manager" > /dev/null || { skip "$trial" "$manager is not installed"; return; }
        [ "$manager" = bare ] && manager=""
        timeout "$seconds" xvfb-run -a -s "-screen 0 1600x1000x24" python3 "$here/hosts/$script" \
            "$session/tervix-trial.ardour" "$work" ${manager:+--window-manager "$manager"} || ok=0
    done
    if [ "$ok" -eq 1 ]; then
        pass "$trial"
    else
        fail "$trial" "see the checks above (screenshots: run with --keep)"
    fi
}

trial_ardour_gui_keys() {
    command -v ardour > /dev/null || { skip ardour-gui-keys "Ardour 7 is not installed (apt-get install ardour)"; return; }
    for tool in xvfb-run xdotool xwininfo xev import twm; do
        command -v "$tool" > /dev/null || { skip ardour-gui-keys "$tool is not installed"; return; }
    done
    local session="$work/ardour-keys-session" config="$HOME/.config/ardour7" ok=1 manager
    make_session_with_presets "$session" || { fail ardour-gui-keys "no session"; return; }
    mkdir -p "$config"
    touch "$config/.a7"
    cp "$here/hosts/ardour-gui-config.xml" "$config/config"
    for manager in "" twm; do
        timeout 400 xvfb-run -a -s "-screen 0 1600x1000x24" python3 "$here/hosts/ardour_gui_keys_trial.py" \
            "$session/tervix-trial.ardour" "$work" ${manager:+--window-manager "$manager"} || ok=0
    done
    if [ "$ok" -eq 1 ]; then
        pass ardour-gui-keys
    else
        fail ardour-gui-keys "see the checks above (screenshots: run with --keep)"
    fi
}

trial_ardour_gui_levels() {
    ardour_gui_trial_on_own_session ardour-gui-levels ardour_gui_levels_trial.py ardour-levels-session 400
}

trial_ardour_gui_audio() {
    ardour_gui_trial_on_own_session ardour-gui-audio ardour_gui_audio_trial.py ardour-audio-session 300 "bare twm"
}

trial_qtractor() {
    local scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan log="$work/qtractor-scan.log"
    [ -x "$scanner" ] || { skip qtractor "Qtractor is not installed (apt-get install qtractor)"; return; }
    [ -f "$HOME/.clap/Tervix v3.clap" ] || { skip qtractor "the build has no CLAP edition"; return; }
    printf 'CLAP:%s\n' "$HOME/.clap/Tervix v3.clap" | timeout 60 "$scanner" > "$log" 2>&1
    cat "$log"
    grep -qF "CLAP|Tervix v3|2:2|0:0|8:0|GUI,EXT,RT|$HOME/.clap/Tervix v3.clap|0|" "$log" \
        || { fail qtractor "Qtractor's scanner did not report the CLAP edition as expected"; return; }
    if [ ! -e /dev/snd/seq ]; then
        echo "Qtractor's engine needs the ALSA sequencer device /dev/snd/seq, absent here: no session tried."
    fi
    pass qtractor
}

trial_jalv() {
    command -v jalv > /dev/null || { skip jalv "jalv is not installed (apt-get install jalv)"; return; }
    command -v jackd > /dev/null || { skip jalv "jackd is not installed (apt-get install jackd2)"; return; }
    "$here/hosts/jalv-trial.sh" "$uri" "$work" && pass jalv || fail jalv "see above"
}

trial_ardour_presets() {
    command -v ardour7-lua > /dev/null || { skip ardour-presets "Ardour 7 is not installed (apt-get install ardour)"; return; }
    local session="$work/ardour-presets" exports="$work/ardour-presets-exports" ok=1
    local preset_folder="$HOME/.vst3/presets/Korvalith/Tervix v3"
    mkdir -p "$exports"
    scan_vst3_for_ardour || { fail ardour-presets "Ardour's VST3 scanner failed"; return; }
    # A preset file with patterns of its own, where Ardour looks for the user's VST3 presets.
    "${helper[@]}" vst3-preset "$preset_folder/Tervix patterns.vstpreset" ABCDEF019182FAEB4B52564C74767833 \
        --pattern 4:x.xx.x.. --param PatternNumber=4 --param GateTime=50

    echo "--- Ardour: save_preset, then load_preset of the saved preset and of a preset file"
    run_ardour_script "$work/ardour-presets-create.log" "$here/hosts/ardour-vst3-presets.lua" create "$session" "$exports" \
        || { fail ardour-presets "the create phase failed or hung"; return; }
    local log="$work/ardour-presets-create.log" expected
    for expected in "value set Pattern 2.00" "value set Gate Time 25.00" "value changed Pattern 5.00" \
                    "value saved-loaded Pattern 2.00" "value saved-loaded Gate Time 25.00" \
                    "value patterns-loaded Pattern 4.00" "value patterns-loaded Gate Time 50.00" "saved create"; do
        grep -q "^ARDOUR $expected\$" "$log" || { echo "missing: $expected"; ok=0; }
    done
    [ -f "$preset_folder/Tervix saved.vstpreset" ] || { echo "save_preset wrote no preset file"; ok=0; }
    "${helper[@]}" check-gate --tempo 100 "$exports/presets-create.wav" x.xx.x.. --gate-time 50 || ok=0

    echo "--- Ardour: the session reloaded in a fresh process"
    run_ardour_script "$work/ardour-presets-reload.log" "$here/hosts/ardour-vst3-presets.lua" reload "$session" "$exports" \
        || { fail ardour-presets "the reload phase failed or hung"; return; }
    for expected in "value reloaded Pattern 4.00" "value reloaded Gate Time 50.00"; do
        grep -q "^ARDOUR $expected\$" "$work/ardour-presets-reload.log" || { echo "missing: $expected"; ok=0; }
    done
    "${helper[@]}" check-gate --tempo 100 "$exports/presets-reload.wav" x.xx.x.. --gate-time 50 || ok=0
    "${helper[@]}" expect-state "$session/tervix-presets.ardour" "VST3 presets" --pattern 4:x.xx.x.. \
        --param PatternNumber=4 --param GateTime=50 || ok=0
    if [ "$ok" -eq 1 ]; then pass ardour-presets; else fail ardour-presets "see the checks above"; fi
}

trial_ardour_grid() {
    command -v ardour7-lua > /dev/null || { skip ardour-grid "Ardour 7 is not installed (apt-get install ardour)"; return; }
    scan_vst3_for_ardour || { fail ardour-grid "Ardour's VST3 scanner failed"; return; }
    local ok=1 rate metre start exports name first
    for rate in 48000 96000; do
        for metre in 4/4 3/4 6/8 7/8; do
            exports="$work/ardour-grid-$rate-${metre/\//-}"
            echo "--- Ardour at $rate Hz in $metre: VST3 and LV2 editions exported side by side"
            run_ardour_script "$exports.log" "$here/hosts/ardour-grid.lua" "$exports-session" "$exports" "$rate" "$metre" \
                || { ok=0; continue; }
            for start in zero later; do
                first=$(awk -v s="$start" '$1 == "ARDOUR" && $2 == "exported" && $4 == s { print $5; exit }' "$exports.log")
                # Each edition on the step grid (1/16 at 100 BPM: rate * 0.15 samples), within 16
                # samples, from bar 1 and from the later start.
                for name in VST3 LV2; do
                    python3 "$here/hosts/grid_check.py" "$exports/$name-$start.wav" \
                        --step $((rate * 15 / 100)) --start "${first:-0}" --tolerance 16 || ok=0
                done
                # Ardour rounds the position it sends to 1/1920 of a beat: at 100 BPM, rate / 3200 samples.
                python3 "$here/hosts/grid_check.py" "$exports/VST3-$start.wav" "$exports/LV2-$start.wav" \
                    --tolerance $((rate / 3200)) || ok=0
            done
        done
    done
    if [ "$ok" -eq 1 ]; then pass ardour-grid; else fail ardour-grid "see the checks above"; fi
}

trial_ardour_renamed() {
    local launcher program folder="$work/renamed"
    launcher="$(command -v ardour7-lua)" || { skip ardour-renamed "Ardour 7 is not installed (apt-get install ardour)"; return; }
    # Debian's ardour7-lua is a shell script that sets Ardour's paths and starts its program.
    program="$(sed -n 's/^exec \([^ ]*\) "\$@"$/\1/p' "$launcher")"
    [ -x "$program" ] || { skip ardour-renamed "$launcher does not start a program in the way this trial knows"; return; }
    mkdir -p "$folder/bin" "$folder/work"
    cp "$program" "$folder/mixing-desk"
    sed "s|^exec $program |exec $folder/mixing-desk |" "$launcher" > "$folder/bin/ardour7-lua"
    chmod +x "$folder/bin/ardour7-lua"
    make_home "$folder/home"
    echo "--- the ardour-presets and ardour-grid trials through $folder/mixing-desk"
    if (
        export PATH="$folder/bin:$PATH" HOME="$folder/home"
        work="$folder/work" passed=0 failed=0
        [ "$(command -v ardour7-lua)" = "$folder/bin/ardour7-lua" ] || exit 1
        trial_ardour_presets
        trial_ardour_grid
        [ "$passed" -eq 2 ] && [ "$failed" -eq 0 ]
    ); then
        pass ardour-renamed
    else
        fail ardour-renamed "see the trials above, run through a copy of $program"
    fi
}

trial_audacity() {
    command -v audacity > /dev/null || { skip audacity "Audacity is not installed (apt-get install audacity)"; return; }
    [ -f /usr/lib/audacity/modules/mod-script-pipe.so ] || { skip audacity "Audacity has no mod-script-pipe"; return; }
    local generator="$build/tools/presets/tervix-factory-presets" render="$build/tools/render/tervix-render"
    [ -x "$generator" ] && [ -x "$render" ] || { skip audacity "the preset writer and tervix-render are not built"; return; }
    local presets="$work/audacity-presets"
    "$generator" --lv2 "$presets/Tervix v3 Factory.lv2" "$presets/Factory" > /dev/null \
        || { fail audacity "the factory presets were not written"; return; }
    mkdir -p "$work/audacity"
    if timeout 300 python3 "$here/hosts/audacity_trial.py" "$work/audacity" "$lv2_bundle" "$presets/Tervix v3 Factory.lv2" \
        "$render" "$vst3_bundle" "$presets/Factory/Straight 16ths.kv"; then
        pass audacity
    else
        fail audacity "see above (Audacity's output: $work/audacity/audacity.log)"
    fi
}

trial_package() {
    [ "$(id -u)" -eq 0 ] || { skip package "needs root (debootstrap and chroot)"; return; }
    command -v debootstrap > /dev/null || { skip package "debootstrap is not installed (apt-get install debootstrap)"; return; }
    "$here/package/try-package.sh" --build "$build" && pass package || fail package "see above"
}

for trial in "${trials[@]}"; do
    case "$trial" in
        vst3-scanner) trial_vst3_scanner ;;
        ardour) trial_ardour ;;
        jalv) trial_jalv ;;
        ardour-presets) trial_ardour_presets ;;
        ardour-grid) trial_ardour_grid ;;
        ardour-renamed) trial_ardour_renamed ;;
        ardour-gui) trial_ardour_gui ;;
        ardour-gui-levels) trial_ardour_gui_levels ;;
        ardour-gui-keys) trial_ardour_gui_keys ;;
        ardour-gui-audio) trial_ardour_gui_audio ;;
        ardour-factory-presets) trial_ardour_factory_presets ;;
        qtractor) trial_qtractor ;;
        audacity) trial_audacity ;;
        package) trial_package ;;
        *) echo "Unknown trial: $trial" >&2; exit 2 ;;
    esac
done

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
