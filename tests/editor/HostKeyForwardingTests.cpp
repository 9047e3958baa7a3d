// Keys the editor does not use go on to the host's window once, also to a host that sends every
// key it does not bind back to the plug-in's window (as a toolkit's embedding widget does), and
// to the host's own window under a window manager that puts a frame around it.

#include "EditorTestSupport.h"

#include "editor/HostKeyForwarding.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace
{
using namespace tervix_test;

// Xlib's KeyPress, which the framework's key class is called too.
constexpr int xKeyPress = KeyPress;
#undef KeyPress

/** A host's window on a connection of its own, as a host process has: a plain top-level window,
    or, as a window manager that puts frames around windows leaves it, a frame holding the host's
    window (which carries WM_STATE). It counts the keys that reach either and sends each back
    to the plug-in's window as it came (same key, state and time), as an embedding widget does
    with a key its host does not bind.
*/
class FakeHost
{
public:
    explicit FakeHost (bool framed)
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        const auto root = DefaultRootWindow (display);
        frame = XCreateSimpleWindow (display, root, 0, 0, 900, 500, 0, 0, 0);
        client = framed ? XCreateSimpleWindow (display, frame, 4, 20, 880, 470, 0, 0, 0) : frame;

        if (framed)
        {
            const auto wmState = XInternAtom (display, "WM_STATE", False);
            const long normalState[] { 1, None };
            XChangeProperty (display, client, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (normalState), 2);
        }

        for (auto window : { frame, client })
        {
            XSelectInput (display, window, KeyPressMask | KeyReleaseMask);
            XMapWindow (display, window);
        }

        XSync (display, False);
    }

    ~FakeHost()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** Reads what reached the host: counts every press of a key, sends every key event back. */
    void answer (Window plugin)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type != xKeyPress && event.type != KeyRelease)
                continue;

            if (event.type == xKeyPress)
                presses.push_back ({ event.xkey.window, event.xkey.keycode, event.xkey.send_event != 0 });

            auto back = event;
            back.xkey.window = plugin;
            back.xkey.send_event = False;
            XSendEvent (display, plugin, False, NoEventMask, &back);
        }

        XFlush (display);
    }

    /** Presses of a key that a client sent to a window: forwards. */
    int pressesOf (KeySym symbol, Window window) const
    {
        const auto code = XKeysymToKeycode (display, symbol);
        int count = 0;

        for (const auto& press : presses)
            count += press.keycode == code && press.window == window && press.sent ? 1 : 0;

        return count;
    }

    /** Presses that came from the keyboard itself: the host had the keyboard focus. */
    int pressesFromTheKeyboard() const
    {
        int count = 0;

        for (const auto& press : presses)
            count += press.sent ? 0 : 1;

        return count;
    }

    Window focus() const
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus (display, &window, &revert);
        return window;
    }

    /** Sends the plug-in's window a message it ignores. The framework reads its connection to
        the server only when data arrives there; events a request of its own read early (one
        waiting for a reply reads everything before it) wait in its queue for the next arrival.
        On a desktop something arrives all the time; on this bare server the host makes it.
    */
    void wake (Window plugin)
    {
        XEvent message {};
        message.xclient.type = ClientMessage;
        message.xclient.window = plugin;
        message.xclient.message_type = XInternAtom (display, "TERVIX_TEST_WAKE", False);
        message.xclient.format = 32;
        XSendEvent (display, plugin, False, NoEventMask, &message);
        XFlush (display);
    }

    /** Moves the pointer to a point of a window and clicks there, through the test extension. */
    void click (Window window, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, 0);
        XTestFakeButtonEvent (display, 1, True, 0);
        XTestFakeButtonEvent (display, 1, False, 0);
        XFlush (display);
    }

    /** Presses and releases keys as the keyboard does, through the X server's test extension. */
    void type (std::initializer_list<KeySym> chord)
    {
        for (auto symbol : chord)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, symbol), True, 0);

        for (auto it = std::rbegin (chord); it != std::rend (chord); ++it)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, *it), False, 0);

        XFlush (display);
    }

    struct Press
    {
        Window window;
        unsigned int keycode;
        bool sent;
    };

    Display* display = nullptr;
    Window frame = 0, client = 0;
    std::vector<Press> presses;
};

class HostKeyForwarding : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        TERVIX_SKIP_WITHOUT_DISPLAY();
        ASSERT_NE (host.display, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE (XTestQueryExtension (host.display, &event, &error, &major, &minor)) << "the X server has no test extension";

        editor.reset (dynamic_cast<KorvalithTemplateAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0, (void*) host.client);
        editor->setVisible (true);
        pluginWindow = (Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
        settle (200);
    }

    void TearDown() override
    {
        editor.reset();
        pumpMessages (20);
    }

    /** Runs the plug-in's message loop and the host's answers for a while. */
    void settle (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            step();
    }

    /** One turn of the plug-in's message loop and the host's answers. */
    void step()
    {
        host.answer (pluginWindow);
        host.wake (pluginWindow);
        testsupport::dispatchPendingMessages();
        juce::Thread::sleep (2);
    }

    template <typename Condition>
    bool settleUntil (Condition condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 3000;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            step();

        return condition();
    }

    /** A click at a point of the editor's window, as the pointer makes it. The events come from
        the X server, so the plug-in handles them as it handles a user's, while it reads them.
    */
    void click (int x, int y)
    {
        host.click (pluginWindow, x, y);
        settle (200);
    }

    /** A click on the editor's title, which gives the editor the keyboard focus. */
    void clickEditor() { click (100, 25); }

    korvalith::Korvalith_Editor& ui() { return editor->getInterface(); }

    TemporaryHome home;
    FakeHost host { GetParam() };
    KorvalithTemplateAudioProcessor processor;
    std::unique_ptr<KorvalithTemplateAudioProcessorEditor> editor;
    Window pluginWindow = 0;
};

