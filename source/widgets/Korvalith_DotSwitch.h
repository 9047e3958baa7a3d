#pragma once

#include "Korvalith_BoundWidget.h"
#include "Korvalith_Colours.h"

namespace korvalith
{
class Korvalith_DotSwitch;

/** Told on every press and release of a dot switch. */
class Korvalith_DotSwitchListener : public Korvalith_WidgetListener
{
public:
    virtual void dotSwitchChanged (Korvalith_DotSwitch* dotSwitch) = 0;
};

/** An on/off toggle bound to a two-valued parameter, drawn as a short broken line next to a
    long solid line: off lights the broken line, on the solid one. A press anywhere toggles
    the parameter as one gesture.
*/
class Korvalith_DotSwitch : public Korvalith_BoundWidget<juce::Component, Korvalith_DotSwitchListener>
{
public:
    using Listener = Korvalith_DotSwitchListener;

    enum ColourIds
    {
        unlitColourId = ::korvalith::ColourIds::switchUnlit, /**< Default Colours::grey. */
        litColourId = ::korvalith::ColourIds::switchLit      /**< Default Colours::white. */
    };

    /** Binds the switch to the parameter and shows its current state at once. */
    Korvalith_DotSwitch (juce::AudioProcessorValueTreeState& state, juce::String parameterID);
    ~Korvalith_DotSwitch() override;

    /** The state drawn, as the parameter last reported it. */
    bool getIsOn() const noexcept { return isOn; }

    void parameterChanged (juce::RangedAudioParameter* parameter, float value) override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    Korvalith_ParameterAttachment attachment;
    bool isOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_DotSwitch)
};
} // namespace korvalith
