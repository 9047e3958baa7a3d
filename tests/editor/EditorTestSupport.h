#pragma once

#include "WindowPixels.h"
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/MessagePump.h"
#include "support/PlainParameterValue.h"
#include "support/TemporaryHome.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace tervix_test
{
using testsupport::pumpMessages;
using testsupport::pumpUntil;

/** A temporary home folder for as long as it lives, with the plug-in's settings file in it. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (home.path().empty())
            ADD_FAILURE() << "could not create a temporary home folder";
    }

    const juce::File& getFolder() const noexcept { return folder; }

    /** The per-user settings file of the plug-in inside this home. */
    juce::File getSettingsFile() const { return folder.getChildFile ("Korvalith/Tervix v3/Tervix v3.settings"); }

    /** Writes a settings file holding one "EditorScale" text. */
    void storeScaleText (const juce::String& text) const { storeTexts ({ { "EditorScale", text } }); }

    /** Writes a settings file holding these keys with these texts. */
    void storeTexts (std::initializer_list<std::pair<juce::String, juce::String>> values) const
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");

        for (const auto& [name, value] : values)
            text << "  <VALUE name=\"" << name << "\" val=\"" << value << "\"/>\n";

        auto file = getSettingsFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text + "</PROPERTIES>\n");
    }

    /** The "EditorScale" text in the settings file, or an empty string. */
    juce::String readScaleText() const { return readText ("EditorScale"); }

    /** The text of a key in the settings file, or an empty string. */
    juce::String readText (const juce::String& name) const
    {
        if (auto xml = juce::XmlDocument::parse (getSettingsFile()))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == name)
                    return value->getStringAttribute ("val");

        return {};
    }

private:
    testsupport::ScopedTemporaryHome home;
    juce::File folder { juce::String (home.path()) };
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

    void setParameter (const juce::String& id, float plainValue) { testsupport::setPlainValue (processor->parameters, id, plainValue); }

    float parameterValue (const juce::String& id) const
    {
        auto* parameter = processor->parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    /** What the window shows once everything asked for has been painted and blitted, as
        readWindowPixels gives it.
    */
    std::vector<std::uint32_t> settledPixels()
    {
        auto* peer = editor->getPeer();

        for (int i = 0; i < 3; ++i)
        {
            pumpMessages (20);
            peer->performAnyPendingRepaintsNow();
        }

        pumpMessages (20);
        return readWindowPixels (peer->getNativeHandle(), editor->getWidth(), editor->getHeight());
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

/** The editor of a processor made for one plug-in format, open in a window. */
inline std::unique_ptr<WindowedEditor> openEditorAs (juce::AudioProcessor::WrapperType format)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (format);
    auto processor = std::make_unique<KorvalithTemplateAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return std::make_unique<WindowedEditor> (std::move (processor));
}
} // namespace tervix_test
