/*
 * Records each editor edit as a pair of whole-state snapshots and puts one of the two back on undo
 * or redo. beginEdit parks a snapshot, endEdit pairs it with a second one as a step, and restore
 * moves the boundary between done and undone steps before writing a snapshot back. Generation
 * numbers tie the parked snapshot to its edit, so a clear or restore in between makes endEdit drop
 * it. The lock covers the steps, the boundary and the parked snapshot; snapshots are taken and
 * applied outside it.
 */
#include "EditHistory.h"

#include "PresetManager.h"
#include "core/ExactlyEqual.h"

#include <cstring>

namespace korvalith
{
namespace
{
    bool sameBits (const float* a, const float* b, std::size_t count) noexcept
    {
        // An empty vector's data() may be null, which memcmp must not be given even for zero
        // bytes.
        return count == 0 || std::memcmp (a, b, count * sizeof (float)) == 0;
    }

    // Compares the bank from the first gate to its end, so it relies on the lengths lying before
    // gateIndex (0, 0).
    bool onlyLengthsDiffer (const EditSnapshot& before, const EditSnapshot& after) noexcept
    {
        const auto gates = (std::size_t) gateIndex (0, 0);
        return sameBits (before.bank.data() + gates, after.bank.data() + gates, before.bank.size() - gates);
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

        // Even if low stays at 0, 64 halvings bring high down to 2^-64.
        for (int i = 0; i < 64 && low < high; ++i)
        {
            const auto middle = low + (high - low) * 0.5f;

            // Between neighbouring floats the midpoint rounds onto one of them, so the range
            // cannot shrink further.
            if (middle <= low || middle >= high)
                break;

            // Needs a map that rises; an equal result moves high, so low only takes positions that
            // map below the value.
            if (parameter.convertFrom0to1 (middle) < plain)
                low = middle;
            else
                high = middle;
        }

        // low can match only if it never left 0, since every midpoint stored there mapped below
        // the value.
        return exactlyEqual (parameter.convertFrom0to1 (low), plain) ? low : high;
    }
} // namespace

bool EditSnapshot::sameBankAndPath (const EditSnapshot& other) const noexcept
{
    return sameBits (bank.data(), other.bank.data(), bank.size()) && presetPath == other.presetPath;
}

bool EditSnapshot::sameParameters (const EditSnapshot& other) const noexcept
{
    // The size check comes first because sameBits reads the same count from both vectors.
    return parameters.size() == other.parameters.size()
        && sameBits (parameters.data(), other.parameters.data(), parameters.size());
}

//==============================================================================
EditHistory::EditHistory (PresetManager& owner) :
    presetManager (owner)
{
}

EditHistory::~EditHistory() = default;

EditSnapshot EditHistory::takeSnapshot() const
{
    EditSnapshot snapshot;

    // Without a bank the array keeps its zeros, so two such snapshots still compare equal.
    if (presetManager.bank != nullptr)
        for (std::size_t i = 0; i < snapshot.bank.size(); ++i)
            snapshot.bank[i] = presetManager.bank[i].load();

    // Values are stored by position only, so applySnapshot must walk the parameters in this order
    // with this same filter.
    for (auto* parameter : presetManager.parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            snapshot.parameters.push_back (plainValue (presetManager.parameters, *ranged));

    snapshot.presetPath = presetManager.getCurrentPresetPath();
    return snapshot;
}

// A second call without an endEdit between them replaces the first snapshot.
void EditHistory::beginEdit()
{
    auto snapshot = takeSnapshot();
    const juce::ScopedLock sl (lock);
    pending = std::move (snapshot);
    pendingGeneration = generation;
}

bool EditHistory::endEdit (const juce::String& name, EditScope scope)
{
    auto after = takeSnapshot();

    {
        const juce::ScopedLock sl (lock);

        // A restore since the edit began: the state before it belongs to another document.
        if (pendingGeneration != generation)
            return false;

        // generation starts at 1 and only counts up, so 0 means nothing is pending and a second
        // endEdit records nothing.
        pendingGeneration = 0;
        const auto withParameters = scope == EditScope::patternsAndParameters;

        // With patterns scope, a parameter that moved during the edit does not make a step by
        // itself.
        if (pending.sameBankAndPath (after) && (! withParameters || pending.sameParameters (after)))
            return false;

        Step step;
        // The name has to be chosen before the moves below empty both snapshots.
        step.name = name.isNotEmpty() ? name : (onlyLengthsDiffer (pending, after) ? "Length Change" : "Step Edit");
        step.scope = scope;
        step.before = std::move (pending);
        step.after = std::move (after);

        // A new edit discards what could be redone: with 5 steps and done at 3, steps 3 and 4 go
        // and the new one takes index 3.
        steps.erase (steps.begin() + (std::ptrdiff_t) done, steps.end());
        steps.push_back (std::move (step));

        while (steps.size() > (std::size_t) maxSteps)
            steps.pop_front();

        // Counted after trimming: a 129th step pushes out the oldest and done stays at 128.
        done = steps.size();
    }

    announceChange();
    return true;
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

    EditSnapshot target;
    auto scope = EditScope::patterns;

    {
        const juce::ScopedLock sl (lock);

        if (backwards ? done == 0 : done == steps.size())
            return false;

        // With done at 3, undo takes steps[2].before and leaves 2, while redo takes steps[3].after
        // and leaves 4.
        const auto& step = steps[backwards ? done - 1 : done];
        // Copied, because clear() on another thread may destroy the step once the lock is
        // released.
        target = backwards ? step.before : step.after;
        scope = step.scope;
        done = backwards ? done - 1 : done + 1;

        // An edit begun before this (a press still held) no longer starts from what is there.
        pendingGeneration = 0;
    }

    // Outside the lock: the host hears of the parameters while this runs, and may call back.
    applySnapshot (target, scope);
    presetManager.notifyHostOfEdit (scope);
    announceChange();
    return true;
}

void EditHistory::applySnapshot (const EditSnapshot& snapshot, EditScope scope)
{
    if (presetManager.bank != nullptr)
        for (std::size_t i = 0; i < snapshot.bank.size(); ++i)
            presetManager.bank[i].store (snapshot.bank[i]);

    if (presetManager.getCurrentPresetPath() != snapshot.presetPath)
        presetManager.setCurrentPresetPath (snapshot.presetPath);

    // The snapshot holds parameters in either scope, but a patterns step leaves the current ones
    // alone.
    if (scope != EditScope::patternsAndParameters)
        return;

    // Each parameter that differs changes as the host sees an edit in the editor: inside a
    // gesture of its own.
    std::size_t index = 0;

    for (auto* parameter : presetManager.parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        if (index >= snapshot.parameters.size())
            break;

        // The index advances before the equality test, so skipped parameters still use up their
        // slot.
        const auto plain = snapshot.parameters[index++];

        if (exactlyEqual (plainValue (presetManager.parameters, *ranged), plain))
            continue;

        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (normalisedValueFor (*ranged, plain));
        ranged->endChangeGesture();
    }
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

        // Raised even when there are no steps, since an edit may already have begun on an empty
        // history.
        ++generation;
        pendingGeneration = 0;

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
    // Counts only storage outside the Step object; the bank arrays are already part of sizeof
    // (Step).
    const auto heldBySnapshot = [] (const EditSnapshot& snapshot)
    { return snapshot.parameters.capacity() * sizeof (float) + snapshot.presetPath.getNumBytesAsUTF8() + 1; };

    const juce::ScopedLock sl (lock);
    std::size_t bytes = 0;

    for (const auto& step : steps)
        bytes += sizeof (Step) + step.name.getNumBytesAsUTF8() + 1 + heldBySnapshot (step.before) + heldBySnapshot (step.after);

    return bytes;
}
} // namespace korvalith
