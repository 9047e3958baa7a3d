// Cost of processBlock per sample frame (stereo, 48 kHz) beside a floor loop that does only the
// unavoidable work of a gate: copy in, a two-stage one-pole filter with a constant coefficient,
// multiply, copy out. Each processBlock benchmark measures the floor for its own block size in the
// same run, in turns with the processor (seven turns each, the best of each kept, timed in the
// thread's own CPU time so that other processes on the machine do not count), and reports the
// ratio. The processor is measured in the states users live in: fresh, automated in every block,
// steady after one move of each smoothed parameter has glided out, and steady after a session of
// random automation. Also the worst-case resynchronisation of the step clock.

#include "core/PluginProcessor.h"
#include "core/StepClock.h"

#include "BenchmarkRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;

/** A host that plays on and on, its position moving with every block. */
class PlayingHost : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setTimeInSamples (songSample);
        position.setPpqPosition ((double) songSample / sampleRate * bpm / 60.0);
        position.setBpm (bpm);
        position.setIsPlaying (true);
        return position;
    }

    juce::int64 songSample = 0;
    double bpm = 120.0;
    double sampleRate = kSampleRate;
};

/** The floor: what any gate with smoothed edges has to do for a stereo block. */
class FloorLoop
{
public:
    explicit FloorLoop (int blockSize) :
        inputLeft ((std::size_t) blockSize),
        inputRight ((std::size_t) blockSize),
        gains ((std::size_t) blockSize),
        outputLeft ((std::size_t) blockSize),
        outputRight ((std::size_t) blockSize)
    {
        for (std::size_t i = 0; i < gains.size(); ++i)
            gains[i] = (i / 97) % 2 == 0 ? 1.0f : 0.0f;
    }

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto n = buffer.getNumSamples();
        const auto bytes = sizeof (float) * (std::size_t) n;
        std::memcpy (inputLeft.data(), buffer.getReadPointer (0), bytes);
        std::memcpy (inputRight.data(), buffer.getReadPointer (1), bytes);

        auto first = stage1;
        auto second = stage2;
        auto* gain = outputRight.data(); // scratch for the smoothed gain until the multiply

        for (int i = 0; i < n; ++i)
        {
            first = (gains[(std::size_t) i] - first) * coefficient + first;
            second = (first - second) * coefficient + second;
            gain[i] = second;
        }

        stage1 = first;
        stage2 = second;

        for (int i = 0; i < n; ++i)
        {
            outputLeft[(std::size_t) i] = gain[i] * inputLeft[(std::size_t) i];
            outputRight[(std::size_t) i] = gain[i] * inputRight[(std::size_t) i];
        }

        std::memcpy (buffer.getWritePointer (0), outputLeft.data(), bytes);
        std::memcpy (buffer.getWritePointer (1), outputRight.data(), bytes);
    }

private:
    std::vector<float> inputLeft, inputRight, gains, outputLeft, outputRight;
    float stage1 = 0.0f;
    float stage2 = 0.0f;
    float coefficient = 0.02066f;
};

juce::AudioBuffer<float> makeSignal (int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, 0.5f * std::sin (0.01f * (float) i + (float) channel));

    return buffer;
}

/** Nanoseconds of CPU time this thread has used. */
double threadNanoseconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}

/** Frames timed in one turn at a block size. */
int framesPerTurn (int blockSize)
{
    return std::max (1 << 18, blockSize * 64);
}

/** Nanoseconds per frame of one turn: blocks of blockSize frames, each processed by processBlock. */
template <typename ProcessBlock>
double timeTurn (int blockSize, ProcessBlock&& processBlock)
{
    const auto blocks = framesPerTurn (blockSize) / blockSize;
    const auto start = threadNanoseconds();

    for (int block = 0; block < blocks; ++block)
        processBlock();

    return (threadNanoseconds() - start) / ((double) blocks * blockSize);
}

