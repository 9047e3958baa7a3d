#pragma once

// How long the machine's tasks have waited for memory, for tests that time or count what a
// process does: a machine out of memory stretches their seconds and makes their threads wait.

#include <fstream>
#include <string>

namespace korvalith::test
{
/** The time, in microseconds since boot, during which some task of the machine waited for memory
    (reclaim, pages read back), as the kernel's pressure stall information counts it; -1 where
    the kernel does not count it.
*/
inline long long machineMemoryStallMicroseconds()
{
    std::ifstream pressure ("/proc/pressure/memory");

    for (std::string line; std::getline (pressure, line);)
        if (line.rfind ("some ", 0) == 0)
            if (const auto total = line.find ("total="); total != std::string::npos)
                return std::stoll (line.substr (total + 6));

    return -1;
}

/** How long the machine's tasks waited for memory since `before` (a reading of
    machineMemoryStallMicroseconds()), as text for a test's message.
*/
inline std::string machineMemoryStallSince (long long before)
{
    const auto now = machineMemoryStallMicroseconds();
    return before >= 0 && now >= 0 ? std::to_string ((now - before) / 1000) + " ms" : "not counted by the kernel";
}
} // namespace korvalith::test
