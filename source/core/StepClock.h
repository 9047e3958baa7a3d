#pragma once

#include <cstdint>

namespace korvalith
{
/** Step lengths of one block, in samples. The clock keeps one set in 32-bit floats and one in
    64-bit floats and counts with whichever the pair length allows (see StepClock).
*/
template <typename Real>
struct StepGeometry
{
    Real pairLength {};       // samples in one pair of steps
    Real firstLength {};      // first (even) step of a pair: swing x pairLength
    Real secondLength {};     // second (odd) step of a pair: (1 - swing) x pairLength
    Real firstReciprocal {};  // 1 / firstLength
    Real secondReciprocal {}; // 1 / secondLength
    Real cycleLength {};      // pairLength x length: one cycle of 2 x length steps
};

/** Where the clock stands inside its cycle. */
template <typename Real>
struct StepPosition
{
    Real phase {};      // samples elapsed in the current pair
    int pairBase = 0;   // step number of the first step of the current pair: 0, 2, 4 ... 2 x length - 2
    int secondHalf = 0; // 1 while the phase lies in the second step of the pair
};

/** The step clock: decides for every sample which step of the pattern plays and how far into the
    step the sample lies.

    Steps are counted in pairs so that swing can lengthen one step of each pair and shorten the
    other. The phase counts samples in 32-bit floats, as long as the pair is short enough for
    phase + 1 to be exact (up to 2^24 samples, about 350 seconds at 48 kHz). Longer pairs (slow
    tempos, long steps, high sample rates) would stop a float phase from advancing, so for those the
    clock counts in 64-bit floats instead.

    Plain values, audio thread only.
*/
class StepClock
{
public:
    /** Longest pair counted in 32-bit floats: below it every phase + 1 is exact. */
    static constexpr float kLongestSinglePrecisionPair = 16777216.0f;

    /** Pairs are never shorter than this (a tempo or sample rate so extreme that a step would be
        shorter than a sample); a shorter pair would let the phase grow without bound.
    */
    static constexpr float kShortestPair = 2.0f;

    /** Pairs are never longer than this, so that the 64-bit phase and the cycle stay exact. */
    static constexpr double kLongestPair = 1099511627776.0; // 2^40

    /** Stores the sample rate (a positive, finite value). */
    void setSampleRate (float newSampleRate) noexcept { sampleRate = newSampleRate; }
    float getSampleRate() const noexcept { return sampleRate; }

    /** Computes the step lengths for a block.
        @param ratio          step length as a fraction of a whole note (numerator / denominator)
        @param tempo          tempo in beats per minute, positive and finite
        @param swing          share of the pair taken by its first step, 0.2 to 0.8
        @param patternLength  steps of the pattern, 1 to 32
        A count left beyond the new cycle (the pattern shrank) starts again at step 0.
    */
    void setGeometry (double ratio, float tempo, float swing, int patternLength) noexcept;

    /** Places the clock where it would be had it run from musical position 0 at the current
        geometry: the host position ppq (quarter notes, finite) at tempo bpm (positive, finite)
        is turned into samples, wrapped into one cycle, and the clock is advanced that many
        samples from the start of the cycle. Returns the number of samples advanced.
    */
    std::int64_t resynchronise (double ppq, double bpm) noexcept;

    /** Back to the start of the cycle: phase 0, first step of the first pair. */
    void restart() noexcept;

    /** Advances by the given number of samples, with exactly the result that as many calls of
        advanceOneSample() would give; the cost does not grow with the count.
    */
    void advance (std::int64_t numSamples) noexcept;

    /** Advances by one sample. */
    void advanceOneSample() noexcept;

    /** Writes the step index (0 to length - 1) and the step fraction (0 to 1) of each of
        numSamples samples, advancing the clock after each.
    */
    void run (std::int32_t* stepIndices, float* stepFractions, int numSamples) noexcept;

    /** Step index the next sample will play. */
    int getStepIndex() const noexcept;

    double getPhase() const noexcept;
    int getPairBase() const noexcept { return pairBase; }
    int getSecondHalf() const noexcept { return secondHalf; }
    int getLength() const noexcept { return length; }
    double getPairLength() const noexcept;
    double getFirstLength() const noexcept;
    double getSecondLength() const noexcept;
    double getCycleLength() const noexcept;

    /** True when the current pair is too long for a 32-bit phase and the clock counts in 64 bits. */
    bool countsInDoublePrecision() const noexcept { return doublePrecision; }

private:
    template <typename Real>
    StepPosition<Real> loadPosition() const noexcept;

    template <typename Real>
    void storePosition (const StepPosition<Real>& position) noexcept;

    float sampleRate = 0.0f;
    int length = 16;
    bool doublePrecision = false;

    StepGeometry<float> singleGeometry;
    StepGeometry<double> doubleGeometry;

    // The phase is kept in 64 bits; while the clock counts in 32 bits it always holds a value
    // that a 32-bit float represents exactly.
    double phase = 0.0;
    int pairBase = 0;
    int secondHalf = 0;
};
} // namespace korvalith
