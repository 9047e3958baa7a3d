#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport
{
/** Chooses the X display for this program, before the framework connects to one: the private
    Xvfb server that CTest's display fixture started (see test-display.sh), otherwise DISPLAY.
    Once a display answers, it is prepared as a bare server needs (tools/x11).
*/
void useTestDisplay();

/** Why this program has no X display to open windows on; empty when it has one. */
const std::string& whyNoDisplay();

inline bool hasDisplay()
{
    return whyNoDisplay().empty();
}

} // namespace testsupport

/** Skips the current test, saying why, when there is no X display: first thing in a test that
    opens windows, or in its fixture's SetUp.
*/
#define TERVIX_SKIP_WITHOUT_DISPLAY() \
    if (! testsupport::hasDisplay())  \
    GTEST_SKIP() << testsupport::whyNoDisplay()
