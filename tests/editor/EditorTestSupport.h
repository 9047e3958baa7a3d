#pragma once

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "x11/BareDisplaySupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace juce
{
// The framework's own step of its message loop (the loop that runs inside a host); declared
// here because the modal-loop helpers are compiled out of this plug-in.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tervix_test
{
/** Runs the message loop (timers, asynchronous messages, window events) for a while. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Runs the message loop until a condition holds or the time is up; returns the condition. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMilliseconds = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    return condition();
}

/** Points HOME at a fresh temporary folder for as long as it lives. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const auto* previous = std::getenv ("HOME"))
            previousHome = previous;

        // Made atomically with a unique name: test programs run side by side.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tervix-editor-home-XXXXXX")
                           .getFullPathName()
                           .toStdString();

        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (juce::String (pattern));

        if (! folder.isDirectory())
        {
            // Never fall back to the real home folder.
            ADD_FAILURE() << "could not create a temporary home folder";
            folder = juce::File ("/nonexistent/tervix-editor-home");
        }

        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept { return folder; }

    /** The per-user settings file of the plug-in inside this home. */
    juce::File getSettingsFile() const { return folder.getChildFile ("Korvalith/Tervix v3/Tervix v3.settings"); }

    /** Writes a settings file holding one "EditorScale" text. */
    void storeScaleText (const juce::String& text) const
    {
        auto file = getSettingsFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"EditorScale\" val=\""
                              + text + "\"/>\n</PROPERTIES>\n");
    }

    /** The "EditorScale" text in the settings file, or an empty string. */
    juce::String readScaleText() const
    {
        if (auto xml = juce::XmlDocument::parse (getSettingsFile()))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "EditorScale")
                    return value->getStringAttribute ("val");

        return {};
    }

private:
    juce::String previousHome;
    juce::File folder;
};

/** Delivers mouse events to a window as the windowing system does: through the window's peer,
    in window pixels, so hit testing, the scale transform and drag tracking all take part.
*/
class Mouse
{
public:
    explicit Mouse (juce::Component& windowToUse) :
        window (windowToUse) {}

    void press (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        heldButtons = buttons;
        send (position, {});
        send (position, buttons);
    }

    void drag (juce::Point<float> position) { send (position, heldButtons); }

    void release (juce::Point<float> position)
    {
        send (position, {});
        heldButtons = {};
        time += 1000; // far enough apart that two clicks never make a double click
    }

    void click (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        press (position, buttons);
        release (position);
    }

private:
    void send (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr) << "the window must be on the desktop";
        time += 10;

        // The windowing system keeps the keyboard modifiers up to date before it reports a
        // mouse event; the framework reads them from there.
        juce::ModifierKeys::currentModifiers = modifiers;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers, juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    juce::Component& window;
    juce::ModifierKeys heldButtons;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** A processor with its editor open in a real window on the desktop. */
struct WindowedEditor
{
    WindowedEditor() :
        WindowedEditor (std::make_unique<KorvalithTemplateAudioProcessor>()) {}

    explicit WindowedEditor (std::unique_ptr<KorvalithTemplateAudioProcessor> processorToUse) :
        processor (std::move (processorToUse))
    {
        korvalith::createWindowManagerAtoms();
        open();
    }

    ~WindowedEditor() { close(); }

    void open()
    {
        editor.reset (dynamic_cast<KorvalithTemplateAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        mouse = std::make_unique<Mouse> (*editor);
    }

    void close()
    {
        mouse.reset();
        editor.reset();
    }

    korvalith::Korvalith_Editor& ui() { return editor->getInterface(); }
    float scale() const { return editor->getEditorInfo().scale; }

    /** A point given in the interface's own units, as window pixels at the current scale. */
    juce::Point<float> toWindow (juce::Point<float> unscaled) const { return unscaled * scale(); }

    /** A point given in the canvas's own units, as window pixels. */
    juce::Point<float> canvasPoint (float x, float y) const { return toWindow ({ x, y + 58.0f }); }

    /** Clicks the middle of a child of the interface. */
    void clickCentreOf (juce::Component& child, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        mouse->click (toWindow (child.getBounds().toFloat().getCentre()), buttons);
    }

    float gate (int pattern, int step) const { return processor->patternBank[(size_t) korvalith::gateIndex (pattern, step)].load(); }
    void setGate (int pattern, int step, float value) { processor->patternBank[(size_t) korvalith::gateIndex (pattern, step)] = value; }
    float length (int pattern) const { return processor->patternBank[(size_t) korvalith::lengthIndex (pattern)].load(); }
    void setLength (int pattern, float value) { processor->patternBank[(size_t) korvalith::lengthIndex (pattern)] = value; }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float parameterValue (const juce::String& id) const
    {
        auto* parameter = processor->parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    /** All 264 values of the bank, for comparing before and after. */
    std::vector<float> bankSnapshot() const
    {
        std::vector<float> values;

        for (auto& element : processor->patternBank)
            values.push_back (element.load());

        return values;
    }

    std::unique_ptr<KorvalithTemplateAudioProcessor> processor;
    std::unique_ptr<KorvalithTemplateAudioProcessorEditor> editor;
    std::unique_ptr<Mouse> mouse;
};
} // namespace tervix_test
