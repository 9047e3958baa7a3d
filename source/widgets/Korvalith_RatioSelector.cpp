/*
 * Turns vertical drags, wheel turns and resets into normalised values for two parameters and draws
 * their texts around a colon. Drags and the wheel move a half's running value and hand it to that
 * half's attachment, which snaps it; a real change comes back through parameterChanged, which
 * replaces both the running value and the text. activeHalf and resetActive carry the meaning of a
 * press from mouseDown to mouseDrag and mouseUp.
 */
#include "Korvalith_RatioSelector.h"

#include "core/ExactlyEqual.h"

#include "Korvalith_Fonts.h"
#include "Korvalith_WidgetConstants.h"

namespace korvalith
{
namespace
{
    /** Normalised travel per pixel of vertical drag: 500 pixels span the whole range. */
    constexpr float dragStep = 0.002f;

    void setToDefault (Korvalith_ParameterAttachment& attachment)
    {
        if (auto* parameter = attachment.getParameter())
            attachment.setNormalisedValue (parameter->getDefaultValue());
    }
} // namespace

Korvalith_RatioSelector::Korvalith_RatioSelector (juce::AudioProcessorValueTreeState& state,
                                                  juce::String numeratorParameterID,
                                                  juce::String denominatorParameterID) :
    numeratorAttachment (state, numeratorParameterID),
    denominatorAttachment (state, denominatorParameterID)
{
    setColour (backgroundColourId, Colours::grey);
    setColour (foregroundColourId, Colours::white);

    bindTo ({ &numeratorAttachment, &denominatorAttachment });
}

Korvalith_RatioSelector::~Korvalith_RatioSelector() = default;

void Korvalith_RatioSelector::parameterChanged (juce::RangedAudioParameter* parameter, float value)
{
    const auto normalised = parameter->convertTo0to1 (value);
    const auto id = parameter->getParameterID();

    // The two tests are separate, so one parameter bound to both halves updates both.
    if (id == numeratorAttachment.getParameterID())
    {
        numeratorValue = juce::jlimit (0.0f, 1.0f, normalised);
        repaint();
        numeratorText = parameter->getText (normalised, WidgetConstants::maximumTextLength);
    }

    if (id == denominatorAttachment.getParameterID())
    {
        denominatorValue = juce::jlimit (0.0f, 1.0f, normalised);
        repaint();
        denominatorText = parameter->getText (normalised, WidgetConstants::maximumTextLength);
    }
}

//==============================================================================
void Korvalith_RatioSelector::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float) w;
    const auto fh = (float) h;

    g.setColour (findColour (foregroundColourId));

    // setOpacity replaces the alpha of the colour set above: the box is a faint tint, and the dots
    // and numbers need the return to 1 to be solid.
    g.setOpacity (0.125f);
    g.fillRoundedRectangle (0.0f, 2.0f, fw, fh - 4.0f, 6.0f);

    g.setOpacity (1.0f);
    g.fillRoundedRectangle (fw / 2.0f - 1.0f, fh / 2.0f - 3.0f, 2.0f, 2.0f, 1.0f);
    g.fillRoundedRectangle (fw / 2.0f - 1.0f, fh / 2.0f + 1.0f, 2.0f, 2.0f, 1.0f);

    g.setFont (Fonts::time);
    // Each text is centred in a full-width box shifted by a quarter: at a width of 80 the boxes
    // start at -20 and 20, so the centres fall at 20 and 60, the middles of the halves.
    g.drawText (numeratorText, -w / 4, -1, w, h, juce::Justification::centred, true);
    g.drawText (denominatorText, w / 4, -1, w, h, juce::Justification::centred, true);
}

//==============================================================================
int Korvalith_RatioSelector::halfAt (float x) const noexcept
{
    return x < (float) getWidth() / 2.0f ? numerator : denominator;
}

void Korvalith_RatioSelector::mouseDown (const juce::MouseEvent& event)
{
    lastMouseY = event.position.y;

    if (event.getNumberOfClicks() > 1 || event.mods.isAltDown())
    {
        // With activeHalf at none, mouseUp has no gesture to end. resetActive makes mouseDrag skip
        // its edit until the release, even if a wheel event picks a half in between.
        resetActive = 1.0f;
        activeHalf = none;
        setToDefault (numeratorAttachment);
        setToDefault (denominatorAttachment);
    }
    else
    {
        activeHalf = halfAt (event.position.x);
        (activeHalf == numerator ? numeratorAttachment : denominatorAttachment).sendBeginGesture();
    }

    notifyListeners (&Listener::ratioSelectorChanged);
}

void Korvalith_RatioSelector::mouseDrag (const juce::MouseEvent& event)
{
    if (exactlyEqual (resetActive, 0.0f))
    {
        // Screen y grows downwards, so an upward move gives a positive dy: 50 pixels up add 0.1.
        const auto dy = lastMouseY - event.position.y;
        lastMouseY = event.position.y;

        if (activeHalf == numerator)
        {
            // The running value keeps movement too small to reach the next legal value. In a range
            // of 1 to 16 a step is 1/15, about 0.067: from 0, 10 pixels give 0.02, which snaps
            // back to 0 and sends nothing, but the 0.02 stays for the next event.
            numeratorValue = juce::jlimit (0.0f, 1.0f, numeratorValue + dy * dragStep);
            repaint();
            numeratorAttachment.setNormalisedValue (numeratorValue);
        }
        else if (activeHalf == denominator)
        {
            denominatorValue = juce::jlimit (0.0f, 1.0f, denominatorValue + dy * dragStep);
            repaint();
            denominatorAttachment.setNormalisedValue (denominatorValue);
        }
    }

    notifyListeners (&Listener::ratioSelectorChanged);
}

void Korvalith_RatioSelector::mouseUp (const juce::MouseEvent&)
{
    resetActive = 0.0f;

    if (activeHalf == numerator)
        numeratorAttachment.sendEndGesture();
    else if (activeHalf == denominator)
        denominatorAttachment.sendEndGesture();

    notifyListeners (&Listener::ratioSelectorChanged);
}

void Korvalith_RatioSelector::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Without reversal delta has the opposite sign of deltaY, and the subtraction below turns it
    // round again: a positive deltaY raises the value, a reversed one lowers it.
    auto delta = wheel.isReversed ? wheel.deltaY : -wheel.deltaY;
    delta *= event.mods.isShiftDown() ? WidgetConstants::fineWheelStep : WidgetConstants::wheelStep;

    activeHalf = halfAt (event.position.x);

    auto& attachment = activeHalf == numerator ? numeratorAttachment : denominatorAttachment;
    auto& runningValue = activeHalf == numerator ? numeratorValue : denominatorValue;

    runningValue = juce::jlimit (0.0f, 1.0f, runningValue - delta);
    repaint();

    attachment.sendBeginGesture();
    attachment.setNormalisedValue (runningValue);
    attachment.sendEndGesture();

    notifyListeners (&Listener::ratioSelectorChanged);
}
} // namespace korvalith
