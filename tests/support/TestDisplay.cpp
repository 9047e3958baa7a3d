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
#if defined(TERVIX_TEST_DISPLAY_FILE)
        std::ifstream file (TERVIX_TEST_DISPLAY_FILE);
        std::string line;

        if (std::getline (file, line))
            return line;
#endif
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
        ::unsetenv ("DISPLAY"); // the framework then never tries a display that is not there
}

const std::string& whyNoDisplay()
{
    return reason();
}

} // namespace testsupport
