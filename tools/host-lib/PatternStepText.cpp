/*
 * Turns a step text into one gate level per step, reading left to right and stopping at the first
 * step it cannot read. Most steps are one character, while a bracketed number takes several as one
 * step; the step count is checked once the whole text is read.
 */
#include "PatternStepText.h"

#include "core/PatternBank.h"

namespace korvalith::host
{
bool parsePatternSteps (const juce::String& steps, juce::Array<double>& gates, juce::String& error)
{
    // A failed parse leaves the steps read so far in here, so the gates count only when the
    // function returns true.
    gates.clearQuick();
    const auto badStep = [&] (const juce::String& step)
    {
        error = "bad step \"" + step + "\" in pattern \"" + steps
            + "\": use x for an open step, . for a closed one, 2 to 9 for 20 to 90 % or [N] for N %";
        return false;
    };

    for (int i = 0; i < steps.length(); ++i)
    {
        const auto character = steps[i];

        if (character == 'x' || character == 'X' || character == '1')
            gates.add (1.0);
        else if (character == '.' || character == '-' || character == '0')
            gates.add (0.0);
        else if (character >= '2' && character <= '9')
            gates.add ((double) (character - '0') / 10.0);
        else if (character == '[')
        {
            const auto close = steps.indexOfChar (i, ']');
            const auto number = close > i ? steps.substring (i + 1, close) : juce::String();

            if (close < 0)
                return badStep (steps.substring (i));

            // The length is tested before the conversion, so a long number cannot overflow:
            // "[100]" passes, while "[101]", "[]" and "[-5]" do not.
            if (number.isEmpty() || number.length() > 3 || ! number.containsOnly ("0123456789") || number.getIntValue() > 100)
                return badStep (steps.substring (i, close + 1));

            gates.add (number.getIntValue() / 100.0);
            // The loop's own increment then steps past the bracket: in "[45]x" close is 3, so the
            // next step read is the x at index 4.
            i = close;
        }
        else
            return badStep (juce::String::charToString (character));
    }

    if (gates.isEmpty() || gates.size() > kNumSteps)
    {
        error = "a pattern has 1 to " + juce::String (kNumSteps) + " steps, not " + juce::String (gates.size());
        return false;
    }

    return true;
}
} // namespace korvalith::host
