#pragma once

#include "core/PatternBank.h"
#include "widgets/Korvalith_Colours.h"
#include "widgets/Korvalith_ParameterAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace korvalith
{
/** The pattern canvas: all eight patterns as rows of step boxes with a selector box, length
    markers and number, group ticks and the playhead dot.

    A press on a selector box chooses the playing pattern (one host gesture from mouse down to
    mouse up); a press or drag in the thin strip above a row sets that pattern's length; a press
    on a step toggles it and dragging along the row paints the same value into every step passed
    over. Lengths and gates are written straight into the pattern bank.
*/
class Korvalith_Canvas : public juce::Component, public Korvalith_ParameterListener
{
public:
    /** Notified after a press chose a pattern, and again when that press ends. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void canvasChanged (Korvalith_Canvas* canvas) = 0;
    };

    enum ColourIds
    {
        highlightColourId = ::korvalith::ColourIds::canvasHighlight,   /**< The current pattern's outline, numbers, markers, on-steps and playhead. */
        currentOffStepColourId = ::korvalith::ColourIds::canvasOffStep /**< The current pattern's off-steps. */
    };

    Korvalith_Canvas (juce::AudioProcessorValueTreeState& state,
                      const juce::String& patternParameterID,
                      const juce::String& denominatorParameterID);
    ~Korvalith_Canvas() override;

    /** The bank to show and edit, given by its first element; not owned. */
    void setPatternBank (std::atomic<float>* firstElement) noexcept { bank = firstElement; }

    /** Called at the start of every press, before it changes anything. */
    std::function<void()> onPressStarting;

    /** Called once at the end of every press that changed the bank (a length or any number of
        gates), also when the canvas is destroyed before the press ends.
    */
    std::function<void()> onBankEdited;

    /** The step the sequencer is playing, shown as a dot under the current pattern. */
    void setPlayhead (int step) noexcept { playhead = step; }
    int getPlayhead() const noexcept { return playhead; }

    /** Compares what the canvas would show now (the bank's lengths and steps, the current
        pattern, the tick grouping and the playhead dot) with what it last asked to show, and
        repaints only what differs: a changed row, the old and the new dot, everything when the
        pattern or the grouping changed. The editor's timer calls it on every tick; nothing is
        repainted while nothing changes.
    */
    void repaintChanges();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Group size of the ticks between the steps for a rate denominator: 3, 5 or 7 when the
        denominator divides by it (tested in that order), else 4.
    */
    static int tickGroupSize (int denominator) noexcept;

    //==============================================================================
    void parameterChanged (juce::RangedAudioParameter* parameter, float value) override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    int currentPattern() const noexcept;
    int storedLength (int pattern) const noexcept;
    int stepColumn (float x) const noexcept;
    bool isInStepArea (float x) const noexcept;
    float rowTop (int row) const noexcept;
    void storeLength (int pattern, int length) noexcept;
    void storeGate (int pattern, int step, float gate) noexcept;
    void notifyListeners (juce::Component::BailOutChecker& checker);
    void finishBankEdit();

    /** What the canvas shows, reduced to what its paint depends on. */
    struct ShownState
    {
        std::array<int, kNumPatterns> lengths {};
        std::array<std::uint32_t, kNumPatterns> openSteps {}; // bit s: step s drawn open
        int pattern = -1;
        int group = 0;
        juce::Rectangle<int> dot; // empty when no dot is drawn

        bool sameRow (const ShownState& other, int row) const noexcept;
    };

    ShownState currentState() const noexcept;
    int currentGroupSize() const noexcept;
    juce::Rectangle<float> dotBounds (int pattern, int step) const noexcept;
    juce::Rectangle<int> rowArea (int row) const noexcept;

    juce::ListenerList<Listener> listeners;
    Korvalith_ParameterAttachment patternAttachment;
    Korvalith_ParameterAttachment denominatorAttachment;

    float patternNumber = 0.0f;
    float rateDenominator = 0.0f;
    std::atomic<float>* bank = nullptr;
    int playhead = 0;

    float selectorX = 28.0f;
    float selectorY = 12.0f;
    float rowPitch = 37.0f;
    float stepsX = 80.0f;
    float stepsY = 12.0f;
    float boxWidth = 20.0f;
    float boxHeight = 18.0f;
    float stepPitch = 22.0f;

    ShownState shown;
    bool shownIsKnown = false;

    bool gestureActive = false;
    bool lengthDrag = false;
    bool gateDrag = false;
    int dragRow = -1;
    int dragValue = -1;
    bool bankEdited = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_Canvas)
};
} // namespace korvalith
