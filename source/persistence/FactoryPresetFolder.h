#pragma once

#include <juce_core/juce_core.h>

namespace korvalith
{
/** The factory bank: the factory presets of the user's own preset tree ("Factory" under
    kProductPresetPath, from a per-user installation or the user's own additions) and those of the
    system-wide tree of a package installation ("Factory" under kSystemPresetPath), which the
    program only ever reads, shown as one folder, the user's. A preset of the bank is named by its
    path in the user's factory folder; where the user's folder holds no file of that name, the
    system's file of the same name stands in for it.
*/

/** Where a preset really is: a path in the user's factory folder that names no file there stands
    for the file at the same place in the system's factory folder, when that one exists; every
    other path is itself.
*/
juce::File resolveFactoryPreset (const juce::File& preset, const juce::File& userPresetRoot, const juce::File& systemPresetRoot);

/** A file in the system-wide preset tree becomes the same path in the user's tree (where a
    preset may be written); every other file is itself.
*/
juce::File userCounterpartOf (const juce::File& preset, const juce::File& userPresetRoot, const juce::File& systemPresetRoot);

/** Whether a preset belongs to the factory bank: it lies directly in the user's or the system's
    factory folder.
*/
bool isInFactoryBank (const juce::File& preset, const juce::File& userPresetRoot, const juce::File& systemPresetRoot);

/** The preset files directly in a folder (files named with the extension ".kv" exactly, not
    recursive), unsorted; a missing folder gives none.
*/
juce::Array<juce::File> listPresetFiles (const juce::File& folder);

/** Every preset of the factory bank, each name once, by its path in the user's factory folder:
    the user's files and the system's files whose names the user's folder lacks. Unsorted.
*/
juce::Array<juce::File> listFactoryBank (const juce::File& userPresetRoot, const juce::File& systemPresetRoot);
} // namespace korvalith
