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
    over. With Shift held, a press on a step sets its level instead, from the pointer's height
    (one unit a level step of 5 %), and dragging along the row sets every step passed over to the
    level the pointer's height gives there, which is shown beside the pointer. Lengths and gates
    are written straight into the pattern bank.

    A step whose level lies strictly between 0 and 1 is drawn filled from the bottom to its level;
    every other value draws as an on step (0.5 and above) or an off step, as ever.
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

    /** What a press edits in the bank. */
    enum class BankEdit
    {
        length, /**< A pattern's length, in the strip above its row. */
        gates,  /**< Steps turned on or off. */
        levels  /**< Step levels, with Shift held. */
    };

    /** Called once a press is known to edit the bank, before it changes anything. */
    std::function<void (BankEdit edit)> onBankEditStarting;

    /** Called once at the end of every press that began a bank edit (whether or not it changed
        anything), also when the canvas is destroyed before the press ends.
    */
    std::function<void()> onBankEditEnded;

    /** The step the sequencer is playing, shown as a dot under the current pattern. */
    void setPlayhead (int step) noexcept { playhead = step; }
    int getPlayhead() const noexcept { return playhead; }

    /** The box of a step of a pattern's row, in the canvas's units. */
    juce::Rectangle<float> getStepBox (int pattern, int step) const noexcept
    {
        return { stepsX + (float) step * stepPitch, rowTop (pattern), boxWidth, boxHeight };
    }

    /** Compares what the canvas would show now (the bank's lengths and step levels, the current
        pattern, the tick grouping and the playhead dot) with what it last asked to show, and
        repaints only what differs: a changed row, the old and the new dot, everything when the
        pattern or the grouping changed. Every row and dot that a paint since the last call drew
        in another state than the one asked for is repainted too, so the screen never keeps what
        a paint between two calls showed. The editor's timer calls it on every tick; nothing is
        repainted while nothing changes. Says what it repainted.
    */
    enum class Repainted
    {
        nothing,
        playheadOnly, // the playhead's dot, and nothing else
        more
    };
    Repainted repaintChanges();

    /** Level steps per 100 %: a level press sets multiples of 1 / kLevelSteps. */
    static constexpr int kLevelSteps = 20;

    /** The level a level press at height y (canvas units) sets on a step of the row: 100 % one
        unit above the box, 0 % one unit below it, a level step per unit, clamped.
    */
    float levelAtHeight (int row, float y) const noexcept;

    /** How a stored gate value is drawn: itself when strictly between 0 and 1, else 1 for an on
        step (0.5 and above) and 0 for an off step (also a value that is not a number).
    */
    static float drawnLevel (float gate) noexcept;

    /** The text shown beside the pointer while a level is set, or empty when none is. */
    juce::String getLevelReadoutText() const { return levelReadout.isVisible() ? levelReadout.text : juce::String(); }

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
    void startBankEdit (BankEdit edit);
    void finishBankEdit();
    void setLevelAt (juce::Point<float> position, int column) noexcept;

    /** What the canvas shows, reduced to what its paint depends on. */
    struct ShownState
    {
        std::array<int, kNumPatterns> lengths {};
        std::array<std::array<float, kNumSteps>, kNumPatterns> levels {}; // drawnLevel of each step
        int pattern = -1;
        int group = 0;
        int dotStep = -1;         // the playhead step the dot is drawn under, -1 for none
        juce::Rectangle<int> dot; // the area the dot covers; empty when no dot is drawn

        bool sameRow (const ShownState& other, int row) const noexcept;
    };

    ShownState currentState() const noexcept;
    int currentGroupSize() const noexcept;
    juce::Rectangle<float> dotBounds (int pattern, int step) const noexcept;
    juce::Rectangle<int> rowArea (int row) const noexcept;
    void noteWhatIsDrawn (const ShownState& drawn, juce::Graphics& g) noexcept;
    void paintStep (juce::Graphics& g, juce::Rectangle<float> box, float level, juce::Colour on, juce::Colour off) const;

    /** The level being set, beside the pointer. */
    struct LevelReadout : juce::Component
    {
        LevelReadout();
        void paint (juce::Graphics& g) override;
        juce::String text;
    };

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

    // What paints since the last repaintChanges drew in another state than `shown`.
    std::uint32_t rowsDrawnOtherwise = 0; // bit r: row r
    juce::Rectangle<int> dotsDrawnOtherwise;
    bool allDrawnOtherwise = false;

    bool gestureActive = false;
    bool lengthDrag = false;
    bool gateDrag = false;
    bool levelDrag = false;
    int dragRow = -1;
    int dragValue = -1;
    bool bankEditOpen = false;

    LevelReadout levelReadout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_Canvas)
};
} // namespace korvalith
