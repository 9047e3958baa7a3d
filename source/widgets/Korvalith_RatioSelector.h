#pragma once

#include "Korvalith_Colours.h"
#include "Korvalith_ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvalith
{
/** Shows and edits a ratio held as two integer parameters: the numerator on the left half,
    the denominator on the right half, with a ratio colon between them.

    Drag a half up or down (500 pixels for the whole range) or turn the wheel over it;
    double-click or Alt-click resets both parameters to their defaults. A press on a half is
    one gesture on its parameter; each wheel event is a gesture of its own; a reset opens none.
*/
class Korvalith_RatioSelector : public juce::Component, public Korvalith_ParameterListener
{
public:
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

    /** Told about every handled mouse event, whether or not a value changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void ratioSelectorChanged (Korvalith_RatioSelector* selector) = 0;
    };

    /** Binds both halves and shows both parameters' value texts at once. */
    Korvalith_RatioSelector (juce::AudioProcessorValueTreeState& state,
                             juce::String numeratorParameterID,
                             juce::String denominatorParameterID);
    ~Korvalith_RatioSelector() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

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
    void notifyListeners();

    juce::ListenerList<Listener> listeners;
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
