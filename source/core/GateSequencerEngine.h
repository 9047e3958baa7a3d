#pragma once

#include "GateLagFilter.h"
#include "ParameterLimits.h"
#include "ParameterSmoother.h"
#include "PatternBank.h"
#include "SliceLevelMeter.h"
#include "StepClock.h"
#include "TransportTracker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace korvalith
{
/** Parameter values the engine reads once per block (raw, denormalised values). */
struct EngineParameters
{
    float patternNumber = ParameterTable::patternNumber.defaultValue;
    float rateNumerator = ParameterTable::rateNumerator.defaultValue;
    float rateDenominator = ParameterTable::rateDenominator.defaultValue;
    float swing = ParameterTable::swing.defaultValue;
    float gateTime = ParameterTable::gateTime.defaultValue;
    float gateTie = ParameterTable::gateTie.defaultValue;
    float gateLag = ParameterTable::gateLag.defaultValue;
    float gateIntensity = ParameterTable::gateIntensity.defaultValue;
};

/** The host transport at the start of a block; absent values are left empty. */
struct TransportSnapshot
{
    bool hasPpq = false;
    double ppq = 0.0;
    bool hasBpm = false;
    double bpm = 120.0;
    bool hasTimeInSamples = false;
    juce::int64 timeInSamples = 0;
    bool isPlaying = false;
};

/** The gate sequencer: step clock, transport tracking, smoothing, lag filter and gain. Runs on the
    audio thread only; prepare() is called while processing is stopped, requestReset() on any
    thread (hosts reset from their own thread, while the audio thread may still be running).

    Each block reads the transport and the parameters once, runs the step clock sample by sample,
    turns the steps of the selected pattern into a smoothed gain and multiplies the audio by it.
    Whatever the host, the parameters or the pattern bank hold, the engine's own state stays
    finite: out-of-range values are brought into range before they are used.
*/
class GateSequencerEngine
{
public:
    /** Tempo used when the host gives none, or one that is not a positive, finite number. */
    static constexpr double kDefaultTempo = 120.0;

    /** Host tempos are held inside this range. */
    static constexpr double kMinimumTempo = 1.0e-3;
    static constexpr double kMaximumTempo = 1.0e6;

    /** Gate values beyond this magnitude (only a damaged pattern holds them) are limited to it. */
    static constexpr float kGateLimit = 1.0e6f;

    /** Lanes are never longer than this; longer blocks are processed in pieces. */
    static constexpr int kLongestLane = 65536;

    /** Lane length used when a host announces no usable maximum block size. */
    static constexpr int kFallbackLaneLength = 1024;

    /** Allocates the lanes and sets the coefficients for a sample rate and maximum block size.
        A sample rate that is not a positive, finite number leaves the engine unprepared.
    */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Makes the next block start the smoothers and the lag filter from their current inputs.
        Safe on any thread: it only sets an atomic flag that the next block clears.
    */
    void requestReset() noexcept;

    /** True once prepare() has succeeded; until then blocks pass the input through. */
    bool isPrepared() const noexcept { return prepared; }

    /** Samples each lane holds (the longest piece of a block processed at once). */
    int getLaneLength() const noexcept { return laneLength; }

    /** Gates one block in place.
        @param buffer             the host's audio, processed in place
        @param numInputChannels   input channels of the bus layout
        @param numOutputChannels  output channels of the bus layout
        @param transport          the host transport at the block start
        @param parameters         the raw parameter values
        @param bank               the pattern bank
        @param hostTempo          receives the tempo this block uses
        @param currentStep        receives the step playing at the block's first sample
    */
    void process (juce::AudioBuffer<float>& buffer,
                  int numInputChannels,
                  int numOutputChannels,
                  const TransportSnapshot& transport,
                  const EngineParameters& parameters,
                  const PatternBank& bank,
                  std::atomic<float>& hostTempo,
                  std::atomic<int>& currentStep) noexcept;

    /** Where the levels of the audio per slice of each step go while a view shows them; not
        owned. Set while processing is stopped.
    */
    void setSliceLevels (SliceLevels* levels) noexcept { meter.setLevels (levels); }

    /** The step clock, for inspection. */
    const StepClock& getStepClock() const noexcept { return clock; }

    /** Lanes of the last piece processed, for inspection (getLaneLength() elements each). */
    const std::int32_t* getStepIndexLane() const noexcept { return stepIndexLane.data(); }
    const float* getStepFractionLane() const noexcept { return stepFractionLane.data(); }
    const float* getGateTimeLane() const noexcept { return gateTimeLane.data(); }

    /** The values one block runs with, read from the parameters and the bank and brought into
        their ranges.
    */
    struct BlockSettings
    {
        int pattern {};
        int length {};
        double ratio {};
        float swing {};
        float gateTime {};
        float gateLag {};
        float intensity {};
        bool tie {};
    };

    /** Reads the settings of a block. */
    static BlockSettings readSettings (const EngineParameters& parameters, const PatternBank& bank) noexcept;

    /** The tempo a block uses: the host's, or the default when absent or unusable. */
    static double tempoOf (const TransportSnapshot& transport) noexcept;

    /** The host position in quarter notes, 0 when absent or not finite. */
    static double positionOf (const TransportSnapshot& transport) noexcept;

    /** A gate value as the engine uses it: a non-finite one as 0, others limited to kGateLimit. */
    static float usableGate (float gate) noexcept;

private:
    /** The channels a piece is written to: each output in place, the right one fed from the left
        input when the input is mono. Null where the layout has no such output.
    */
    struct PieceChannels
    {
        float* left = nullptr;
        float* right = nullptr;
        const float* rightSource = nullptr;
    };

    void processPiece (juce::AudioBuffer<float>& buffer,
                       int start,
                       int numSamples,
                       int numInputChannels,
                       int numOutputChannels,
                       const BlockSettings& settings,
                       const PatternBank& bank,
                       std::atomic<int>* currentStep) noexcept;

    /** The piece with every smoother settled (see ParameterSmoother::isSettled): the gains for a
        constant gate time, the lag filter at one lag time, then the intensity and the audio, which
        is measured into the slice levels in the same pass when metered is not null.
    */
    void processSettled (const PieceChannels& channels, const BlockSettings& settings, const PatternBank& bank, int numSamples, const SliceLevelMeter::PiecePosition* metered) noexcept;

    /** The settled pass over the gains of the lag filter, measured into the slice levels as it
        goes; from sameGainFrom on, every gain is the same. Kept out of processSettled, whose own
        pass the compiler then lays out as it did.
    */
    [[gnu::noinline]] void gateMetered (const PieceChannels& channels, const SliceLevelMeter::PiecePosition& position, int sameGainFrom) noexcept;

    /** The gating pass over samples from..to, which also gives the peaks of the samples it read
        and of those it wrote. With an intensity, the gains are the lag filter's, before the
        intensity, and all the same from sameGainFrom on; without one (appliesIntensity false), they
        are the gains to apply, as the gliding pass leaves them.
    */
    template <bool appliesIntensity>
    static SliceLevelMeter::Peaks gateMeasuring (const PieceChannels& channels, const float* gains, float intensity, int from, int to, int sameGainFrom) noexcept;

    /** The piece while a smoother glides: smoothers, gains, lag filter, intensity and audio in one
        pass per sample, with exactly the arithmetic of the settled path's separate passes; or,
        leavesGains, the same pass leaving the gains to apply in the gain lane and the audio as it is.
    */
    template <bool leavesGains>
    void processGliding (const PieceChannels& channels, const BlockSettings& settings, const PatternBank& bank) noexcept;

    /** The gliding pass, measured into the slice levels: the gains it leaves are applied by a pass
        that measures the audio as it goes. Kept out of processPiece like gateMetered.
    */
    [[gnu::noinline]] void glideMetered (const PieceChannels& channels, const BlockSettings& settings, const PatternBank& bank, const SliceLevelMeter::PiecePosition& position) noexcept;

    template <bool gateTimeGlides, bool lagGlides, bool intensityGlides, bool leavesGains>
    void glide (const PieceChannels& channels, const BlockSettings& settings, const PatternBank& bank) noexcept;

    /** The raw gains of the piece at one gate time, into the gain lane. */
    void computeGains (float gateTime, const BlockSettings& settings, const PatternBank& bank) noexcept;

    /** The gate of a step and whether it is tied to the next one (stays open for its whole length). */
    static float stepGate (const std::atomic<float>* gates, int step, const BlockSettings& settings, bool& tied) noexcept;

    /** The gate rule: a step's raw gain at a fraction of its length. A tied step stays open; an
        untied one closes once the fraction passes the gate time (a fraction equal to it is open).
    */
    static float gateGain (float gate, bool tied, float fraction, float gateTime) noexcept
    {
        return tied || ! (fraction > gateTime) ? gate : 0.0f;
    }

    /** The depth of the cut: 1 - intensity x (1 - gain), as (gain - 1) x intensity + 1. */
    static float withIntensity (float gain, float intensity) noexcept { return (gain - 1.0f) * intensity + 1.0f; }

    static void passThrough (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels) noexcept;

    bool prepared = false;
    std::atomic<bool> resetPending { false };
    int laneLength = 0;

    StepClock clock;
    TransportTracker tracker;
    ParameterSmoother gateTimeSmoother;
    ParameterSmoother gateLagSmoother;
    ParameterSmoother intensitySmoother;
    GateLagFilter lagFilter;
    SliceLevelMeter meter;

    std::vector<float> gateTimeLane;
    std::vector<std::int32_t> stepIndexLane;
    std::vector<std::int32_t> runEndLane; // where each run of equal steps of the piece ends
    int numRuns = 0;
    std::vector<float> stepFractionLane;
    std::vector<float> gainLane;
};
} // namespace korvalith