/** The best per-frame times of the floor and of a processor, measured in alternating turns. */
struct TurnResult
{
    double floor = 1.0e30;
    double measured = 1.0e30;
};

template <typename ProcessBlock>
TurnResult timeAgainstFloor (int blockSize, ProcessBlock&& processBlock)
{
    FloorLoop floor (blockSize);
    auto buffer = makeSignal (blockSize);
    TurnResult result;

    const auto processFloorBlock = [&]
    {
        floor.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    };

    for (int turn = 0; turn < 7; ++turn)
    {
        result.floor = std::min (result.floor, timeTurn (blockSize, processFloorBlock));
        result.measured = std::min (result.measured, timeTurn (blockSize, processBlock));
    }

    return result;
}

void setRaw (KorvalithTemplateAudioProcessor& processor, const juce::String& identifier, float value)
{
    processor.parameters.getRawParameterValue (identifier)->store (value);
}

/** A processor playing a pattern with open and closed steps at 48 kHz, sixteenths, 120 BPM. */
struct PlayingProcessor
{
    explicit PlayingProcessor (int blockSize, bool tie)
    {
        processor.setPlayHead (&host);
        processor.prepareToPlay (kSampleRate, blockSize);

        const float gates[] { 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0 };
        processor.patternBank[(std::size_t) korvalith::lengthIndex (0)].store (16.0f);

        for (int step = 0; step < 16; ++step)
            processor.patternBank[(std::size_t) korvalith::gateIndex (0, step)].store (gates[step]);

        setRaw (processor, korvalith::kParameter_GateTime, 50.0f);
        setRaw (processor, korvalith::kParameter_GateTie, tie ? 1.0f : 0.0f);
        setRaw (processor, korvalith::kParameter_SequencerSwing, 58.0f);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        processor.processBlock (buffer, midi);
        host.songSample += buffer.getNumSamples();
    }

    KorvalithTemplateAudioProcessor processor;
    PlayingHost host;
    juce::MidiBuffer midi;
};

/** The state a processor is measured in. */
enum class EngineState
{
    fresh,          // the parameters never moved
    automated,      // the host moves the three smoothed parameters in every block
    gateTimeMoved,  // steady after Gate Time moved once (from 70 %) and glided out
    gateLagMoved,   // steady after Gate Lag moved once (from 50 ms) and glided out
    intensityMoved, // steady after Gate Intensity moved once (from 60 %) and glided out
    afterAutomation // steady after a session of random automation of all eight parameters
};

/** Seconds a parameter is left to glide out after its last move (a glide toward 0 at 48 kHz
    stops moving after about 4 s).
*/
constexpr double kGlideOutSeconds = 10.0;

/** Seconds of random automation before the afterAutomation state. */
constexpr double kAutomationSeconds = 20.0;

