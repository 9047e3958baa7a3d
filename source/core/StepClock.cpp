#include "StepClock.h"

#include "ExactlyEqual.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvalith
{
namespace
{
    /** While the host is at most this many cycles before position 0 (a pre-roll), the position is
        brought into the cycle one cycle at a time; further out, by a single remainder.
    */
    constexpr double kMaximumCycleSteps = 64.0;

    template <typename Real>
    StepGeometry<Real> makeGeometry (Real pairLength, Real swing, int length) noexcept
    {
        StepGeometry<Real> geometry;
        geometry.pairLength = pairLength;
        geometry.firstLength = swing * pairLength;
        geometry.secondLength = (Real (1) - swing) * pairLength;
        geometry.firstReciprocal = Real (1) / geometry.firstLength;
        geometry.secondReciprocal = Real (1) / geometry.secondLength;
        geometry.cycleLength = pairLength * (Real) length;
        return geometry;
    }

    /** The advance rule for one sample. */
    template <typename Real>
    inline void advanceOnce (StepPosition<Real>& position, const StepGeometry<Real>& geometry, int length) noexcept
    {
        position.phase = position.phase + Real (1);

        if (position.phase >= geometry.pairLength)
        {
            position.phase = position.phase - geometry.pairLength;
            position.pairBase += 2;
        }

        position.secondHalf = position.phase >= geometry.firstLength ? 1 : 0;

        if (position.pairBase >= 2 * length)
            position.pairBase = 0;
    }

    /** A bound below which x + i is exact for every whole number i >= 0: 2^digits times the
        lowest set bit of x, or 2^digits itself when x is a whole number. Every sum below it is a
        multiple of that bit with no more significant bits than the type holds. 0 (no exact
        stretch) for values the clock does not count from: negative, subnormal or not finite.
    */
    inline float exactCountLimit (float x) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &x, sizeof (bits));

        if (exactlyEqual (x, 0.0f))
            return 16777216.0f;

        const auto biasedExponent = (int) (bits >> 23);

        if (biasedExponent == 0 || biasedExponent >= 255 || (bits >> 31) != 0)
            return 0.0f;

        const auto significand = (bits & 0x7FFFFFu) | 0x800000u;
        const auto limitExponent = std::min (biasedExponent - 127 + 1 + __builtin_ctz (significand), 24);

        if (limitExponent < -126)
            return 0.0f;

        const auto limitBits = (std::uint32_t) (limitExponent + 127) << 23;
        float limit = 0.0f;
        std::memcpy (&limit, &limitBits, sizeof (limit));
        return limit;
    }

    inline double exactCountLimit (double x) noexcept
    {
        std::uint64_t bits = 0;
        std::memcpy (&bits, &x, sizeof (bits));

        if (exactlyEqual (x, 0.0))
            return 9007199254740992.0;

        const auto biasedExponent = (int) (bits >> 52);

        if (biasedExponent == 0 || biasedExponent >= 2047 || (bits >> 63) != 0)
            return 0.0;

        const auto significand = (bits & 0xFFFFFFFFFFFFFull) | 0x10000000000000ull;
        const auto limitExponent = std::min (biasedExponent - 1023 + 1 + __builtin_ctzll (significand), 53);

        if (limitExponent < -1022)
            return 0.0;

        const auto limitBits = (std::uint64_t) (limitExponent + 1023) << 52;
        double limit = 0.0;
        std::memcpy (&limit, &limitBits, sizeof (limit));
        return limit;
    }

    /** The number of whole numbers i from 1 to at most cap with start + i < ceiling, where every
        such sum is exact. The estimate is checked in the clock's own type, where a comparison
        with a representable bound cannot be fooled by rounding.
    */
    template <typename Real>
    std::int64_t exactStretch (Real start, Real ceiling, std::int64_t cap) noexcept
    {
        const auto room = std::ceil ((double) ceiling - (double) start) - 1.0;

        if (! (room > 0.0) || cap <= 0)
            return 0;

        auto stretch = (std::int64_t) std::min (room, (double) cap);

        while (stretch > 0 && ! (start + (Real) stretch < ceiling))
            --stretch;

        return stretch;
    }

    /** count applications of advanceOnce, computed a stretch at a time: between two wraps the
        phase only grows by exact steps of 1, so such a stretch is one addition. Where a step of 1
        is not exact (or wraps), the rule itself is applied, so the rounding of the phase is that
        of the single steps. A cycle holds at most about 2 x length wraps, so the cost does not
        grow with count.
    */
    template <typename Real>
    void advanceMany (StepPosition<Real>& position, const StepGeometry<Real>& geometry, int length, std::int64_t count) noexcept
    {
        while (count > 0)
        {
            const Real start = position.phase;
            std::int64_t stretch = 0;

            if (start >= Real (0) && start < geometry.pairLength)
                stretch = exactStretch (start, std::min (exactCountLimit (start), geometry.pairLength), count);

            if (stretch > 0)
            {
                position.phase = start + (Real) stretch;
                position.secondHalf = position.phase >= geometry.firstLength ? 1 : 0;

                if (position.pairBase >= 2 * length)
                    position.pairBase = 0;

                count -= stretch;
            }
            else
            {
                advanceOnce (position, geometry, length);
                --count;
            }
        }
    }

    /** Writes the step index and fraction of numSamples samples, advancing after each. The
        samples of one step whose phases count up exactly are written as a stretch: one step index,
        and fractions computed from phase + i, which is the phase the single advances reach.
    */
    template <typename Real>
    void runClock (StepPosition<Real>& position,
                   const StepGeometry<Real>& geometry,
                   int length,
                   std::int32_t* stepIndices,
                   float* stepFractions,
                   int numSamples) noexcept
    {
        auto state = position;
        int i = 0;

        while (i < numSamples)
        {
            const Real start = state.phase;
            const auto inFirstStep = start < geometry.firstLength;
            int extra = 0;

            if (start >= Real (0) && start < geometry.pairLength && inFirstStep == (state.secondHalf == 0))
            {
                const auto stepEnd = inFirstStep ? geometry.firstLength : geometry.pairLength;
                const auto ceiling = std::min (exactCountLimit (start), stepEnd);
                extra = (int) exactStretch (start, ceiling, (std::int64_t) (numSamples - i - 1));
            }

            auto step = state.pairBase + state.secondHalf;

            if (step >= length)
                step -= length;

            const auto count = extra + 1;
            auto* steps = stepIndices + i;
            auto* fractions = stepFractions + i;

            for (int j = 0; j < count; ++j)
                steps[j] = step;

            if (inFirstStep)
            {
                const auto reciprocal = geometry.firstReciprocal;

                for (int j = 0; j < count; ++j)
                    fractions[j] = (float) ((start + (Real) j) * reciprocal);
            }
            else
            {
                const auto first = geometry.firstLength;
                const auto reciprocal = geometry.secondReciprocal;

                for (int j = 0; j < count; ++j)
                    fractions[j] = (float) (((start + (Real) j) - first) * reciprocal);
            }

            // The phase of the stretch's last sample, then the advance after it.
            state.phase = start + (Real) extra;
            advanceOnce (state, geometry, length);
            i += count;
        }

        position = state;
    }
} // namespace

