#include "Korvalith_Canvas.h"

#include "core/PatternBank.h"
#include "editor/PatternOperations.h"
#include "widgets/Korvalith_Colours.h"
#include "widgets/Korvalith_Fonts.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace korvalith
{
namespace
{
    const juce::PathStrokeType thinStroke (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    bool sameParameter (const Korvalith_ParameterAttachment& attachment, const juce::RangedAudioParameter* parameter)
    {
        const auto* bound = attachment.getParameter();
        return bound != nullptr && parameter != nullptr && bound->getParameterID() == parameter->getParameterID();
    }
} // namespace

Korvalith_Canvas::Korvalith_Canvas (juce::AudioProcessorValueTreeState& state,
                                    const juce::String& patternParameterID,
                                    const juce::String& denominatorParameterID) :
    patternAttachment (state, patternParameterID),
    denominatorAttachment (state, denominatorParameterID)
{
    setColour (highlightColourId, Colours::grey);
    setColour (currentOffStepColourId, Colours::grey);
    addChildComponent (levelReadout);

    patternAttachment.setListener (this);
    denominatorAttachment.setListener (this);
}

Korvalith_Canvas::~Korvalith_Canvas()
{
    finishBankEdit();
    patternAttachment.setListener (nullptr);
    denominatorAttachment.setListener (nullptr);
}

int Korvalith_Canvas::tickGroupSize (int denominator) noexcept
{
    if (denominator % 3 == 0)
        return 3;

    if (denominator % 5 == 0)
        return 5;

    if (denominator % 7 == 0)
        return 7;

    return 4;
}

void Korvalith_Canvas::parameterChanged (juce::RangedAudioParameter* parameter, float value)
{
    if (sameParameter (patternAttachment, parameter))
    {
        patternNumber = value;
        repaint();
    }

    if (sameParameter (denominatorAttachment, parameter))
    {
        rateDenominator = value;
        repaint();
    }
}

//==============================================================================
int Korvalith_Canvas::currentPattern() const noexcept
{
    // Before the first value arrives (or with an unbound attachment) no row is current.
    const auto pattern = patternNumber - 1.0f;
    return (pattern >= 0.0f && pattern < (float) kNumPatterns) ? (int) pattern : -1;
}

int Korvalith_Canvas::storedLength (int pattern) const noexcept
{
    return PatternOperations::usablePatternLength (bank[(std::size_t) lengthIndex (pattern)].load());
}

float Korvalith_Canvas::rowTop (int row) const noexcept
{
    return stepsY + (float) row * rowPitch;
}

bool Korvalith_Canvas::isInStepArea (float x) const noexcept
{
    return stepsX <= x && x <= stepsX + (float) kNumSteps * stepPitch;
}

int Korvalith_Canvas::stepColumn (float x) const noexcept
{
    for (int i = 0; i < kNumSteps; ++i)
        if (stepsX + (float) i * stepPitch <= x && x < stepsX + (float) (i + 1) * stepPitch)
            return i;

    return -1;
}

void Korvalith_Canvas::storeLength (int pattern, int length) noexcept
{
    if (bank != nullptr)
        bank[(std::size_t) lengthIndex (pattern)].store ((float) length);
}

void Korvalith_Canvas::storeGate (int pattern, int step, float gate) noexcept
{
    if (bank != nullptr)
        bank[(std::size_t) gateIndex (pattern, step)].store (gate);
}

float Korvalith_Canvas::levelAtHeight (int row, float y) const noexcept
{
    // One unit per level step over a span one unit taller than the box at either end, so that a
    // press on the box itself sets 5 to 95 % and a move just past it 0 or 100 %.
    const auto units = rowTop (row) + boxHeight + 1.0f - y;

    if (! (units > 0.0f)) // also for a height that is not a number
        return 0.0f;

    return juce::jmin ((float) kLevelSteps, std::round (units)) / (float) kLevelSteps;
}

float Korvalith_Canvas::drawnLevel (float gate) noexcept
{
    if (gate > 0.0f && gate < 1.0f)
        return gate;

    return gate >= 0.5f ? 1.0f : 0.0f;
}

void Korvalith_Canvas::setLevelAt (juce::Point<float> position, int column) noexcept
{
    if (column >= 0)
    {
        const auto level = levelAtHeight (dragRow, position.y);
        storeGate (dragRow, column, level);
        levelReadout.text = juce::String (juce::roundToInt (level * 100.0f)) + " %";
        levelReadout.repaint();
    }

    // Beside the pointer, above and to its right, kept inside the canvas.
    const auto size = juce::Rectangle<int> (40, 16);
    const auto wanted = size.withPosition (juce::roundToInt (position.x) + 12, juce::roundToInt (position.y) - 22);
    levelReadout.setBounds (wanted.constrainedWithin (getLocalBounds()));
    levelReadout.setVisible (levelReadout.text.isNotEmpty());
}

Korvalith_Canvas::LevelReadout::LevelReadout()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void Korvalith_Canvas::LevelReadout::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (Colours::darker);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (Colours::light);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
    g.setColour (Colours::white);
    g.setFont (Fonts::label);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

void Korvalith_Canvas::startBankEdit (BankEdit edit)
{
    // One edit for the whole press, however many steps it paints.
    if (std::exchange (bankEditOpen, true))
        return;

    if (onBankEditStarting != nullptr)
        onBankEditStarting (edit);
}

void Korvalith_Canvas::finishBankEdit()
{
    if (std::exchange (bankEditOpen, false) && onBankEditEnded != nullptr)
        onBankEditEnded();
}

void Korvalith_Canvas::notifyListeners (juce::Component::BailOutChecker& checker)
{
    listeners.callChecked (checker, [this] (Listener& l)
                           { l.canvasChanged (this); });
}

//==============================================================================
int Korvalith_Canvas::currentGroupSize() const noexcept
{
    // The group size follows the rate denominator; a value that is not a whole number in the
    // parameter's range cannot arrive, but the int conversion is kept in a safe range anyway.
    return tickGroupSize ((int) juce::jlimit (1.0f, 1024.0f, rateDenominator));
}

juce::Rectangle<float> Korvalith_Canvas::dotBounds (int pattern, int step) const noexcept
{
    return { stepsX + (float) step * stepPitch + 9.0f, stepsY + (float) pattern * rowPitch + 20.0f, 2.0f, 2.0f };
}

juce::Rectangle<int> Korvalith_Canvas::rowArea (int row) const noexcept
{
    // From above the length markers (8.5 units above the row) to below the step boxes and the
    // selector's outline (half a unit below them); the playhead dot under the row is not part of it.
    const auto top = selectorY + (float) row * rowPitch;
    return juce::Rectangle<float> (0.0f, top - 10.0f, (float) getWidth(), boxHeight + 11.0f).getSmallestIntegerContainer();
}

bool Korvalith_Canvas::ShownState::sameRow (const ShownState& other, int row) const noexcept
{
    // Levels are drawn levels: numbers between 0 and 1, never NaN, so == compares them exactly.
    const auto r = (std::size_t) row;
    return lengths[r] == other.lengths[r] && levels[r] == other.levels[r];
}

Korvalith_Canvas::ShownState Korvalith_Canvas::currentState() const noexcept
{
    ShownState state;

    if (bank == nullptr)
        return state;

    for (int r = 0; r < kNumPatterns; ++r)
    {
        state.lengths[(std::size_t) r] = storedLength (r);

        for (int s = 0; s < kNumSteps; ++s)
            state.levels[(std::size_t) r][(std::size_t) s] = drawnLevel (bank[(std::size_t) gateIndex (r, s)].load());
    }

    state.pattern = currentPattern();
    state.group = currentGroupSize();

    if (state.pattern >= 0 && playhead >= 0 && (float) state.lengths[(std::size_t) state.pattern] > (float) playhead)
    {
        state.dotStep = playhead;
        state.dot = dotBounds (state.pattern, playhead).getSmallestIntegerContainer().expanded (1);
    }

    return state;
}

void Korvalith_Canvas::noteWhatIsDrawn (const ShownState& drawn, juce::Graphics& g) noexcept
{
    // A paint between two calls of repaintChanges draws the bank as it is then, which may differ
    // from what the last call asked to show; whatever it drew so is repainted at the next call,
    // even if the bank has gone back to what was asked for by then.
    if (! shownIsKnown)
        return;

    if (drawn.pattern != shown.pattern || drawn.group != shown.group)
    {
        allDrawnOtherwise = allDrawnOtherwise || ! g.isClipEmpty();
        return;
    }

    for (int r = 0; r < kNumPatterns; ++r)
        if (! drawn.sameRow (shown, r) && g.clipRegionIntersects (rowArea (r)))
            rowsDrawnOtherwise |= 1u << r;

    if (drawn.dot != shown.dot)
    {
        // The dot drawn where it is now, and the one asked for wiped where the paint reached it.
        for (const auto& dot : { drawn.dot, shown.dot })
            if (! dot.isEmpty() && g.clipRegionIntersects (dot))
                dotsDrawnOtherwise = dotsDrawnOtherwise.isEmpty() ? dot : dotsDrawnOtherwise.getUnion (dot);
    }
}

Korvalith_Canvas::Repainted Korvalith_Canvas::repaintChanges()
{
    const auto now = currentState();
    auto repainted = Repainted::more;

    if (! shownIsKnown || allDrawnOtherwise || now.pattern != shown.pattern || now.group != shown.group)
    {
        repaint();
    }
    else
    {
        auto rows = false;

        for (int r = 0; r < kNumPatterns; ++r)
        {
            if (! now.sameRow (shown, r) || (rowsDrawnOtherwise & (1u << r)) != 0)
            {
                repaint (rowArea (r));
                rows = true;
            }
        }

        auto dots = false;

        if (now.dot != shown.dot)
        {
            repaint (shown.dot);
            repaint (now.dot);
            dots = true;
        }

        if (! dotsDrawnOtherwise.isEmpty())
        {
            repaint (dotsDrawnOtherwise);
            dots = true;
        }

        repainted = rows ? Repainted::more : (dots ? Repainted::playheadOnly : Repainted::nothing);
    }

    shown = now;
    shownIsKnown = true;
    rowsDrawnOtherwise = 0;
    dotsDrawnOtherwise = {};
    allDrawnOtherwise = false;
    return repainted;
}

void Korvalith_Canvas::paintStep (juce::Graphics& g, juce::Rectangle<float> box, float level, juce::Colour on, juce::Colour off) const
{
    // Off and on steps are one fill each; a level between them is the off step with its lower
    // part, up to the level's height, filled as an on step.
    const auto corner = 8.0f;

    if (level <= 0.0f || level >= 1.0f)
    {
        g.setColour (level >= 1.0f ? on : off);
        g.fillRoundedRectangle (box, corner);
        return;
    }

    g.setColour (off);
    g.fillRoundedRectangle (box, corner);

    juce::Graphics::ScopedSaveState saved (g);
    juce::Path lit;
    lit.addRectangle (box.withTop (box.getBottom() - box.getHeight() * level));
    g.reduceClipRegion (lit);
    g.setColour (on);
    g.fillRoundedRectangle (box, corner);
}

void Korvalith_Canvas::paint (juce::Graphics& g)
{
    if (bank == nullptr)
        return;

    // Drawn from one reading of the bank, the same that is noted as drawn.
    const auto drawn = currentState();
    noteWhatIsDrawn (drawn, g);

    const auto current = drawn.pattern;
    const auto highlight = findColour (highlightColourId);
    const auto currentOff = findColour (currentOffStepColourId);
    const auto group = drawn.group;
    const auto clip = g.getClipBounds();

    for (int r = 0; r < kNumPatterns; ++r)
    {
        // A row lies wholly inside its area: one the repaint does not reach would only be
        // clipped away, pixel by pixel, after all the work of drawing it.
        if (! clip.intersects (rowArea (r)))
            continue;

        const auto y = selectorY + (float) r * rowPitch;
        const auto yStep = stepsY + (float) r * rowPitch;
        const auto length = drawn.lengths[(std::size_t) r];
        const auto isCurrent = r == current;
        const auto rowColour = isCurrent ? highlight : Colours::grey;

        g.setColour (rowColour);

        // Selector box with the pattern's number.
        g.drawRoundedRectangle (selectorX, y, boxWidth + 16.0f, boxHeight, 8.0f, 1.0f);
        g.setFont (Fonts::pattern);
        g.drawText (juce::String (r + 1), juce::Rectangle<float> (selectorX, y - 1.0f, boxWidth + 16.0f, boxHeight), juce::Justification::centred, true);

        // Bracket over the length number, and the number.
        const auto bracketX = selectorX + 62.0f + (float) kNumSteps * stepPitch;
        juce::Path bracket;
        bracket.startNewSubPath (bracketX, y + 4.0f);
        bracket.lineTo (bracketX, y + 1.0f);
        bracket.lineTo (bracketX + 18.0f, y + 1.0f);
        bracket.lineTo (bracketX + 18.0f, y + 4.0f);
        g.strokePath (bracket.createPathWithRoundedCorners (1.0f), thinStroke);

        g.setFont (Fonts::label);
        g.drawText (juce::String (length), juce::Rectangle<float> (selectorX + 61.0f + (float) kNumSteps * stepPitch, y, boxWidth, boxHeight), juce::Justification::centred, true);

        // Markers above the first step and above the last step that plays.
        const auto startX = stepsX + stepPitch - 15.0f;
        juce::Path startMarker;
        startMarker.addTriangle (startX, y - 8.0f, startX + 6.0f, y - 8.0f, startX + 3.0f, y - 4.0f);
        g.strokePath (startMarker, thinStroke);

        const auto endX = (float) length * stepPitch + stepsX - 15.0f;
        juce::Path endMarker;
        endMarker.addTriangle (endX, y - 8.0f, endX + 6.0f, y - 8.0f, endX + 3.0f, y - 4.0f);
        g.strokePath (endMarker, thinStroke);
        g.fillPath (endMarker);

        // Ticks in the gaps before every group of steps.
        g.setColour (Colours::light);
        const auto middle = yStep + boxHeight / 2.0f;

        for (int s = group; s <= kNumSteps - 1; s += group)
        {
            const auto x = stepsX + (float) s * stepPitch + (boxWidth - stepPitch) / 2.0f;
            juce::Path tick;
            tick.startNewSubPath (x, middle - 1.0f);
            tick.lineTo (x, middle + 1.0f);
            g.strokePath (tick, thinStroke);
        }

        // The 32 steps, also those at or beyond the length.
        for (int s = 0; s < kNumSteps; ++s)
            paintStep (g, { stepsX + (float) s * stepPitch, yStep, boxWidth, boxHeight }, drawn.levels[(std::size_t) r][(std::size_t) s], rowColour, isCurrent ? currentOff : Colours::dark);
    }

    if (drawn.dotStep >= 0 && clip.intersects (drawn.dot))
    {
        g.setColour (highlight);
        g.fillRoundedRectangle (dotBounds (current, drawn.dotStep), 1.0f);
    }
}

//==============================================================================
void Korvalith_Canvas::mouseDown (const juce::MouseEvent& e)
{
    // A press that began while another was still held (a second button) ends that one's edit.
    finishBankEdit();

    const auto x = e.position.x;
    const auto y = e.position.y;

    // 1. Pattern choice on a selector box.
    if (selectorX - 10.0f <= x && x <= selectorX + boxWidth + 10.0f)
    {
        for (int r = 0; r < kNumPatterns; ++r)
        {
            const auto top = rowTop (r);

            if (top - 5.0f <= y && y <= top + boxHeight + 5.0f)
            {
                patternAttachment.sendBeginGesture();

                if (auto* parameter = patternAttachment.getParameter())
                    patternAttachment.setNormalisedValue (parameter->convertTo0to1 ((float) (r + 1)));

                juce::Component::BailOutChecker checker (this);
                notifyListeners (checker);

                if (checker.shouldBailOut())
                    return;

                gestureActive = true;
                break;
            }
        }
    }

    if (bank == nullptr)
        return;

    const auto column = stepColumn (x);

    // 2. Length, in the strip just above a row.
    for (int j = 0; j < kNumPatterns; ++j)
    {
        const auto top = rowTop (j);

        if (isInStepArea (x) && top - 14.0f <= y && y <= top - 1.0f)
        {
            startBankEdit (BankEdit::length);
            lengthDrag = true;
            dragRow = j;

            if (column >= 0)
                storeLength (j, column + 1);
        }
    }

    // 3. Gates: with Shift held their levels, from the pointer's height.
    for (int k = 0; k < kNumPatterns; ++k)
    {
        const auto top = rowTop (k);

        if (isInStepArea (x) && top <= y && y <= top + boxHeight && e.mods.isShiftDown())
        {
            startBankEdit (BankEdit::levels);
            levelDrag = true;
            dragRow = k;
            levelReadout.text = {};
            setLevelAt (e.position, column);
        }
        else if (isInStepArea (x) && top <= y && y <= top + boxHeight)
        {
            startBankEdit (BankEdit::gates);
            gateDrag = true;
            dragRow = k;

            if (column >= 0)
            {
                // The gate truncated to a whole number: 0 turns the step on, anything else
                // turns it off (a value that is not a number counts as not 0).
                const auto gate = bank[(std::size_t) gateIndex (k, column)].load();
                const auto truncatesToZero = gate > -1.0f && gate < 1.0f;
                dragValue = truncatesToZero ? 1 : 0;
                storeGate (k, column, (float) dragValue);
            }
        }
    }
}

void Korvalith_Canvas::mouseDrag (const juce::MouseEvent& e)
{
    const auto column = stepColumn (e.position.x);

    if (dragRow < 0 || dragRow >= kNumPatterns)
        return;

    // The level follows the pointer's height in the row where the press began; the readout
    // follows the pointer also where there is no step to set.
    if (levelDrag)
        setLevelAt (e.position, column);

    if (column < 0)
        return;

    if (lengthDrag)
        storeLength (dragRow, column + 1);

    // A gate press that began exactly on the right edge of the step area has no value to paint
    // yet; it paints nothing until a press gives it one.
    if (gateDrag && (dragValue == 0 || dragValue == 1))
        storeGate (dragRow, column, (float) dragValue);
}

void Korvalith_Canvas::mouseUp (const juce::MouseEvent&)
{
    if (gestureActive)
    {
        gestureActive = false;
        patternAttachment.sendEndGesture();

        juce::Component::BailOutChecker checker (this);
        notifyListeners (checker);

        if (checker.shouldBailOut())
            return;
    }

    lengthDrag = false;
    gateDrag = false;
    levelDrag = false;
    levelReadout.setVisible (false);
    finishBankEdit();
}
} // namespace korvalith