/** One block after another in a state, timed per frame against the floor; with the audio view
    shown, the processor measures the levels of every slice as it does for an open editor.
*/
void measureProcessBlock (benchmark::State& state, int blockSize, EngineState engineState, bool tie, bool viewShown)
{
    PlayingProcessor playing (blockSize, tie);

    if (viewShown)
        playing.processor.sliceLevels.addViewer();

    auto buffer = makeSignal (blockSize);
    int block = 0;

    auto& parameters = playing.processor.parameters;
    auto* gateTime = parameters.getRawParameterValue (korvalith::kParameter_GateTime);
    auto* gateLag = parameters.getRawParameterValue (korvalith::kParameter_GateLag);
    auto* intensity = parameters.getRawParameterValue (korvalith::kParameter_GateIntensity);

    const auto processOneBlock = [&]
    {
        if (engineState == EngineState::automated)
        {
            // The host automates the three smoothed parameters: their smoothers never settle.
            const auto odd = (++block & 1) != 0;
            gateTime->store (odd ? 30.0f : 70.0f);
            gateLag->store (odd ? 2.0f : 50.0f);
            intensity->store (odd ? 60.0f : 100.0f);
        }

        playing.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    };

    const auto playSeconds = [&] (double seconds, auto&& beforeEachBlock)
    {
        for (auto blocks = (int) (seconds * kSampleRate) / blockSize; blocks > 0; --blocks)
        {
            beforeEachBlock();
            processOneBlock();
        }
    };

    const auto nothing = [] {};

    // A moved parameter starts elsewhere and is moved once to the value the fresh state has, so
    // that the states differ only in the smoothers' history.
    const auto startFrom = [&] (std::atomic<float>* parameter, float start)
    {
        const auto target = parameter->load();
        parameter->store (start);

        for (int i = 0; i < 64; ++i)
            processOneBlock();

        parameter->store (target);
    };

    switch (engineState)
    {
        case EngineState::gateTimeMoved:
            startFrom (gateTime, 70.0f);
            break;
        case EngineState::gateLagMoved:
            startFrom (gateLag, 50.0f);
            break;
        case EngineState::intensityMoved:
            startFrom (intensity, 60.0f);
            break;
        case EngineState::afterAutomation:
        {
            for (int i = 0; i < 64; ++i)
                processOneBlock();

            // Every parameter moved now and then, as a host plays back a lane of automation;
            // then they return to the values the other states measure and are left to glide out.
            const juce::String identifiers[] { korvalith::kParameter_PatternNumber, korvalith::kParameter_SequencerRateN, korvalith::kParameter_SequencerRateD, korvalith::kParameter_SequencerSwing, korvalith::kParameter_GateTime, korvalith::kParameter_GateTie, korvalith::kParameter_GateLag, korvalith::kParameter_GateIntensity };
            float startValues[std::size (identifiers)];

            for (std::size_t p = 0; p < std::size (identifiers); ++p)
                startValues[p] = parameters.getRawParameterValue (identifiers[p])->load();

            std::mt19937 random (18);
            playSeconds (kAutomationSeconds,
                         [&]
                         {
                if (random() % 4 != 0)
                    return;

                const auto p = random() % std::size (identifiers);
                auto* parameter = parameters.getParameter (identifiers[p]);
                parameter->setValueNotifyingHost ((float) (random() % 1001) * 0.001f);
            });

            for (std::size_t p = 0; p < std::size (identifiers); ++p)
                setRaw (playing.processor, identifiers[p], startValues[p]);

            break;
        }
        case EngineState::fresh:
        case EngineState::automated:
            for (int i = 0; i < 64; ++i)
                processOneBlock();

            break;
    }

    if (engineState != EngineState::fresh && engineState != EngineState::automated)
        playSeconds (kGlideOutSeconds, nothing);

    for (auto _ : state)
        processOneBlock();

    const auto times = timeAgainstFloor (blockSize, processOneBlock);

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_frame"] = times.measured;
    state.counters["floor_ns_per_frame"] = times.floor;
    state.counters["ratio"] = times.measured / times.floor;

    if (viewShown)
        playing.processor.sliceLevels.removeViewer();
}

/** Arguments: block size, state (EngineState), tie (0 or 1). */
void processBlockPerFrame (benchmark::State& state)
{
    measureProcessBlock (state, (int) state.range (0), (EngineState) state.range (1), state.range (2) != 0, false);
}

/** Arguments: block size, state (EngineState), audio view shown (0 or 1); no tie. Run beside each
    other, the two halves give the view's cost on the audio thread.
*/
void processBlockWithAudioView (benchmark::State& state)
{
    measureProcessBlock (state, (int) state.range (0), (EngineState) state.range (1), false, state.range (2) != 0);
}

