/*
 * Turns per-slice input and output levels into mirrored bars over the steps of one pattern. Levels
 * are first rounded to whole drawing steps, so repaintChanges can compare two snapshots exactly
 * and repaint only the slices whose bars would change height. That snapshot is kept in asked,
 * which is all that paint draws from; it never reads the levels itself. New levels therefore reach
 * the screen only through a call of repaintChanges while the view is shown.
 */
#include "Korvalith_AudioView.h"

#include "widgets/Korvalith_Colours.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvalith
{
namespace
{
    constexpr auto kSlices = SliceLevels::kSlicesPerStep;

    /** The bars leave this much of the step box free above and below them, so the step's own
        colour stays in view however loud the audio is.
    */
    constexpr float kBarMargin = 3.0f;
} // namespace

Korvalith_AudioView::Korvalith_AudioView (SliceLevels& levelsToShow, StepBoxes boxes) :
    levels (levelsToShow),
    stepBoxes (std::move (boxes))
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setColour (inputColourId, Colours::red);
    setColour (outputColourId, Colours::blue);
}

Korvalith_AudioView::~Korvalith_AudioView()
{
    // Gives back the viewer count if the view is still shown; does nothing if it is already
    // hidden.
    setShown (false);
}

void Korvalith_AudioView::setShown (bool shouldBeShown)
{
    // Repeated calls stop here, so each addViewer is matched by exactly one removeViewer.
    if (shouldBeShown == shown)
        return;

    shown = shouldBeShown;

    if (shown)
        levels.addViewer();
    else
        levels.removeViewer();

    // Shown again, it starts from nothing drawn: the audio thread starts the levels afresh too.
    asked = {};
    setVisible (shown);
}

int Korvalith_AudioView::barSteps (float level) noexcept
{
    if (! (level > 0.0f)) // also a level that is not a number
        return 0;

    // Capped at full level, the result stays within 0 to 48 and fits the 8 bits it is stored in. A
    // level of 0.5 gives 24; 0.01 gives 0.48, which rounds to 0 and draws no bar.
    return (int) std::lround (std::min (level, 1.0f) * (float) kBarSteps);
}

Korvalith_AudioView::Drawn Korvalith_AudioView::read() const noexcept
{
    Drawn drawn;
    drawn.pattern = levels.getPattern();
    // Bounds the slice loops here and in paint, whatever length is reported.
    drawn.length = std::clamp (levels.getLength(), 0, kNumSteps);

    if (drawn.pattern < 0 || drawn.pattern >= kNumPatterns)
    {
        // Every pattern number out of range becomes -1, the one value the other methods take as
        // nothing to draw.
        drawn.pattern = -1;
        return drawn;
    }

    for (int index = 0; index < drawn.length * kSlices; ++index)
    {
        const auto level = levels.getLevel (index);
        drawn.input[(std::size_t) index] = (std::uint8_t) barSteps (level.input);
        drawn.output[(std::size_t) index] = (std::uint8_t) barSteps (level.output);
    }

    return drawn;
}

juce::Rectangle<float> Korvalith_AudioView::sliceArea (int pattern, int index) const
{
    // Quotient and remainder split the index into step and slice, so this must agree with the
    // order SliceLevels::sliceIndex gives, which paint uses.
    const auto box = stepBoxes (pattern, index / kSlices);
    const auto width = box.getWidth() / (float) kSlices;
    return { box.getX() + width * (float) (index % kSlices), box.getY(), width, box.getHeight() };
}

juce::Rectangle<int> Korvalith_AudioView::rowArea (int pattern) const
{
    return stepBoxes (pattern, 0).getUnion (stepBoxes (pattern, kNumSteps - 1)).getSmallestIntegerContainer().expanded (1);
}

juce::RectangleList<int> Korvalith_AudioView::repaintChanges()
{
    juce::RectangleList<int> areas;

    if (! shown)
        return areas;

    const auto now = read();

    if (now.pattern != asked.pattern || now.length != asked.length)
    {
        // The old row is repainted to wipe its bars, the new one to draw them. If only the length
        // changed, both are the same row and the list merges them.
        for (const auto pattern : { asked.pattern, now.pattern })
            if (pattern >= 0)
                areas.add (rowArea (pattern));
    }
    else if (now.pattern >= 0)
    {
        for (int index = 0; index < now.length * kSlices; ++index)
        {
            const auto i = (std::size_t) index;

            // Widened sideways only: slice edges may fall between pixels, while the bars stay
            // clear of the box's top and bottom.
            if (now.input[i] != asked.input[i] || now.output[i] != asked.output[i])
                areas.add (sliceArea (now.pattern, index).getSmallestIntegerContainer().expanded (1, 0));
        }
    }

    for (const auto& area : areas)
        repaint (area);

    asked = now;
    return areas;
}

void Korvalith_AudioView::paint (juce::Graphics& g)
{
    // Drawn as last asked: a paint between two ticks shows what the next tick compares with.
    const auto& drawn = asked;

    if (drawn.pattern < 0)
        return;

    const auto inputColour = findColour (inputColourId);
    const auto outputColour = findColour (outputColourId);
    const auto clip = g.getClipBounds();

    for (int step = 0; step < drawn.length; ++step)
    {
        const auto box = stepBoxes (drawn.pattern, step);

        if (! clip.intersects (box.getSmallestIntegerContainer()))
            continue;

        auto anyBar = false;

        for (int slice = 0; slice < kSlices; ++slice)
        {
            const auto i = (std::size_t) SliceLevels::sliceIndex (step, slice);
            anyBar = anyBar || drawn.input[i] > 0 || drawn.output[i] > 0;
        }

        // Silent steps skip the costly rounded clip below.
        if (! anyBar)
            continue;

        // Inside the step's own rounded box.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path outline;
        outline.addRoundedRectangle (box, 8.0f);
        g.reduceClipRegion (outline);

        const auto middle = box.getCentreY();
        const auto largest = box.getHeight() / 2.0f - kBarMargin;

        for (int slice = 0; slice < kSlices; ++slice)
        {
            const auto index = SliceLevels::sliceIndex (step, slice);
            const auto area = sliceArea (drawn.pattern, index);

            for (const auto& [steps, colour] : { std::pair { drawn.input[(std::size_t) index], inputColour },
                                                 std::pair { drawn.output[(std::size_t) index], outputColour } })
            {
                if (steps == 0)
                    continue;

                // In a box 26 units high, largest is 10, so 24 steps give a half of 5 and a bar 10
                // high.
                const auto half = largest * (float) steps / (float) kBarSteps;
                g.setColour (colour);
                g.fillRect (area.withY (middle - half).withHeight (2.0f * half));
            }
        }
    }
}
} // namespace korvalith
