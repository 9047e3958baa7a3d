#pragma once

#include "core/PatternBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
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
    (for a preset load) the parameters were before and after one edit.
*/
struct EditSnapshot
{
    std::array<float, (std::size_t) kPatternBankSize> bank {};
    std::vector<float> parameters; // plain values, in the processor's parameter order
    juce::String presetPath;

    /** Compared bit for bit, so that a value that is not a number equals itself. */
    bool sameBankAndPath (const EditSnapshot& other) const noexcept;
    bool sameParameters (const EditSnapshot& other) const noexcept;
};

/** The undo history of one processor: one step per edit made in the editor (a canvas press, a
    pattern-menu item, a preset loaded or saved with the preset strip), each holding the state
    before and after it. Undo and redo put one of the two back and tell the host of it as of any
    other edit.

    At most maxSteps steps are kept; the oldest goes when another is added. Edits from the host
    are never steps, and a host state restore clears the history. The history is not part of
    the saved state.

    Steps are recorded, undone and redone on the message thread; clear() may be called from any
    thread (a host restores state on a thread of its choice). A lock guards the steps, never the
    restoring itself, which runs outside it. Every change of what can be undone or redone is
    announced to the change listeners on the message thread: at once when it happens there,
    else by an asynchronous change message.
*/
class EditHistory : public juce::ChangeBroadcaster
{
public:
    static constexpr int maxSteps = 128;

    explicit EditHistory (PresetManager& owner);
    ~EditHistory() override;

    /** The state as it is now: every bank element, every parameter and the preset path. */
    EditSnapshot takeSnapshot() const;

    /** Remembers the state before an edit. */
    void beginEdit();

    /** Ends the edit begun last: records one step when the state differs from the one at
        beginEdit (the parameters are compared and later restored only for
        EditScope::patternsAndParameters). An empty name is replaced by what changed: "Length
        Change" when only pattern lengths did, else "Step Edit". Returns whether a step was
        recorded; nothing is when the history was cleared since beginEdit.
    */
    bool endEdit (const juce::String& name, EditScope scope);

    /** Puts back the state before the last step done, or after the next step undone, then tells
        the host. Return false when there is nothing to undo or redo.
    */
    bool undo();
    bool redo();

    bool canUndo() const;
    bool canRedo() const;

    /** The name of the step undo or redo would take back or do again; empty when none. */
    juce::String getUndoName() const;
    juce::String getRedoName() const;

    /** Forgets every step. Safe to call from any thread. */
    void clear();

    /** Steps held (done and undone). */
    int getNumSteps() const;

    /** Bytes held by all steps: their snapshots and names. */
    std::size_t getStoredBytes() const;

private:
    struct Step
    {
        juce::String name;
        EditScope scope = EditScope::patterns;
        EditSnapshot before, after;
    };

    bool restore (bool backwards);
    void announceChange();
    void applySnapshot (const EditSnapshot& snapshot, EditScope scope);

    PresetManager& presetManager;

    juce::CriticalSection lock;
    std::deque<Step> steps;
    std::size_t done = 0; // steps[0 .. done) are done, the rest undone
    EditSnapshot pending;
    std::uint64_t pendingGeneration = 0;
    std::uint64_t generation = 1; // raised by every clear

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};
} // namespace korvalith
