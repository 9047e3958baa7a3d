#pragma once

#include "core/ProductConstants.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace korvalith
{
/** Keeps the current preset of one processor, lists and loads preset files, and announces
    every change of the current preset with one change message.

    The current preset path is read by the editor on the message thread and written by state
    restore on whatever thread the host uses, so it is only reached through the two locked
    accessors below.
*/
class PresetManager : public juce::ChangeBroadcaster
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterState);
    ~PresetManager() override;

    /** The current preset's path text; a fresh instance holds the default preset's path with
        its "~" unexpanded. Safe to call from any thread.
    */
    juce::String getCurrentPresetPath() const;

    /** Makes a path the current preset and sends one change message right after the
        assignment. Safe to call from any thread; the message arrives on the message thread.
    */
    void setCurrentPresetPath (const juce::String& newPath);

    /** The current preset's display name: the last path element without its extension. */
    juce::String getCurrentPresetName() const;

    /** The current preset's file. A preset of the factory bank that the user's factory folder
        lacks is found in the system-wide factory folder (see FactoryPresetFolder.h).
    */
    juce::File getCurrentPresetFile() const;

    /** The default preset's file, found as getCurrentPresetFile() finds a preset. */
    juce::File getDefaultPresetFile() const;

    /** The preset files in the current preset's folder (not recursive), unsorted. For a preset of
        the factory bank, the whole bank: the user's and the system's factory presets, each name
        once, named by their paths in the user's factory folder. A missing folder gives an empty
        list.
    */
    juce::Array<juce::File> getPresetList() const;

    /** The current preset as getPresetList() names it. */
    juce::File getCurrentPresetInList() const;

    /** Reads a preset file and applies it to the parameters and the pattern bank; a path of the
        factory bank reads the file that stands for it. Unreadable files are ignored silently; a
        file of another product shows the incompatible-preset warning and changes nothing.
        Returns true when the file became the current preset. A preset of the system-wide folders
        becomes current by its path in the user's tree, "~" kept, as the factory presets name
        themselves: the same text on every machine, whichever installation holds the file. The
        host is not told: an edit in the editor that loads a preset tells it (EditHistory::Edit).
    */
    bool loadPreset (juce::File presetFile);

    /** Shows the incompatible-preset warning for a preset name (a file name without
        extension). Runs alertPresenter when one is set, otherwise an asynchronous native
        message box.
    */
    void showAlertForPreset (juce::String presetName);

    /** Title of the incompatible-preset warning. */
    static juce::String getIncompatiblePresetTitle();

    /** Text of the incompatible-preset warning for a preset name. */
    static juce::String getIncompatiblePresetMessage (const juce::String& presetName);

    //==============================================================================
    juce::AudioProcessorValueTreeState& parameters;

    /** First element of the processor's pattern bank; set by the processor, not owned. */
    std::atomic<float>* bank = nullptr;

    /** Root of the system-wide preset folders (kSystemPresetPath); never written. */
    juce::File systemPresetRoot { kSystemPresetPath };

    /** When set, receives the warning's title and message instead of a message box being
        shown (used where no window may open, for example in automated runs).
    */
    std::function<void (const juce::String& title, const juce::String& message)> alertPresenter;

private:
    mutable juce::CriticalSection pathLock;
    juce::String currentPresetPath;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace korvalith
