#pragma once

#include "Korvalith_BoundWidget.h"
#include "Korvalith_Colours.h"

namespace korvalith
{
class Korvalith_RatioSelector;

/** Told about every handled mouse event of a ratio selector, whether or not a value changed. */
class Korvalith_RatioSelectorListener : public Korvalith_WidgetListener
{
public:
    virtual void ratioSelectorChanged (Korvalith_RatioSelector* selector) = 0;
};

/** Shows and edits a ratio held as two integer parameters: the numerator on the left half,
    the denominator on the right half, with a ratio colon between them.

    Drag a half up or down (500 pixels for the whole range) or turn the wheel over it;
    double-click or Alt-click resets both parameters to their defaults. A press on a half is
    one gesture on its parameter; each wheel event is a gesture of its own; a reset opens none.
*/
class Korvalith_RatioSelector : public Korvalith_BoundWidget<juce::Component, Korvalith_RatioSelectorListener>
{
public:
    using Listener = Korvalith_RatioSelectorListener;

    enum ColourIds
    {
        backgroundColourId = ::korvalith::ColourIds::sliderTrack, /**< Not drawn; default Colours::grey. */
        foregroundColourId = ::korvalith::ColourIds::sliderThumb  /**< Box, colon and numbers; default Colours::white. */
    };

    /** Which half the last press or wheel event addressed. */
    enum Half
    {
        none = 0,
        numerator = 1,
        denominator = 2
    };

    /** Binds both halves and shows both parameters' value texts at once. */
    Korvalith_RatioSelector (juce::AudioProcessorValueTreeState& state,
                             juce::String numeratorParameterID,
                             juce::String denominatorParameterID);
    ~Korvalith_RatioSelector() override;

    /** The texts that are drawn. */
    const juce::String& getNumeratorText() const noexcept { return numeratorText; }
    const juce::String& getDenominatorText() const noexcept { return denominatorText; }

    /** The running normalised values. */
    float getNumeratorValue() const noexcept { return numeratorValue; }
    float getDenominatorValue() const noexcept { return denominatorValue; }

    /** The half that the last press or wheel event addressed (a Half). */
    int getActiveHalf() const noexcept { return activeHalf; }

    void parameterChanged (juce::RangedAudioParameter* parameter, float value) override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    int halfAt (float x) const noexcept;

    Korvalith_ParameterAttachment numeratorAttachment;
    Korvalith_ParameterAttachment denominatorAttachment;
    juce::String numeratorText { "0" };
    juce::String denominatorText { "0" };
    float numeratorValue = 0.0f;
    float denominatorValue = 0.0f;
    int activeHalf = none;
    float lastMouseY = 0.0f;
    float resetActive = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_RatioSelector)
};
} // namespace korvalith
