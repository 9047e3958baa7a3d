#pragma once

// For programs without the framework on the host side: the X display of CTest's display fixture
// (see test-display.sh), which records "display :N" once its server answers.

#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport
{
/** Points DISPLAY at the fixture's server when the record names one; leaves DISPLAY otherwise. */
inline void useDisplayOfTheFixture (const char* recordFile)
{
    std::ifstream record (recordFile);
    std::string line;

    if (std::getline (record, line) && line.rfind ("display ", 0) == 0)
        setenv ("DISPLAY", line.substr (8).c_str(), 1);
}
} // namespace testsupport
