// A host that marks its session dirty when the plug-in says its state changed: the editor
// opened through the framework's VST3 hosting, real clicks on the plug-in's own window (through
// the X server), and a component handler that records every setDirty. Runs on an X display of
// its own (see tests/host/CMakeLists.txt), so its clicks never reach other windows.

#include "HostTestSupport.h"
#include "support/MessagePump.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

namespace
{
using namespace korvalith;

/** The framework's VST3 hosting hands the plug-in's setDirty on as a non-parameter state
    change; this records them.
*/
struct DirtyRecorder : private juce::AudioProcessorListener
{
    explicit DirtyRecorder (juce::AudioProcessor& p) :
        processor (p) { processor.addListener (this); }
    ~DirtyRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { setDirtyCalls += details.nonParameterStateChanged ? 1 : 0; }

    juce::AudioProcessor& processor;
    int setDirtyCalls = 0;
};

using testsupport::pumpMessages;

/** The keys that reach the host's own window. */
struct HostKeys : public juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        heard.add (key.getTextDescription());
        return true;
    }

    juce::StringArray heard;
};

/** Waits (delivering messages) until the host has heard `count` setDirty calls, then a little more,
    so that a call too many would be heard too.
*/
bool heardSetDirty (const int& calls, int count)
{
    const auto reached = testsupport::pumpUntil ([&]
                                                 { return calls >= count; },
                                                 5000);
    pumpMessages (300);
    return reached && calls == count;
}

/** Runs xdotool with the given arguments, then lets the windows handle what it did. */
void xdotool (juce::StringArray arguments)
{
    arguments.insert (0, "xdotool");
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (arguments, 0)) << "xdotool";
    process.waitForProcessToFinish (10000);
    ASSERT_EQ (process.getExitCode(), 0u) << arguments.joinIntoString (" ");
    pumpMessages (150);
}

/** The gate of one step in the plug-in's state, as the host would save it. */
double gateOf (host::HostedPlugin& plugin, int pattern, int step)
{
    const auto document = host::readStateDocument (plugin.getComponentState());

    if (document == nullptr)
        return -1.0;

    const auto* sequencer = document->getChildByName ("Sequencer");
    const auto* patternElement = sequencer != nullptr ? sequencer->getChildElement (pattern) : nullptr;
    const auto* stepElement = patternElement != nullptr ? patternElement->getChildByAttribute ("id", juce::String (step)) : nullptr;
    return stepElement != nullptr ? stepElement->getDoubleAttribute ("gate", -1.0) : -1.0;
}
} // namespace

