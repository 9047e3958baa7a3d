#pragma once

#include "Korvalith_BoundWidget.h"
#include "Korvalith_Colours.h"

namespace korvalith
{
class Korvalith_Slider;

/** Told about every handled mouse event of a slider, whether or not the value changed. */
class Korvalith_SliderListener : public Korvalith_WidgetListener
{
public:
    virtual void sliderChanged (Korvalith_Slider* slider) = 0;
};

/** A thin horizontal slider bound to a continuous parameter: a pill-shaped track with a small
    rounded thumb.

    Click or drag to put the thumb under the mouse, Shift-drag for fine adjustment (8000 pixels
    for the whole range), the wheel for steps of a quarter of the range per wheel unit (a tenth
    of that with Shift), double-click or Alt-click to reset to the default. A press is one host
    gesture; each wheel event is a gesture of its own.
*/
class Korvalith_Slider : public Korvalith_BoundWidget<juce::Component, Korvalith_SliderListener>
{
public:
    using Listener = Korvalith_SliderListener;

    enum ColourIds
    {
        trackColourId = ::korvalith::ColourIds::sliderTrack, /**< The track; default Colours::black. */
        thumbColourId = ::korvalith::ColourIds::sliderThumb  /**< The thumb and the centre dot; default Colours::white. */
    };

    /** Binds the slider to the parameter and shows its current value at once. */
    Korvalith_Slider (juce::AudioProcessorValueTreeState& state, juce::String parameterID);
    ~Korvalith_Slider() override;

    /** Draws a small dot at the middle of the track. */
    void setShowCentreDot (bool shouldShow);
    bool getShowCentreDot() const noexcept { return showCentreDot; }

    /** The normalised value that is drawn. */
    float getValue() const noexcept { return value; }

    /** The thumb's width in pixels. */
    float getThumbWidth() const noexcept { return thumbWidth; }

    void parameterChanged (juce::RangedAudioParameter* parameter, float newValue) override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    float valueAtPosition (float x) const;

    Korvalith_ParameterAttachment attachment;
    bool showCentreDot = false;
    float value = 0.0f;
    float lastMouseX = 0.0f;
    float thumbWidth = 11.0f;
    float resetActive = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_Slider)
};
} // namespace korvalith
