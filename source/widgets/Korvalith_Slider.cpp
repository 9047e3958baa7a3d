/*
 * Maps horizontal mouse positions, fine drags and wheel turns to one normalised parameter and
 * draws the thumb from the value that results. A plain press or drag sets only the parameter, and
 * the thumb follows when the change returns through parameterChanged. Fine drags and the wheel
 * move the stored value first, so that steps smaller than a legal one add up. mouseDown opens a
 * gesture that mouseUp ends, with resetActive marking a press that was a reset.
 */
#include "Korvalith_Slider.h"

#include "Korvalith_WidgetConstants.h"
#include "core/ExactlyEqual.h"

namespace korvalith
{
namespace
{
    /** Normalised travel per pixel of a fine (Shift) drag. */
    constexpr float fineDragStep = 0.000125f;
} // namespace

Korvalith_Slider::Korvalith_Slider (juce::AudioProcessorValueTreeState& state, juce::String parameterID) :
    attachment (state, parameterID)
{
    setColour (trackColourId, Colours::black);
    setColour (thumbColourId, Colours::white);

    bindTo ({ &attachment });
}

Korvalith_Slider::~Korvalith_Slider() = default;

void Korvalith_Slider::setShowCentreDot (bool shouldShow)
{
    if (showCentreDot != shouldShow)
    {
        showCentreDot = shouldShow;
        repaint();
    }
}

void Korvalith_Slider::parameterChanged (juce::RangedAudioParameter* parameter, float newValue)
{
    value = std::max (std::min (parameter->convertTo0to1 (newValue), 1.0f), 0.0f);
    repaint();
}

//==============================================================================
void Korvalith_Slider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto travel = std::max (w - thumbWidth, 0.0f);

    g.setColour (findColour (trackColourId));
    // The corner radius is half the track's height, which makes its ends round. The thumb starts 3
    // pixels higher and ends 3 lower than the track.
    g.fillRoundedRectangle (0.0f, 9.0f, w, h - 18.0f, (h - 18.0f) / 2.0f);

    g.setColour (findColour (thumbColourId));
    g.fillRoundedRectangle (travel * value, 6.0f, thumbWidth, h - 12.0f, 4.0f);

    if (showCentreDot)
        g.fillRoundedRectangle (w / 2.0f, h / 2.0f - 1.0f, 2.0f, 2.0f, 1.0f);
}

//==============================================================================
float Korvalith_Slider::valueAtPosition (float x) const
{
    const auto travel = std::max ((float) getWidth() - thumbWidth, 0.0f);

    // A slider no wider than its thumb has no travel: the mouse then leaves the value as it is.
    if (travel <= 0.0f)
        return value;

    // Inverse of the thumb's placement in paint, taken at the thumb's centre: for a thumb 20 wide
    // in a width of 100, x = 50 gives (50 - 10) / 80 = 0.5. Near the edges the result leaves 0..1,
    // and setNormalisedValue clamps it.
    return (x - thumbWidth / 2.0f) / travel;
}

void Korvalith_Slider::mouseDown (const juce::MouseEvent& event)
{
    lastMouseX = event.position.x;
    attachment.sendBeginGesture();

    if (event.getNumberOfClicks() > 1 || event.mods.isAltDown())
    {
        // Keeps the drag events and the release of this press from replacing the default with the
        // value under the mouse.
        resetActive = 1.0f;

        if (auto* parameter = attachment.getParameter())
            attachment.setNormalisedValue (parameter->getDefaultValue());
    }
    else if (! event.mods.isShiftDown())
    {
        // A Shift press skips this jump, so a fine drag starts from the current value.
        attachment.setNormalisedValue (valueAtPosition (event.position.x));
    }

    notifyListeners (&Listener::sliderChanged);
}

void Korvalith_Slider::mouseDrag (const juce::MouseEvent& event)
{
    if (exactlyEqual (resetActive, 0.0f))
    {
        if (event.mods.isShiftDown())
        {
            // 80 pixels change the value by 0.01. lastMouseX moves along after each fine step, or
            // the same distance would be added again.
            value = juce::jlimit (0.0f, 1.0f, value + (event.position.x - lastMouseX) * fineDragStep);
            lastMouseX = event.position.x;
            repaint();
            attachment.setNormalisedValue (value);
        }
        else
        {
            attachment.setNormalisedValue (valueAtPosition (event.position.x));
        }
    }

    notifyListeners (&Listener::sliderChanged);
}

void Korvalith_Slider::mouseUp (const juce::MouseEvent& event)
{
    // With Shift still held the value from the fine drag has to stand, so the release does not
    // jump to the mouse position. The test must come before resetActive is cleared.
    if (exactlyEqual (resetActive, 0.0f) && ! event.mods.isShiftDown())
        attachment.setNormalisedValue (valueAtPosition (event.position.x));

    resetActive = 0.0f;
    attachment.sendEndGesture();
    notifyListeners (&Listener::sliderChanged);
}

void Korvalith_Slider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto delta = wheel.isReversed ? wheel.deltaY : -wheel.deltaY;
    const auto step = event.mods.isShiftDown() ? WidgetConstants::fineWheelStep : WidgetConstants::wheelStep;

    // The two minus signs cancel for a wheel that is not reversed, so a positive deltaY moves the
    // thumb right.
    value = juce::jlimit (0.0f, 1.0f, value - step * delta);
    repaint();

    attachment.sendBeginGesture();
    attachment.setNormalisedValue (value);
    attachment.sendEndGesture();

    notifyListeners (&Listener::sliderChanged);
}
} // namespace korvalith
