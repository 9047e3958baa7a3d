/*
 * Captures the pattern bank, the plain parameter values and the preset path in one snapshot,
 * compares two snapshots, and writes one back into the preset manager. Capture and restore walk
 * the processor's parameter list in the same order and skip the same entries, because values are
 * stored by position and carry no parameter ID. They are plain values, so restoring first has to
 * find a normalised value that maps back to each changed one.
 */
#include "EditSnapshot.h"

#include "PresetManager.h"

#include "core/ExactlyEqual.h"

#include <cstring>

namespace korvalith
{
namespace
{
    bool sameBits (const float* a, const float* b, std::size_t count) noexcept
    {
        // An empty vector's data() may be null, which memcmp must not receive even for a length of
        // zero.
        return count == 0 || std::memcmp (a, b, count * sizeof (float)) == 0;
    }

    /** A parameter's plain value as the engine and the saved state see it. */
    float plainValue (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter)
    {
        if (const auto* raw = state.getRawParameterValue (parameter.getParameterID()))
            return raw->load();

        return parameter.convertFrom0to1 (parameter.getValue());
    }

    /** The normalised value at which a parameter holds exactly this plain value. The plain value
        was itself reached from a normalised one, so one exists; the maps are monotonic, so a
        bisection finds it where the inverse map does not give it back exactly.
    */
    float normalisedValueFor (const juce::RangedAudioParameter& parameter, float plain)
    {
        const auto guess = parameter.convertTo0to1 (plain);

        if (exactlyEqual (parameter.convertFrom0to1 (guess), plain))
            return guess;

        auto low = 0.0f;
        auto high = 1.0f;

        // Low moves only to points whose plain value is below the target, high only to points at
        // or above it. On a linear 0 to 10 range with target 2.5, 0.5 gives 5 and lowers high,
        // 0.25 gives 2.5 and lowers it again, then low climbs towards 0.25.
        for (int i = 0; i < 64 && low < high; ++i)
        {
            const auto middle = low + (high - low) * 0.5f;

            // Once low and high are neighbouring floats, rounding puts the middle on one of them
            // and no further narrowing is possible.
            if (middle <= low || middle >= high)
                break;

            if (parameter.convertFrom0to1 (middle) < plain)
                low = middle;
            else
                high = middle;
        }

        // Low can match only while it is still the initial 0, which the loop never tests;
        // otherwise the answer is high.
        return exactlyEqual (parameter.convertFrom0to1 (low), plain) ? low : high;
    }
} // namespace

bool EditSnapshot::differsFrom (const EditSnapshot& other, EditScope scope) const noexcept
{
    if (! sameBits (bank.data(), other.bank.data(), bank.size()) || presetPath != other.presetPath)
        return true;

    // The sizes are compared first, since the byte comparison would read past the end of a shorter
    // vector.
    return scope == EditScope::patternsAndParameters
        && (parameters.size() != other.parameters.size() || ! sameBits (parameters.data(), other.parameters.data(), parameters.size()));
}

EditSnapshot takeEditSnapshot (const PresetManager& presetManager)
{
    EditSnapshot snapshot;

    if (presetManager.bank != nullptr)
        for (std::size_t i = 0; i < snapshot.bank.size(); ++i)
            snapshot.bank[i] = presetManager.bank[i].load();

    for (auto* parameter : presetManager.parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            snapshot.parameters.push_back (plainValue (presetManager.parameters, *ranged));

    snapshot.presetPath = presetManager.getCurrentPresetPath();
    return snapshot;
}

void restoreEditSnapshot (PresetManager& presetManager, const EditSnapshot& snapshot, EditScope scope)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (presetManager.bank != nullptr)
        for (std::size_t i = 0; i < snapshot.bank.size(); ++i)
            presetManager.bank[i].store (snapshot.bank[i]);

    if (presetManager.getCurrentPresetPath() != snapshot.presetPath)
        presetManager.setCurrentPresetPath (snapshot.presetPath);

    if (scope != EditScope::patternsAndParameters)
        return;

    std::size_t index = 0;

    for (auto* parameter : presetManager.parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        if (index >= snapshot.parameters.size())
            break;

        // The index advances before the equality check, so an unchanged parameter still uses up
        // its slot.
        const auto plain = snapshot.parameters[index++];

        if (exactlyEqual (plainValue (presetManager.parameters, *ranged), plain))
            continue;

        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (normalisedValueFor (*ranged, plain));
        ranged->endChangeGesture();
    }
}
} // namespace korvalith
