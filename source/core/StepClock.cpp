#include "StepClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

    /** A bound below which x + i is exact for every whole number i: 2^digits times the lowest set
        bit of x (2^digits itself when x is a whole number). Every sum below it is a multiple of
        that bit with fewer significant bits than the type holds.
    */
    template <typename Real>
    Real exactCountLimit (Real x) noexcept
    {
        constexpr int digits = std::numeric_limits<Real>::digits;
        const Real wholeLimit = std::ldexp (Real (1), digits);

        if (x == std::floor (x))
            return wholeLimit;

        int exponent = 0;
        const Real mantissa = std::frexp (x, &exponent);
        auto significand = (unsigned long long) std::ldexp (mantissa, digits);
        int lowestBit = 0;

        while ((significand & 1u) == 0)
        {
            significand >>= 1;
            ++lowestBit;
        }

        return std::ldexp (wholeLimit, exponent - digits + lowestBit);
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
            {
                const Real ceiling = std::min (exactCountLimit (start), geometry.pairLength);
                const double room = std::ceil ((double) ceiling - (double) start) - 1.0;

                if (room > 0.0)
                    stretch = (std::int64_t) std::min (room, (double) count);

                // The estimate may be one off; start + stretch is checked in the clock's own type,
                // where the comparison with a representable bound cannot be fooled by rounding.
                while (stretch > 0 && ! (start + (Real) stretch < ceiling))
                    --stretch;
            }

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

    template <typename Real>
    void runClock (StepPosition<Real>& position,
                   const StepGeometry<Real>& geometry,
                   int length,
                   std::int32_t* stepIndices,
                   float* stepFractions,
                   int numSamples) noexcept
    {
        auto state = position;

        for (int i = 0; i < numSamples; ++i)
        {
            auto step = state.pairBase + state.secondHalf;

            if (step >= length)
                step -= length;

            stepIndices[i] = step;

            stepFractions[i] = (float) (state.phase < geometry.firstLength
                                            ? state.phase * geometry.firstReciprocal
                                            : (state.phase - geometry.firstLength) * geometry.secondReciprocal);

            advanceOnce (state, geometry, length);
        }

        position = state;
    }
} // namespace

//==============================================================================
void StepClock::setGeometry (double ratio, float tempo, float swing, int patternLength) noexcept
{
    length = patternLength;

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
    // The pattern may have shrunk since the last block.
    if (pairBase >= 2 * length)
        pairBase = 0;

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
