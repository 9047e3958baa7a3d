#pragma once

#include "core/SliceLevels.h"
#include "widgets/Korvalith_Colours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

namespace korvalith
{
/** The audio the gate works on, drawn over the steps of the pattern that plays: for each slice of
    a step, the level that came in (a bar in the input colour) and the level that went out (a bar
    in the output colour, over it), both mirrored about the middle of the step box, as the last
    pass of the pattern left them. Where the gate cuts, the input colour shows around the output.

    It lies over the canvas, at the canvas's bounds, and takes no mouse clicks. While shown it
    counts itself in as a viewer of the levels, so the audio thread measures them; hidden, it draws
    nothing and the audio thread measures nothing.
*/
class Korvalith_AudioView : public juce::Component
{
public:
    enum ColourIds
    {
        inputColourId = ::korvalith::ColourIds::audioViewInput,  /**< The input's bars. */
        outputColourId = ::korvalith::ColourIds::audioViewOutput /**< The output's bars, over them. */
    };

    /** The box of a step of a pattern, in the units of the view (those of the canvas). */
    using StepBoxes = std::function<juce::Rectangle<float> (int pattern, int step)>;

    Korvalith_AudioView (SliceLevels& levels, StepBoxes stepBoxes);
    ~Korvalith_AudioView() override;

    /** Shows or hides the levels. */
    void setShown (bool shouldBeShown);
    bool isShown() const noexcept { return shown; }

    /** Compares the levels as they would be drawn now with what was last asked to be drawn and
        repaints the slices that differ; nothing when nothing changed (the editor's tick calls it).
        Returns the areas it repainted.
    */
    juce::RectangleList<int> repaintChanges();

    /** The height of a bar as a part of the largest, in drawing steps (0 to kBarSteps). */
    static constexpr int kBarSteps = 48;
    static int barSteps (float level) noexcept;

    void paint (juce::Graphics& g) override;

private:
    /** The levels as drawn: the pattern, its length and each slice's bars in drawing steps. */
    struct Drawn
    {
        int pattern = -1;
        int length = 0;
        std::array<std::uint8_t, SliceLevels::kNumSlices> input {};
        std::array<std::uint8_t, SliceLevels::kNumSlices> output {};
    };

    Drawn read() const noexcept;
    juce::Rectangle<float> sliceArea (int pattern, int index) const;
    juce::Rectangle<int> rowArea (int pattern) const;

    SliceLevels& levels;
    StepBoxes stepBoxes;
    bool shown = false;
    Drawn asked;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_AudioView)
};
} // namespace korvalith