/** The floor loop alone, per frame. */
void floorPerFrame (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    FloorLoop floor (blockSize);
    auto buffer = makeSignal (blockSize);

    for (auto _ : state)
    {
        floor.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** One resynchronisation of the step clock at the longest steps: 16/1 at 20 BPM and 192 kHz,
    length 32, to host positions near the end of the cycle (the most samples to advance).
    Argument: swing in percent.
*/
void worstCaseResynchronisation (benchmark::State& state)
{
    const auto swing = (float) state.range (0) * 0.01f;
    korvalith::StepClock clock;
    clock.setSampleRate (192000.0f);
    clock.setGeometry (16.0, 20.0f, swing, 32);

    // The cycle is 32 pairs of 73 728 000 samples; a quarter note is 576 000 samples.
    const auto cycleInQuarters = clock.getCycleLength() / 576000.0;
    std::vector<double> positions;

    for (int i = 1; i <= 64; ++i)
        positions.push_back (cycleInQuarters - 0.37 * i / 64.0);

    std::size_t next = 0;
    std::int64_t advanced = 0;

    for (auto _ : state)
    {
        advanced += clock.resynchronise (positions[next], 20.0);
        next = (next + 1) % positions.size();
        benchmark::DoNotOptimize (advanced);
    }

    state.counters["samples_advanced"] = benchmark::Counter ((double) advanced / (double) state.iterations());
    state.counters["double_precision"] = clock.countsInDoublePrecision() ? 1.0 : 0.0;
}

/** The same with the longest pairs that still count in 32-bit floats (16/1 at 21.1 BPM, 44.1 kHz). */
void worstCaseSinglePrecisionResynchronisation (benchmark::State& state)
{
    korvalith::StepClock clock;
    clock.setSampleRate (44100.0f);
    clock.setGeometry (16.0, 21.1f, 0.73f, 32);
    const auto quarter = 44100.0 * 60.0 / 21.1;
    const auto cycleInQuarters = clock.getCycleLength() / quarter;
    std::size_t next = 0;
    std::int64_t advanced = 0;

    for (auto _ : state)
    {
        advanced += clock.resynchronise (cycleInQuarters - 0.001 * (double) (next + 1), 21.1);
        next = (next + 1) % 64;
        benchmark::DoNotOptimize (advanced);
    }

    state.counters["samples_advanced"] = benchmark::Counter ((double) advanced / (double) state.iterations());
    state.counters["double_precision"] = clock.countsInDoublePrecision() ? 1.0 : 0.0;
}

/** A whole block at 192 kHz, 16/1, 20 BPM, length 32 whose host position jumps to near the end of
    the cycle every block, so that every block resynchronises.
*/
void processBlockResynchronisingEveryBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    KorvalithTemplateAudioProcessor processor;
    PlayingHost host;
    host.sampleRate = 192000.0;
    host.bpm = 20.0;
    processor.setPlayHead (&host);
    processor.prepareToPlay (192000.0, blockSize);
    setRaw (processor, korvalith::kParameter_SequencerRateN, 16.0f);
    setRaw (processor, korvalith::kParameter_SequencerRateD, 1.0f);

    auto buffer = makeSignal (blockSize);
    juce::MidiBuffer midi;
    const juce::int64 cycle = 73728000LL * 32;
    juce::int64 jump = 0;

    for (auto _ : state)
    {
        host.songSample = cycle - 1000 - (jump++ % 100) * 1000;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (floorPerFrame)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);

BENCHMARK (processBlockPerFrame)
    ->ArgNames ({ "block", "state", "tie" })
    ->ArgsProduct ({ { 32, 64, 512, 4096 }, { 0, 1, 2, 3, 4, 5 }, { 0, 1 } });

BENCHMARK (processBlockWithAudioView)
    ->ArgNames ({ "block", "state", "view" })
    ->ArgsProduct ({ { 64, 512 }, { 0, 1, 5 }, { 0, 1 } });
BENCHMARK (worstCaseResynchronisation)->ArgName ("swing")->Arg (50)->Arg (73)->Unit (benchmark::kMicrosecond);
BENCHMARK (worstCaseSinglePrecisionResynchronisation)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockResynchronisingEveryBlock)->ArgName ("block")->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return korvalith::runBenchmarks (argc, argv);
}
