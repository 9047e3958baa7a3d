/*
 * Lets a test work a control without a window or a host and then see what happened. Events built
 * with mouseAt and wheel go straight to the control's handlers; the control changes a parameter of
 * ParameterProcessor, which notifies HostRecorder, and script turns the recorded events into short
 * strings to compare. Declare the processor before the recorder and the control, since both are
 * built on it. For painting, render draws a component onto a clear image that isColour, isClear
 * and alphaIn then sample.
 */
#pragma once

#include "core/ParameterSet.h"
#include "core/ProductConstants.h"
#include "support/PlainParameterValue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "support/MessagePump.h"

#include <mutex>
#include <vector>

namespace widgettest
{
using testsupport::pumpMessages;

/** A bare processor that owns the plug-in's real parameter set. */
class ParameterProcessor : public juce::AudioProcessor
{
public:
    // state is handed *this, whose AudioProcessor base is complete by then. The null argument
    // means there is no undo manager.
    ParameterProcessor() :
        state (*this, nullptr)
    {
        korvalith::addPluginParameters (state);
    }

    // id must be one that addPluginParameters registers, as a reference cannot stand for "none".
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = state.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    /** Sets a parameter the way a host's automation does, in its own range. */
    void setFromHost (const juce::String& id, float value) { testsupport::setPlainValue (parameter (id), value); }

    // getValue is normalised to 0..1, so it is converted back: in a linear range of 1 to 32, 15/31
    // becomes 16.
    float valueOf (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    // The overrides from here on only make the class concrete. They process no audio, save no
    // state and offer no editor.
    const juce::String getName() const override { return "ParameterProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // The using declaration keeps the double-precision overload visible, which this override would
    // otherwise hide.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Public because the controls under test are built directly on it.
    juce::AudioProcessorValueTreeState state;
};

/** What the host hears: value changes (normalised) and gesture begins and ends, per parameter. */
class HostRecorder : private juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        begin,
        value,
        end
    };

    struct Event
    {
        Kind kind;
        juce::String parameterID;
        // Normalised for a value change. Gesture events store 0 here, which script ignores.
        float value;
    };

    // Listening starts here, so only later changes are recorded. The mutex member rules out
    // copies, which would not be registered as listeners.
    explicit HostRecorder (ParameterProcessor& p) :
        processor (p)
    {
        processor.addListener (this);
    }

    ~HostRecorder() override { processor.removeListener (this); }

    // Returns a copy made under the lock, so a caller can walk it while callbacks go on recording.
    std::vector<Event> events() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return recorded;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.clear();
    }

    /** The events of one parameter, written compactly: "B" begin, "E" end, a number for a
        value change in the parameter's own range.
    */
    std::vector<std::string> script (const juce::String& id) const
    {
        std::vector<std::string> result;

        for (const auto& e : events())
        {
            if (e.parameterID != id)
                continue;

            // Events keep their order of arrival, so a whole gesture compares as one sequence. A
            // value of 17/31 in a linear range of 1 to 32 is written as 18.000.
            if (e.kind == Kind::begin)
                result.push_back ("B");
            else if (e.kind == Kind::end)
                result.push_back ("E");
            else
                result.push_back (juce::String (processor.parameter (id).convertFrom0to1 (e.value), 3).toStdString());
        }

        return result;
    }

    size_t count (Kind kind) const
    {
        size_t n = 0;

        for (const auto& e : events())
            n += e.kind == kind ? 1u : 0u;

        return n;
    }

private:
    // The callbacks carry only an index. If it is out of range, or the parameter is not a
    // RangedAudioParameter, the id is empty: the event is still kept, but under no real
    // parameter's name.
    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            return p->getParameterID();

        return {};
    }

    // Parameter callbacks can arrive on any thread, hence the lock. The id is looked up first, so
    // the lock covers only the append.
    void record (Kind kind, int index, float value)
    {
        const auto id = idOf (index);
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.push_back ({ kind, id, value });
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { record (Kind::value, index, value); }
    // The listener interface requires this one; changes other than parameter values and gestures
    // are not recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { record (Kind::begin, index, 0.0f); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { record (Kind::end, index, 0.0f); }

    ParameterProcessor& processor;
    mutable std::mutex mutex;
    std::vector<Event> recorded;
};

using Script = std::vector<std::string>;

// The default matches script's three decimals, so number (16.0f) gives 16.000 and can stand in an
// expected Script.
inline std::string number (float value, int decimals = 3)
{
    return juce::String (value, decimals).toStdString();
}

//==============================================================================
/** Mouse events from the desktop's real main mouse source, in the component's own coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& component,
                                 float x,
                                 float y,
                                 juce::ModifierKeys modifiers = {},
                                 int clicks = 1,
                                 juce::Point<float> downPosition = { -1.0f, -1.0f })
{
    // Used as both event time and press time, so the event reports no time held down.
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position { x, y };

    // The left button is added to the given modifiers, so shift arrives as shift with the left
    // button down. A negative x in downPosition means the event's own position: a drag built that
    // way reports no distance from its start, and the final false says the mouse has not been
    // dragged since the press.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             modifiers.withFlags (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             downPosition.x < 0.0f ? position : downPosition,
                             now,
                             clicks,
                             false);
}

inline juce::MouseWheelDetails wheel (float deltaY, bool reversed = false, float deltaX = 0.0f)
{
    // A plain struct without default values, so each field is set here.
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = reversed;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

inline const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys alt { juce::ModifierKeys::altModifier };

//==============================================================================
/** Renders a component alone onto a transparent image of its size. */
inline juce::Image render (juce::Component& component)
{
    // The final true clears the image, so alpha 0 afterwards means nothing was painted there. The
    // component must have its size by now.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    // Passing false keeps the component's own alpha level in effect.
    component.paintEntireComponent (g, false);
    return image;
}

/** The summed alpha of a rectangle of pixels, 0..255 per pixel. */
inline int alphaIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int sum = 0;

    // getBottom and getRight lie just outside the area, so a 2 x 3 area adds up 6 pixels, at most
    // 1530.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getAlpha();

    return sum;
}

/** Distinct opaque colours for telling painted parts apart. */
inline const juce::Colour testRed { 0xFFFF0000 };
// Shares no channel with testRed, so in a red and blue test a blue reading points to this colour.
inline const juce::Colour testBlue { 0xFF0000FF };

/** True when the pixel is opaque and of the given colour (within rounding). */
inline bool isColour (const juce::Image& image, int x, int y, juce::Colour expected)
{
    const auto c = image.getPixelAt (x, y);
    // Full opacity is required, so an edge pixel that is only partly covered fails even in the
    // right colour.
    return c.getAlpha() == 255
        && std::abs ((int) c.getRed() - (int) expected.getRed()) <= 2
        && std::abs ((int) c.getGreen() - (int) expected.getGreen()) <= 2
        && std::abs ((int) c.getBlue() - (int) expected.getBlue()) <= 2;
}

inline bool isClear (const juce::Image& image, int x, int y)
{
    // getPixelAt gives transparent black outside the image, so a point beyond the edge passes too.
    return image.getPixelAt (x, y).getAlpha() == 0;
}
} // namespace widgettest