TEST (SessionDirtyThroughVst3, EachCanvasPressUndoAndRedoSetsDirtyOnceAndAStateRestoreNever)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    auto plugin = test::loadBuiltPlugin (host::ChannelLayout::stereo);
    ASSERT_NE (plugin, nullptr);
    DirtyRecorder host (plugin->getInstance());

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->getInstance().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (1000); // the plug-in's own window is mapped inside the host's
    ASSERT_EQ (editor->getWidth(), 840) << "the editor opens at scale 1 in a fresh home";

    // A step of the canvas (which starts 58 pixels down the editor), in screen pixels.
    const auto stepOnScreen = [&] (int row, int step)
    {
        const auto local = juce::Point<int> (80 + 22 * step + 5, 58 + 12 + 37 * row + 5);
        return editor->getScreenPosition() + local;
    };

    // Moves the mouse over a step, then does what the rest of the arguments say.
    const auto atStep = [&] (int row, int step, juce::StringArray then)
    {
        const auto point = stepOnScreen (row, step);
        then.insert (0, "mousemove");
        then.insert (1, juce::String (point.x));
        then.insert (2, juce::String (point.y));
        return then;
    };

    // A click toggles one step: one setDirty.
    ASSERT_EQ (gateOf (*plugin, 0, 3), 1.0);
    xdotool (atStep (0, 3, { "click", "1" }));
    EXPECT_TRUE (heardSetDirty (host.setDirtyCalls, 1)) << host.setDirtyCalls;
    EXPECT_EQ (gateOf (*plugin, 0, 3), 0.0) << "the click reached the canvas";

    // A press dragged over five steps, each move handled apart: still one.
    xdotool (atStep (1, 0, { "mousedown", "1" }));

    for (int s = 1; s < 5; ++s)
        xdotool (atStep (1, s, {}));

    pumpMessages (300);
    EXPECT_EQ (host.setDirtyCalls, 1) << "nothing before the press ends";
    xdotool ({ "mouseup", "1" });
    EXPECT_TRUE (heardSetDirty (host.setDirtyCalls, 2)) << host.setDirtyCalls;
    EXPECT_EQ (gateOf (*plugin, 1, 4), 0.0);

    // The host's own restore of a saved state, with the editor open: nothing.
    const auto saved = plugin->getComponentState();
    xdotool (atStep (2, 0, { "click", "1" }));
    ASSERT_TRUE (heardSetDirty (host.setDirtyCalls, 3)) << host.setDirtyCalls;
    plugin->setComponentState (saved);
    pumpMessages (500);
    EXPECT_EQ (gateOf (*plugin, 2, 0), 1.0) << "the restore took the saved patterns";
    EXPECT_EQ (host.setDirtyCalls, 3);

    // The editor's undo and redo, by its buttons and by its keys: each tells the host once.
    const auto click = [&] (juce::Point<int> local)
    {
        const auto point = editor->getScreenPosition() + local;
        return juce::StringArray { "mousemove", juce::String (point.x), juce::String (point.y), "click", "1" };
    };
    const juce::Point<int> undoButton (672, 26), redoButton (697, 26);

    xdotool (atStep (2, 0, { "click", "1" }));
    ASSERT_TRUE (heardSetDirty (host.setDirtyCalls, 4)) << host.setDirtyCalls;
    ASSERT_EQ (gateOf (*plugin, 2, 0), 0.0);
    xdotool (click (undoButton));
    EXPECT_TRUE (heardSetDirty (host.setDirtyCalls, 5)) << host.setDirtyCalls;
    EXPECT_EQ (gateOf (*plugin, 2, 0), 1.0) << "undone";
    xdotool (click (redoButton));
    EXPECT_TRUE (heardSetDirty (host.setDirtyCalls, 6)) << host.setDirtyCalls;
    EXPECT_EQ (gateOf (*plugin, 2, 0), 0.0) << "redone";
    xdotool ({ "key", "ctrl+z" });
    EXPECT_TRUE (heardSetDirty (host.setDirtyCalls, 7)) << host.setDirtyCalls;
    EXPECT_EQ (gateOf (*plugin, 2, 0), 1.0) << "undone by Ctrl+Z";
    xdotool ({ "key", "ctrl+shift+z" });
    EXPECT_TRUE (heardSetDirty (host.setDirtyCalls, 8)) << host.setDirtyCalls;
    EXPECT_EQ (gateOf (*plugin, 2, 0), 0.0) << "redone by Ctrl+Shift+Z";

    // Nothing left to redo: the button is disabled and the host hears nothing.
    xdotool (click (redoButton));
    EXPECT_TRUE (heardSetDirty (host.setDirtyCalls, 8)) << host.setDirtyCalls;

    // Keys the editor does not use, while it has the keyboard focus, reach the host's window.
    HostKeys hostKeys;
    editor->addKeyListener (&hostKeys);
    const auto savedBefore = plugin->getComponentState();
    xdotool ({ "key", "space" });
    xdotool ({ "key", "ctrl+s" });
    xdotool ({ "key", "shift+Left" });
    xdotool ({ "key", "F5" });
    ASSERT_TRUE (testsupport::pumpUntil ([&]
                                         { return hostKeys.heard.size() >= 4; },
                                         5000))
        << hostKeys.heard.joinIntoString (", ");
    pumpMessages (200);
    EXPECT_EQ (hostKeys.heard.joinIntoString (", "), "spacebar, ctrl + S, shift + cursor left, F5");
    EXPECT_EQ (plugin->getComponentState(), savedBefore) << "the keys changed nothing in the plug-in";
    EXPECT_EQ (host.setDirtyCalls, 8);
    editor->removeKeyListener (&hostKeys);

    editor.reset();
    pumpMessages (100);
}
