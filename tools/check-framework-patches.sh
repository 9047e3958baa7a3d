#!/usr/bin/env bash
# Shows that every framework patch is needed and that the build really leaves one out when told:
# in an existing, configured build folder, each patch in turn is left out by re-configuring it
# (TERVIX_SKIP_FRAMEWORK_PATCHES), the build is brought up to date and that patch's tests must
# now fail; a mistyped patch name must stop the configure step. The build is left configured
# with every patch again, and their tests must pass.
#
#     tools/check-framework-patches.sh [BUILD_DIR]        (default build/)
#
# The CLAP wrapper's patches are checked the same way (TERVIX_SKIP_CLAP_WRAPPER_PATCHES). A new
# patch gets a line in the table below for its kind (its number and the CTest names of its
# tests); a patch without one stops the check.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
jobs="${TERVIX_JOBS:-6}"

declare -A tests_of=(
    [01]='PrivateData|ATrailerOfAWrongSize|tervix_fuzz_private_data_corpus_replay'
    [02]='HostIsToldOfTheNewValues'
    [03]='Lv2Position|OpensEveryGateWhereTheVst3BundleDoes'
    [04]='MessageThread'
    [05]='BlockLengthOptions'
    [06]='AutomationWithEditor'
    [07]='WindowRefresh.AWindowWithNothingToPaint'
)
# The same for the patches of the CLAP wrapper (framework-patches/clap-juce-extensions-*/), when
# the build has the CLAP edition.
declare -A clap_tests_of=(
    [01]='ClapGui.EveryEditOfTheUsersReachesTheHostWhileTheHostAutomates'
    [02]='RestoringAStateSendsNoValueEvents|DamagedStateNeverCrashes'
    [03]='DescribesItselfAsACLAPHostExpects|ClapInfo'
    [04]='ClapMatchesVst3|RandomSessionsWithChangingBlockSizes|ACallOfNoSamples'
)

[ -f "$build/CMakeCache.txt" ] || { echo "$build is not a configured build folder" >&2; exit 2; }
set_folder="$(cat "$build/patched-framework/patch-set.txt" 2>/dev/null)"
[ -d "$set_folder" ] || { echo "$build has no patched framework (configure it first)" >&2; exit 2; }

clap_set_folder="$(cat "$build/patched-clap-wrapper/patch-set.txt" 2>/dev/null)"

configure() { cmake -S "$root" -B "$build" -DTERVIX_SKIP_FRAMEWORK_PATCHES="$1" -DTERVIX_SKIP_CLAP_WRAPPER_PATCHES="${2:-}" > "$build/check-patches-configure.log" 2>&1; }
bring_up_to_date() { cmake --build "$build" --parallel "$jobs" > "$build/check-patches-build.log" 2>&1; }
run_tests() { HOME="$(mktemp -d)" ctest --test-dir "$build" --parallel "$jobs" --output-on-failure -R "$1" > "$build/check-patches-ctest.log" 2>&1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Configures the build leaving out one patch (a file name) of a kind: framework or clap.
configure_without() { if [ "$1" = framework ]; then configure "$2"; else configure "" "$2"; fi; }

# Checks the patches of one kind: each left out in turn makes its tests fail, and a skip name
# that matches no patch stops the configure step.
#     check_patches KIND LABEL SET_FOLDER TABLE SKIP_VARIABLE
# LABEL names the kind in the messages ("CLAP wrapper"; none for the framework's); TABLE names
# the array of the patches' tests.
check_patches() {
    local kind="$1" label="$2" folder="$3" skip_variable="$5" patch name pattern
    local -n table="$4"
    local patch_label="${label:+$label patch }"
    for patch in "$folder"/*.patch; do
        name="$(basename "$patch")"
        pattern="${table[${name%%-*}]:-}"
        if [ -z "$pattern" ]; then
            fail "$patch_label$name has no tests named in $0"; continue
        fi
        if ! configure_without "$kind" "$name" || ! bring_up_to_date; then
            fail "the build without $patch_label$name does not configure or build (see $build/check-patches-*.log)"; continue
        fi
        if run_tests "$pattern"; then
            fail "without $patch_label$name its tests ($pattern) still pass"
        else
            echo "without $patch_label$name: $(grep -E 'tests passed' "$build/check-patches-ctest.log")"
        fi
    done
    if configure_without "$kind" "01-no-such-patch.patch"; then
        fail "a ${label:+$label }skip name that matches no patch did not stop the configure step"
    else
        echo "a mistyped ${label:+$label }skip name stops the configure step: $(grep -m1 -o "$skip_variable names [^,]*" "$build/check-patches-configure.log")"
    fi
}

check_patches framework "" "$set_folder" tests_of TERVIX_SKIP_FRAMEWORK_PATCHES
[ -d "$clap_set_folder" ] && check_patches clap "CLAP wrapper" "$clap_set_folder" clap_tests_of TERVIX_SKIP_CLAP_WRAPPER_PATCHES

all="$(IFS='|'; echo "${tests_of[*]}")"
[ -d "$clap_set_folder" ] && all="$all|$(IFS='|'; echo "${clap_tests_of[*]}")"
if configure "" && bring_up_to_date && run_tests "$all"; then
    echo "with every patch: $(grep -E 'tests passed' "$build/check-patches-ctest.log")"
else
    fail "with every patch again, the build or the patches' tests fail (see $build/check-patches-*.log)"
fi

[ "$failures" -eq 0 ]