TEST_P (HostKeyForwarding, AKeyTheEditorDoesNotUseReachesTheHostsWindowOnceAndDoesNotComeBack)
{
    EXPECT_EQ (korvalith::findHostWindowFor (pluginWindow), host.client) << "the host's window, not a frame around it";

    struct Case
    {
        const char* description;
        std::initializer_list<KeySym> chord;
    };

    const Case cases[] {
        { "F12", { XK_F12 } },
        { "Ctrl+Shift+Y", { XK_Control_L, XK_Shift_L, XK_y } },
        { "a letter", { XK_a } },
        { "Ctrl+Z with nothing to undo", { XK_Control_L, XK_z } },
        { "Ctrl+Y with nothing to redo", { XK_Control_L, XK_y } },
    };

    clickEditor();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &ui());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        host.presses.clear();
        const auto key = *std::prev (c.chord.end());

        host.type (c.chord);
        ASSERT_TRUE (settleUntil ([&]
                                  { return host.pressesOf (key, host.client) > 0; }))
            << "the key reached the host; " << host.presses.size() << " presses reached it, " << host.pressesFromTheKeyboard() << " from the keyboard; the X focus is on " << host.focus() << ", the plug-in's window is " << pluginWindow << "; the editor has the focus: " << (juce::Component::getCurrentlyFocusedComponent() == &ui()) << ", its window: " << editor->getPeer()->isFocused();

        // Long enough for thousands of round trips where keys bounce.
        settle (500);
        EXPECT_EQ (host.pressesOf (key, host.client), 1) << "one forward for one press";
        EXPECT_EQ (host.pressesOf (key, host.frame), host.frame == host.client ? 1 : 0) << "nothing to the frame";
        EXPECT_EQ (host.pressesFromTheKeyboard(), 0) << "the editor had the keyboard focus";
    }

    // A key the editor uses stays in the editor: Ctrl+Z with a step to undo.
    click (80 + 10, 58 + 12 + 9);
    ASSERT_EQ (processor.patternBank[(size_t) korvalith::gateIndex (0, 0)].load(), 0.0f);
    settle (100);
    host.presses.clear();
    host.type ({ XK_Control_L, XK_z });
    ASSERT_TRUE (settleUntil ([&]
                              { return processor.patternBank[(size_t) korvalith::gateIndex (0, 0)].load() > 0.5f; }))
        << "the step came back";
    settle (300);
    EXPECT_EQ (host.pressesOf (XK_z, host.client), 0);
}

INSTANTIATE_TEST_SUITE_P (Hosts, HostKeyForwarding, ::testing::Values (false, true), [] (const ::testing::TestParamInfo<bool>& param)
                          { return std::string (param.param ? "InAFrame" : "WithoutWindowManager"); });
} // namespace

namespace
{
// Run without a display: a copy of this program is started with none, running this test alone.
TEST (HostKeyForwardingWithoutADisplay, NothingIsSentAndNothingFails)
{
    // A display no server answers. Named here as well as in the copy's environment: without a
    // display name the framework tries ":0", which may be another server of this machine.
    constexpr auto noDisplay = ":9999";

    if (testsupport::hasDisplay())
    {
        const auto record = juce::File::createTempFile (".record");
        ASSERT_TRUE (record.replaceWithText ("no display: this run is meant to have none\n"));
        const auto* display = std::getenv ("DISPLAY");
        const std::string previousDisplay = display != nullptr ? display : "";
        const auto* fixture = std::getenv ("TERVIX_TEST_DISPLAY_RECORD");
        const std::string previousRecord = fixture != nullptr ? fixture : "";

        ::setenv ("DISPLAY", noDisplay, 1);
        ::setenv ("TERVIX_TEST_DISPLAY_RECORD", record.getFullPathName().toRawUTF8(), 1);
        juce::ChildProcess child;
        const auto started = child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                              "--gtest_filter=HostKeyForwardingWithoutADisplay.*" });
        ::setenv ("DISPLAY", previousDisplay.c_str(), 1);

        if (previousRecord.empty())
            ::unsetenv ("TERVIX_TEST_DISPLAY_RECORD");
        else
            ::setenv ("TERVIX_TEST_DISPLAY_RECORD", previousRecord.c_str(), 1);

        ASSERT_TRUE (started);
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        record.deleteFile();
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        EXPECT_FALSE (output.contains ("SKIPPED")) << output;
        return;
    }

    ::setenv ("DISPLAY", noDisplay, 1);
    TemporaryHome home;
    KorvalithTemplateAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& ui = dynamic_cast<KorvalithTemplateAudioProcessorEditor&> (*editor).getInterface();

    EXPECT_EQ (korvalith::findHostWindowFor (1), 0u);

    for (const auto& key : { juce::KeyPress (juce::KeyPress::F12Key), juce::KeyPress ('a'), juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0), juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0) })
        EXPECT_FALSE (ui.keyPressed (key)) << key.getTextDescription() << ": not used, and sent nowhere";
}
} // namespace
