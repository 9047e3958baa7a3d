/*
 * Toggles a parameter on a press and draws the state that the parameter reports back: the press
 * handler leaves isOn alone, and parameterChanged sets it.
 */
#include "Korvalith_DotSwitch.h"

#include "core/ExactlyEqual.h"

namespace korvalith
{
Korvalith_DotSwitch::Korvalith_DotSwitch (juce::AudioProcessorValueTreeState& state, juce::String parameterID) :
    attachment (state, parameterID)
{
    setColour (unlitColourId, Colours::grey);
    setColour (litColourId, Colours::white);

    bindTo ({ &attachment });
}

Korvalith_DotSwitch::~Korvalith_DotSwitch() = default;

void Korvalith_DotSwitch::parameterChanged (juce::RangedAudioParameter*, float value)
{
    // Any value other than exactly 0 counts as on.
    isOn = ! exactlyEqual (value, 0.0f);
    repaint();
}

void Korvalith_DotSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto y = ((float) getHeight() - 4.0f) / 2.0f;
    const auto lit = findColour (litColourId);
    const auto unlit = findColour (unlitColourId);

    g.setColour (isOn ? unlit : lit);
    g.fillRoundedRectangle (0.0f, y, w / 4.0f - 1.0f, 4.0f, 2.0f);
    g.fillRoundedRectangle (w / 4.0f, y, w / 4.0f - 1.0f, 4.0f, 2.0f);

    g.setColour (isOn ? lit : unlit);
    g.fillRoundedRectangle (w / 2.0f + 3.0f, y, w / 2.0f - 3.0f, 4.0f, 2.0f);
}

void Korvalith_DotSwitch::mouseDown (const juce::MouseEvent&)
{
    attachment.sendBeginGesture();
    // A change made here reaches parameterChanged before the call returns, so the listeners told
    // next already read the new isOn.
    attachment.setNormalisedValue (isOn ? 0.0f : 1.0f);
    notifyListeners (&Listener::dotSwitchChanged);
}

void Korvalith_DotSwitch::mouseUp (const juce::MouseEvent&)
{
    attachment.sendEndGesture();
    notifyListeners (&Listener::dotSwitchChanged);
}
} // namespace korvalith
