#include "support/TestDisplay.h"

#include "x11/BareDisplaySupport.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

namespace testsupport
{
namespace
{
    std::string& reason()
    {
        static std::string text = "no display chosen yet";
        return text;
    }

    /** Why the named display cannot be opened, or empty when it can. */
    std::string whyDisplayCannotBeOpened (const std::string& name)
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return "libX11 cannot be loaded";

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        auto openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
        auto closeDisplay = (CloseDisplay) dlsym (x11, "XCloseDisplay");

        if (openDisplay == nullptr || closeDisplay == nullptr)
            return "libX11 has no XOpenDisplay";

        auto* display = openDisplay (name.c_str());

        if (display == nullptr)
            return "X display " + name + " does not answer";

        closeDisplay (display);
        return {};
    }

    /** The fixture's record: "display :N" when its server runs, otherwise the reason it has none. */
    std::string readFixtureRecord()
    {
        // A test that measures what reaches the plug-in from the display names the record of a
        // quiet display of its own (see tests/CMakeLists.txt).
        std::string path;

        if (const auto* record = std::getenv ("TERVIX_TEST_DISPLAY_RECORD"); record != nullptr && *record != 0)
            path = record;
#if defined(TERVIX_TEST_DISPLAY_FILE)
        else
            path = TERVIX_TEST_DISPLAY_FILE;
#endif

        std::ifstream file (path);
        std::string line;

        if (! path.empty() && std::getline (file, line))
            return line;

        return {};
    }
} // namespace

void useTestDisplay()
{
    const auto record = readFixtureRecord();
    const std::string displayPrefix = "display ";
    std::string fixtureReason;

    if (record.rfind (displayPrefix, 0) == 0)
        ::setenv ("DISPLAY", record.substr (displayPrefix.size()).c_str(), 1);
    else if (! record.empty())
        fixtureReason = record + "; ";

    const auto* display = std::getenv ("DISPLAY");

    if (display == nullptr || *display == 0)
        reason() = fixtureReason + "DISPLAY is not set (CTest starts a private Xvfb server for the tests when Xvfb is installed)";
    else if (const auto problem = whyDisplayCannotBeOpened (display); ! problem.empty())
        reason() = fixtureReason + problem;
    else
        reason().clear();

    if (hasDisplay())
        korvalith::createWindowManagerAtoms();
    else
        ::unsetenv ("DISPLAY"); // the display tests skip; the framework itself falls back to ":0",
                                // which the tests' own servers never take
}

const std::string& whyNoDisplay()
{
    return reason();
}

} // namespace testsupport
