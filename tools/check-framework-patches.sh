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
for patch in "$set_folder"/*.patch; do
    name="$(basename "$patch")"
    number="${name%%-*}"
    pattern="${tests_of[$number]:-}"
    if [ -z "$pattern" ]; then
        echo "FAIL: $name has no tests named in $0"; failures=$((failures + 1)); continue
    fi
    if ! configure "$name" || ! bring_up_to_date; then
        echo "FAIL: the build without $name does not configure or build (see $build/check-patches-*.log)"
        failures=$((failures + 1)); continue
    fi
    if run_tests "$pattern"; then
        echo "FAIL: without $name its tests ($pattern) still pass"; failures=$((failures + 1))
    else
        echo "without $name: $(grep -E 'tests passed' "$build/check-patches-ctest.log")"
    fi
done

if [ -d "$clap_set_folder" ]; then
    for patch in "$clap_set_folder"/*.patch; do
        name="$(basename "$patch")"
        number="${name%%-*}"
        pattern="${clap_tests_of[$number]:-}"
        if [ -z "$pattern" ]; then
            echo "FAIL: CLAP wrapper patch $name has no tests named in $0"; failures=$((failures + 1)); continue
        fi
        if ! configure "" "$name" || ! bring_up_to_date; then
            echo "FAIL: the build without CLAP wrapper patch $name does not configure or build (see $build/check-patches-*.log)"
            failures=$((failures + 1)); continue
        fi
        if run_tests "$pattern"; then
            echo "FAIL: without CLAP wrapper patch $name its tests ($pattern) still pass"; failures=$((failures + 1))
        else
            echo "without CLAP wrapper patch $name: $(grep -E 'tests passed' "$build/check-patches-ctest.log")"
        fi
    done
    if configure "" "01-no-such-patch.patch"; then
        echo "FAIL: a CLAP wrapper skip name that matches no patch did not stop the configure step"; failures=$((failures + 1))
    fi
fi

if configure "01-no-such-patch.patch"; then
    echo "FAIL: a skip name that matches no patch did not stop the configure step"; failures=$((failures + 1))
else
    echo "a mistyped skip name stops the configure step: $(grep -m1 -o 'TERVIX_SKIP_FRAMEWORK_PATCHES names [^,]*' "$build/check-patches-configure.log")"
fi

all="$(IFS='|'; echo "${tests_of[*]}")"
[ -d "$clap_set_folder" ] && all="$all|$(IFS='|'; echo "${clap_tests_of[*]}")"
if configure "" && bring_up_to_date && run_tests "$all"; then
    echo "with every patch: $(grep -E 'tests passed' "$build/check-patches-ctest.log")"
else
    echo "FAIL: with every patch again, the build or the patches' tests fail (see $build/check-patches-*.log)"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
