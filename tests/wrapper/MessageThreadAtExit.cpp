// A host that ends without unloading the module: it loads the built VST3 module, makes an
// instance, keeps the plug-in's message thread busy with X events, and returns from main with
// the instance and the module still there. The framework's exit handlers then free its
// singletons; the plug-in's message thread must have ended before they run. An exit handler of
// this program, registered before the module was loaded and so run after the module's own,
// checks that the thread is gone.
//
//     tervix_message_thread_at_exit        exit status 0 when the thread had ended

#include "ProcessThreads.h"
#include "Vst3RawHost.h"

#include "support/DisplayRecord.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
// Never released: the host exits without unloading (held here, so the leak checker sees them).
korvalith::test::Vst3Module* module = nullptr;
korvalith::test::Vst3Instance* instance = nullptr;

void checkTheMessageThreadHasEnded()
{
    if (module == nullptr || instance == nullptr)
        return;

    // A thread that has returned from its work may still be listed for a moment while the
    // system ends it; one that keeps running stays listed.
    for (int i = 0; i < 100 && korvalith::test::pluginMessageThreadIsRunning(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    if (korvalith::test::pluginMessageThreadIsRunning())
    {
        std::fprintf (stderr, "the plug-in's message thread still runs while the exit handlers free the framework\n");
        std::fflush (stderr);
        std::_Exit (1);
    }

    std::printf ("the plug-in's message thread had ended before the exit handlers ran\n");
    std::fflush (stdout);
}
} // namespace

int main()
{
    testsupport::useDisplayOfTheFixture (TERVIX_TEST_DISPLAY_FILE);
    std::atexit (checkTheMessageThreadHasEnded);

    module = new korvalith::test::Vst3Module (TERVIX_VST3_BUNDLE);
    instance = new korvalith::test::Vst3Instance (*module);

    if (module->getFactory() == nullptr || ! instance->isValid())
    {
        std::fprintf (stderr, "the module did not load: %s\n", module->getError().c_str());
        return 2;
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    if (! korvalith::test::pluginMessageThreadIsRunning())
    {
        std::fprintf (stderr, "the plug-in has no message thread to check\n");
        return 2;
    }

    // Windows mapped and moved on the same display send the plug-in's connection events (its
    // root window hears them), so the thread is woken while the process exits.
    if (auto* display = XOpenDisplay (nullptr))
    {
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);

        for (int i = 0; i < 50; ++i)
        {
            XMapWindow (display, window);
            XUnmapWindow (display, window);
        }

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    return 0;
}
