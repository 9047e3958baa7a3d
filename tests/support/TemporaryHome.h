#pragma once

#include <string>

namespace testsupport
{
/** A fresh folder made atomically under the temporary folder, with a unique name from `prefix`
    (test programs run side by side); empty when it could not be made.
*/
std::string makeTemporaryFolder (const std::string& prefix);

/** The temporary folder HOME points at for the whole program. Every test program and benchmark
    that links tests/support gets one before main runs, so nothing ever reads or writes the real
    home folder; it is removed when the program ends.
*/
const std::string& programHome();

/** Empties the program's temporary home folder. */
void clearProgramHome();

/** Points HOME at a fresh temporary folder of its own for as long as it lives, then back. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome();
    ~ScopedTemporaryHome();

    ScopedTemporaryHome (const ScopedTemporaryHome&) = delete;
    ScopedTemporaryHome& operator= (const ScopedTemporaryHome&) = delete;

    /** The folder; never the real home folder, empty if it could not be made. */
    const std::string& path() const noexcept { return folder; }

private:
    std::string previousHome, folder;
};
} // namespace testsupport
