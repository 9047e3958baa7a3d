/*
 * Keeps a line of before and after snapshots, split by done into steps that can be undone and
 * steps that can be redone. An Edit takes a snapshot when it starts; record compares it with the
 * state at the end and adds a step if they differ. restore moves done by one and puts a snapshot
 * back through the access functions. The lock covers steps, done and generation, because clear may
 * come from another thread.
 */
#include "EditHistory.h"

namespace korvalith
{
EditHistory::EditHistory (Access stateAccess) :
    access (std::move (stateAccess))
{
}

EditHistory::~EditHistory()
{
    // An edit still open would call record through its reference when it ends, after the history
    // is gone.
    jassert (openEdit == nullptr);
}

//==============================================================================
EditHistory::Edit::Edit (EditHistory& owner, juce::String stepName, EditScope editScope) :
    history (owner),
    name (std::move (stepName)),
    scope (editScope),
    outer (owner.openEdit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (outer != nullptr)
        history.record (*outer);

    // Open edits form a stack linked by outer, and end() puts openEdit back to outer, so an inner
    // edit has to end before the one around it.
    history.openEdit = this;
    startAgain();
}

EditHistory::Edit::~Edit()
{
    end();
}

bool EditHistory::Edit::end()
{
    // The exchange lets only the first call record, so the destructor does nothing after an
    // explicit end().
    if (! std::exchange (open, false))
        return false;

    const auto recorded = history.record (*this);
    history.openEdit = outer;

    // The inner changes already have their own step; without a new start the outer edit would
    // record them again.
    if (outer != nullptr)
        outer->startAgain();

    return recorded;
}

void EditHistory::Edit::startAgain()
{
    before = history.access.takeSnapshot();
    const juce::ScopedLock sl (history.lock);
    generation = history.generation;
}

//==============================================================================
bool EditHistory::record (Edit& edit, bool tellHost)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto now = access.takeSnapshot();
    auto recorded = false;

    {
        const juce::ScopedLock sl (lock);

        // A restore since the edit started: the state before it belongs to another document.
        const auto current = edit.generation == generation;
        // Taken over even when it was stale, so that later changes of the same edit can be
        // recorded again.
        edit.generation = generation;

        if (current && edit.before.differsFrom (now, edit.scope))
        {
            // A new step replaces the undone ones: with 5 steps and 3 done, the last 2 go, the new
            // one is added and done becomes 4.
            steps.erase (steps.begin() + (std::ptrdiff_t) done, steps.end());
            steps.push_back ({ edit.name, edit.scope, std::move (edit.before), now });

            while (steps.size() > (std::size_t) maxSteps)
                steps.pop_front();

            done = steps.size();
            recorded = true;
        }
    }

    edit.before = std::move (now);

    if (recorded)
    {
        announceChange();

        if (tellHost)
            access.tellHost (edit.scope);
    }

    return recorded;
}

void EditHistory::announceChange()
{
    // On the message thread the editor's buttons follow at once, before the next click.
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendSynchronousChangeMessage();
    else
        sendChangeMessage();
}

bool EditHistory::undo() { return restore (true); }
bool EditHistory::redo() { return restore (false); }

bool EditHistory::restore (bool backwards)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A press still held: what it changed so far becomes a step of its own, first. The host
    // hears of it with the undo or redo, once; alone when there is nothing to redo.
    const auto committed = openEdit != nullptr && record (*openEdit, false);
    EditSnapshot target;
    auto scope = EditScope::patterns;

    {
        const juce::ScopedLock sl (lock);

        // A press just recorded has dropped the undone steps, so redo stops here after one, while
        // undo takes that press back.
        if (backwards ? done == 0 : done == steps.size())
        {
            if (committed)
                access.tellHost (openEdit->scope);

            return false;
        }

        // With 3 done, undo takes steps[2].before and leaves 2 done; redo then takes
        // steps[2].after and returns to 3. The snapshot is copied because a clear from another
        // thread may remove the step once the lock is released.
        const auto& step = steps[backwards ? done - 1 : done];
        target = backwards ? step.before : step.after;
        scope = step.scope;
        done = backwards ? done - 1 : done + 1;
    }

    // Outside the lock: the host hears of the parameters while this runs, and may call back.
    access.restoreSnapshot (target, scope);

    // The host is told once for both steps, so the scope has to cover parameters the held press
    // changed.
    if (committed && openEdit->scope == EditScope::patternsAndParameters)
        scope = EditScope::patternsAndParameters;

    // The rest of the press changes what was put back.
    if (openEdit != nullptr)
        openEdit->startAgain();

    announceChange();
    access.tellHost (scope);
    return true;
}

bool EditHistory::canUndo() const
{
    const juce::ScopedLock sl (lock);
    return done > 0;
}

bool EditHistory::canRedo() const
{
    const juce::ScopedLock sl (lock);
    return done < steps.size();
}

juce::String EditHistory::getUndoName() const
{
    const juce::ScopedLock sl (lock);
    return done > 0 ? steps[done - 1].name : juce::String();
}

juce::String EditHistory::getRedoName() const
{
    const juce::ScopedLock sl (lock);
    return done < steps.size() ? steps[done].name : juce::String();
}

void EditHistory::clear()
{
    {
        const juce::ScopedLock sl (lock);

        // Raised even when there are no steps: an edit may be open, and its starting snapshot must
        // not be compared with the new state.
        ++generation;

        if (steps.empty())
            return;

        steps.clear();
        done = 0;
    }

    announceChange();
}

int EditHistory::getNumSteps() const
{
    const juce::ScopedLock sl (lock);
    return (int) steps.size();
}

std::size_t EditHistory::getStoredBytes() const
{
    const auto heldBySnapshot = [] (const EditSnapshot& snapshot)
    { return snapshot.parameters.capacity() * sizeof (float) + snapshot.presetPath.getNumBytesAsUTF8() + 1; };

    const juce::ScopedLock sl (lock);
    std::size_t bytes = 0;

    for (const auto& step : steps)
        bytes += sizeof (Step) + step.name.getNumBytesAsUTF8() + 1 + heldBySnapshot (step.before) + heldBySnapshot (step.after);

    return bytes;
}
} // namespace korvalith
