#pragma once

#include <juce_core/juce_core.h>

namespace korvalith
{
/** Where a preset in the factory folder really is.

    The factory presets live in the user's own preset tree ("Factory" under kProductPresetPath)
    when the plug-in was installed for one user, or in the system-wide tree of a package
    installation ("Factory" under kSystemPresetPath), which the program only ever reads. A path
    in the user's factory folder, while the user has no factory folder and the system tree has
    one, stands for the same file in the system's factory folder; every other path is itself.
*/
juce::File resolveFactoryPreset (const juce::File& preset, const juce::File& userPresetRoot, const juce::File& systemPresetRoot);

/** A file in the system-wide preset tree becomes the same path in the user's tree (where a
    preset may be written); every other file is itself.
*/
juce::File userCounterpartOf (const juce::File& preset, const juce::File& userPresetRoot, const juce::File& systemPresetRoot);
} // namespace korvalith