//==============================================================================
void StepClock::setGeometry (double ratio, float tempo, float swing, int patternLength) noexcept
{
    length = patternLength;

    // The pattern may have shrunk since the last block. Checked here, where every block passes,
    // also one of 0 samples: a count left beyond the cycle would otherwise survive until the
    // length grows back and the next block would play from there instead of from step 0.
    if (pairBase >= 2 * length)
        pairBase = 0;

    auto pairLength = ((480.0f * sampleRate) * (float) ratio) / tempo;

    if (! (pairLength >= kShortestPair))
        pairLength = kShortestPair;

    const auto wasDoublePrecision = doublePrecision;
    doublePrecision = ! (pairLength <= kLongestSinglePrecisionPair);

    if (! doublePrecision)
    {
        singleGeometry = makeGeometry (pairLength, swing, length);

        if (wasDoublePrecision)
        {
            // Back from a long pair: bring the phase into the range a 32-bit phase counts in.
            if (phase > (double) kLongestSinglePrecisionPair)
                phase = std::fmod (phase, (double) pairLength);

            phase = (double) (float) phase;
        }
    }
    else
    {
        auto longPairLength = ((480.0 * (double) sampleRate) * ratio) / (double) tempo;

        if (! (longPairLength <= kLongestPair))
            longPairLength = kLongestPair;

        doubleGeometry = makeGeometry (longPairLength, (double) swing, length);
    }

    // New step lengths can move the phase into the other step of its pair; the step played next
    // must agree with the fraction computed from the same phase.
    secondHalf = phase >= getFirstLength() ? 1 : 0;
}

