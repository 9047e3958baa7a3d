// The editor opened through CLAP's GUI extension, embedded in an X11 window of this host's own,
// and clicked through the X server: a click on a step of the canvas changes the pattern and
// tells the host through the state extension's mark_dirty, once; picks of a pattern made while
// the host automates other parameters all reach the host. Runs on an X display of its
// own (see tests/clap/CMakeLists.txt), so its clicks never reach other windows.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

// After the test framework, whose names the X headers' macros (None, Bool) would replace.
#include "ClapHostWindow.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using namespace korvalith::test;

/** Runs xdotool with the given arguments; true when it succeeded. */
bool xdotool (const std::string& arguments)
{
    return std::system (("xdotool " + arguments).c_str()) == 0;
}

/** The gate of one step of the first pattern in a saved state, as text; empty when not found. */
std::string gateOfFirstPatternStep (const std::vector<std::uint8_t>& state, int step)
{
    const std::string text (state.begin(), state.end());
    const auto pattern = text.find ("<Pattern id=\"0\"");
    const auto key = "<STEP id=\"" + std::to_string (step) + "\" gate=\"";
    const auto at = pattern == std::string::npos ? pattern : text.find (key, pattern);

    if (at == std::string::npos)
        return {};

    const auto start = at + key.size();
    return text.substr (start, text.find ('"', start) - start);
}

int countChildren (Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        XFree (children);

    return (int) count;
}
} // namespace

TEST (ClapGui, OpensInTheHostsWindowAndAnEditMarksTheStateDirty)
{
    HostWindow host;

    if (host.display == nullptr)
        GTEST_SKIP() << "no X display";

    auto* display = host.display;
    const auto parent = host.window;

    {
        ClapModule module (TERVIX_CLAP_MODULE);
        ASSERT_TRUE (module.isValid()) << module.getError();
        ClapInstance plugin (module);
        ASSERT_TRUE (plugin.isValid());
        ASSERT_TRUE (plugin.activate (48000.0, 512));

        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE (plugin.openGui (parent, width, height));
        EXPECT_EQ (width * 426, height * 840) << width << " x " << height << ": the editor's proportions";
        EXPECT_GE (width, 672u);
        XResizeWindow (display, parent, width, height);
        XSync (display, False);
        plugin.runMainThread (1500);
        XSync (display, False);
        EXPECT_GE (countChildren (display, parent), 1) << "the editor's window inside the host's";

        if (const auto* screenshot = std::getenv ("TERVIX_CLAP_SCREENSHOT"))
            std::system (("import -window root -crop " + std::to_string (width) + "x" + std::to_string (height) + "+0+0 '" + screenshot + "'").c_str());

        // Step 3 of the first pattern, where the canvas (58 units down the editor) shows it.
        std::vector<std::uint8_t> state;
        ASSERT_TRUE (plugin.saveState (state));
        ASSERT_EQ (gateOfFirstPatternStep (state, 3), "1.0");
        const auto scale = (double) width / 840.0;
        const auto x = (int) ((80 + 22 * 3 + 5) * scale);
        const auto y = (int) ((58 + 12 + 5) * scale);
        ASSERT_TRUE (xdotool ("mousemove " + std::to_string (x) + " " + std::to_string (y) + " click 1"));
        plugin.runMainThread (1500);

        ASSERT_TRUE (plugin.saveState (state));
        EXPECT_EQ (gateOfFirstPatternStep (state, 3), "0.0") << "the click reached the canvas";
        EXPECT_EQ (plugin.requests.markDirty, 1);

        // The host's own restore of a state, with the editor open: not an edit.
        std::vector<std::uint8_t> fresh;
        {
            ClapInstance other (module);
            ASSERT_TRUE (other.saveState (fresh));
        }
        ASSERT_TRUE (plugin.loadState (fresh));
        plugin.runMainThread (800);
        EXPECT_EQ (plugin.requests.markDirty, 1);

        plugin.closeGui();
        plugin.runMainThread (200);
    }
}

TEST (ClapGui, EveryEditOfTheUsersReachesTheHostWhileTheHostAutomates)
{
    // The wrapper keeps the host's own changes, which it passes on to the plug-in on the audio
    // thread, from being echoed back. Edits the user makes in the editor meanwhile, on the
    // message thread, must all still reach the host: here the audio thread applies host
    // automation of four parameters in every block without a pause while the user picks one
    // pattern after another, and the host must hear of every pick, in order.
    HostWindow host;

    if (host.display == nullptr)
        GTEST_SKIP() << "no X display";

    ClapModule module (TERVIX_CLAP_MODULE);
    ASSERT_TRUE (module.isValid()) << module.getError();
    ClapInstance plugin (module);
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (plugin.activate (48000.0, 64));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (plugin.openGui (host.window, width, height));
    XResizeWindow (host.display, host.window, width, height);
    XSync (host.display, False);
    plugin.runMainThread (1500);

    const auto pattern = plugin.findParameter ("Pattern");
    std::vector<clap_id> automated;
    for (const auto* name : { "Seq Swing", "Gate Time", "Gate Lag", "Gate Intensity" })
        automated.push_back (plugin.findParameter (name));
    ASSERT_NE (pattern, CLAP_INVALID_ID);
    ASSERT_EQ (std::count (automated.begin(), automated.end(), CLAP_INVALID_ID), 0);

    std::atomic<bool> automating { true };
    std::thread audio ([&]
                       {
        std::vector<float> left (1, 0.5f), right (1, 0.5f);
        std::vector<ClapParameterEvent> events;

        for (int block = 0; automating.load(); ++block)
        {
            events.clear();
            for (const auto id : automated)
                events.push_back ({ 0, id, (block % 2) == 0 ? 0.25 : 0.75 });
            plugin.process ({ left.data(), right.data() }, { left.data(), right.data() }, 1, nullptr, events);
        } });

    // The pattern buttons down the editor's left side, 37 units apart.
    const auto scale = (double) width / 840.0;
    std::vector<double> picked;

    for (int round = 0; round < 2; ++round)
        for (const int number : { 2, 3, 4, 5, 6, 7, 8, 1 })
        {
            const auto x = (int) (45 * scale);
            const auto y = (int) ((78 + 37 * (number - 1)) * scale);
            EXPECT_TRUE (xdotool ("mousemove " + std::to_string (x) + " " + std::to_string (y) + " click 1"));
            plugin.runMainThread (250);
            picked.push_back (number);
        }

    // The last pick reaches the editor before the automation stops.
    plugin.runMainThread (500);
    automating = false;
    audio.join();

    // The last block has passed every queued change on; one more sends what came after it.
    std::vector<float> left (1, 0.5f), right (1, 0.5f);
    plugin.process ({ left.data(), right.data() }, { left.data(), right.data() }, 1, nullptr);

    std::vector<double> told;
    for (const auto& event : plugin.outputEvents)
        if (event.type == CLAP_EVENT_PARAM_VALUE && event.id == pattern)
            told.push_back (event.value);

    EXPECT_EQ (told, picked);
    EXPECT_EQ (plugin.countOutputEvents (CLAP_EVENT_PARAM_VALUE) - told.size(), 0u) << "the host's own automation came back";
    plugin.closeGui();
    plugin.runMainThread (200);
}
