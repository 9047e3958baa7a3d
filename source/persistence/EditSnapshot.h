#pragma once

#include "core/PatternBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <vector>

namespace korvalith
{
class PresetManager;

/** What an edit made outside a host call changed: patterns (or the preset path) only, or
    the parameters too.
*/
enum class EditScope
{
    patterns,
    patternsAndParameters
};

/** What the editor can take back: everything the pattern bank, the current preset path and
    (for a preset load) the parameters were before or after one edit.
*/
struct EditSnapshot
{
    std::array<float, (std::size_t) kPatternBankSize> bank {};
    std::vector<float> parameters; // plain values, in the processor's parameter order
    juce::String presetPath;

    /** Whether an edit of this scope changed anything from this state to another, compared
        bit for bit, so that a value that is not a number equals itself. The parameters count
        only for EditScope::patternsAndParameters.
    */
    bool differsFrom (const EditSnapshot& other, EditScope scope) const noexcept;
};

/** The state of a preset manager's pattern bank, parameters and current preset path now. */
EditSnapshot takeEditSnapshot (const PresetManager& presetManager);

/** Puts a state back: the bank and the preset path, and for EditScope::patternsAndParameters the
    parameters, each that differs inside a gesture of its own, as the host sees an edit in the
    editor. Message thread only.
*/
void restoreEditSnapshot (PresetManager& presetManager, const EditSnapshot& snapshot, EditScope scope);
} // namespace korvalith