std::int64_t StepClock::resynchronise (double ppq, double bpm) noexcept
{
    auto position = (((double) sampleRate * 240.0) / bpm) * (ppq * 0.25);

    if (! std::isfinite (position))
        position = 0.0;

    const auto cycle = getCycleLength();

    if (! (cycle > 0.0))
    {
        restart();
        return 0;
    }

    if (position < 0.0)
    {
        if (position < -kMaximumCycleSteps * cycle)
            position = std::fmod (position, cycle);

        while (position < 0.0)
            position += cycle;
    }

    position = std::fmod (position, cycle);

    const auto count = (std::int64_t) position;
    restart();
    advance (count);
    return count;
}

void StepClock::restart() noexcept
{
    phase = 0.0;
    pairBase = 0;
    secondHalf = 0;
}

void StepClock::advance (std::int64_t numSamples) noexcept
{
    if (doublePrecision)
    {
        auto position = loadPosition<double>();
        advanceMany (position, doubleGeometry, length, numSamples);
        storePosition (position);
    }
    else
    {
        auto position = loadPosition<float>();
        advanceMany (position, singleGeometry, length, numSamples);
        storePosition (position);
    }
}

void StepClock::advanceOneSample() noexcept
{
    if (doublePrecision)
    {
        auto position = loadPosition<double>();
        advanceOnce (position, doubleGeometry, length);
        storePosition (position);
    }
    else
    {
        auto position = loadPosition<float>();
        advanceOnce (position, singleGeometry, length);
        storePosition (position);
    }
}

void StepClock::run (std::int32_t* stepIndices, float* stepFractions, int numSamples) noexcept
{
    if (doublePrecision)
    {
        auto position = loadPosition<double>();
        runClock (position, doubleGeometry, length, stepIndices, stepFractions, numSamples);
        storePosition (position);
    }
    else
    {
        auto position = loadPosition<float>();
        runClock (position, singleGeometry, length, stepIndices, stepFractions, numSamples);
        storePosition (position);
    }
}

int StepClock::getStepIndex() const noexcept
{
    auto step = (pairBase >= 2 * length ? 0 : pairBase) + secondHalf;
    return step >= length ? step - length : step;
}

double StepClock::getPhase() const noexcept
{
    return phase;
}

double StepClock::getPairLength() const noexcept
{
    return doublePrecision ? doubleGeometry.pairLength : (double) singleGeometry.pairLength;
}

double StepClock::getFirstLength() const noexcept
{
    return doublePrecision ? doubleGeometry.firstLength : (double) singleGeometry.firstLength;
}

double StepClock::getSecondLength() const noexcept
{
    return doublePrecision ? doubleGeometry.secondLength : (double) singleGeometry.secondLength;
}

double StepClock::getCycleLength() const noexcept
{
    return doublePrecision ? doubleGeometry.cycleLength : (double) singleGeometry.cycleLength;
}

template <typename Real>
StepPosition<Real> StepClock::loadPosition() const noexcept
{
    StepPosition<Real> position;
    position.phase = (Real) phase;
    position.pairBase = pairBase;
    position.secondHalf = secondHalf;
    return position;
}

template <typename Real>
void StepClock::storePosition (const StepPosition<Real>& position) noexcept
{
    phase = (double) position.phase;
    pairBase = position.pairBase;
    secondHalf = position.secondHalf;
}
} // namespace korvalith
