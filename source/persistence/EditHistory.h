#pragma once

#include "EditSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace korvalith
{
/** The undo history of one processor: one step per edit made in the editor (a canvas press, a
    pattern-menu item, a preset loaded or saved with the preset strip), each holding the state
    before and after it. Undo and redo put one of the two back and tell the host once.

    The history knows the state only through the three functions it is given: one that takes a
    snapshot of it, one that puts a snapshot back, and one that tells the host of a change made
    outside a host call.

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

    struct Access
    {
        std::function<EditSnapshot()> takeSnapshot;
        std::function<void (const EditSnapshot&, EditScope)> restoreSnapshot;
        std::function<void (EditScope)> tellHost;
    };

    explicit EditHistory (Access stateAccess);
    ~EditHistory() override;

    /** One edit, from its start to its end: made before the edit changes anything, ended (by
        end() or when it goes) once the edit is done. Ending it records one step named as given
        when the state differs from that at its start (the parameters count only for
        EditScope::patternsAndParameters) and then tells the host once; nothing is recorded when
        the history was cleared in between.

        An undo or redo asked for while an edit is open (a press still held) first ends what it
        changed so far as a step of its own; the rest of the edit starts from the state the undo
        or redo put back. An edit made while another is open ends the open one's part so far the
        same way. Message thread only; the history must outlive its edits.
    */
    class Edit
    {
    public:
        Edit (EditHistory& history, juce::String name, EditScope scope);
        ~Edit();

        /** Ends the edit; returns whether a step was recorded. Later calls do nothing. */
        bool end();

    private:
        friend class EditHistory;

        /** From now on the edit starts from the state as it is now. */
        void startAgain();

        EditHistory& history;
        const juce::String name;
        const EditScope scope;
        EditSnapshot before;
        std::uint64_t generation = 0;
        Edit* outer = nullptr;
        bool open = true;

        JUCE_DECLARE_NON_COPYABLE (Edit)
        JUCE_DECLARE_NON_MOVEABLE (Edit)
    };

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

    /** Records what an edit changed since it started (if anything), telling the host when asked
        to, and starts it again from now.
    */
    bool record (Edit& edit, bool tellHost = true);
    bool restore (bool backwards);
    void announceChange();

    const Access access;

    juce::CriticalSection lock;
    std::deque<Step> steps;
    std::size_t done = 0;         // steps[0 .. done) are done, the rest undone
    std::uint64_t generation = 1; // raised by every clear
    Edit* openEdit = nullptr;

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};
} // namespace korvalith
