// The engine against the plain sample-by-sample reference of its gain path, bit for bit, over
// sessions that cover the bus layouts, sample rates, block sizes, automation of every parameter,
// pattern edits, resets, transport jumps and stops, denormal input and either floating-point mode
// on entry.

#include "GainPathReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
using enginetests::GainPathReference;

enum class Host
{
    playing,        // plays on, moving with every block
    stopsAndStarts, // every jump also stops or starts the transport
    absent          // no position at all: every transport value takes its default
};

struct Session
{
    const char* name;
    double sampleRate;
    int inputs;
    int outputs;
    int preparedBlockSize;
    std::vector<int> blockSizes; // cycled through
    int totalSamples;
    int automateEvery; // samples between moves of parameters and pattern edits (about; 0: never)
    int resetEvery;    // blocks between host resets (0: never)
    int jumpEvery;     // blocks between transport jumps (0: never)
    Host host;
    bool denormalInput;
    bool flushOnEntry; // flush-to-zero and denormals-are-zero set when the engine is called
};

constexpr unsigned int kFlushBits = 0x8040u;

/** Sets or clears the flush bits for its lifetime. */
struct CallerFloatingPointMode
{
    explicit CallerFloatingPointMode (bool flush)
    {
#if defined(__SSE__)
        _mm_setcsr (flush ? (saved | kFlushBits) : (saved & ~kFlushBits));
#endif
    }

    ~CallerFloatingPointMode()
    {
#if defined(__SSE__)
        _mm_setcsr (saved);
#endif
    }

    /** The mode's control bits (the exception flags below them are left out: arithmetic sets them). */
    static unsigned int now() { return raw() & ~0x3fu; }

    static unsigned int raw()
    {
#if defined(__SSE__)
        return _mm_getcsr();
#else
        return 0;
#endif
    }

    const unsigned int saved = raw();
};

/** Moves the parameters, edits the patterns and moves the host, the same for both sides. */
class SessionDriver
{
public:
    SessionDriver (const Session& s, unsigned int seed) :
        session (s),
        random (seed)
    {
        korvalith::fillWithStartValues (bank);

        // Any start, not only the parameters' defaults (a gate time of 100 % hides the gate rule).
        for (int kind = 0; kind < kMoveKinds; ++kind)
            move (kind);

        nextMove = session.automateEvery;
    }

    /** Everything that happens before block number `block`, which starts at sample `done`. */
    void beforeBlock (int block, int done, int numSamples)
    {
        if (session.automateEvery > 0 && done >= nextMove)
        {
            const auto moves = pick (1, 4);

            for (int i = 0; i < moves; ++i)
                move (pick (0, kMoveKinds - 1));

            nextMove = done + session.automateEvery / 2 + pick (0, session.automateEvery);
        }

        if (session.jumpEvery > 0 && block > 0 && block % session.jumpEvery == 0)
        {
            // Song position 0 (the clock at a step's first sample), pre-roll, or anywhere.
            const auto where = pick (0, 5);
            songSample = where < 2 ? 0 : (where == 2 ? -pick (1, 200000) : pick (0, 20000000));

            if (session.host == Host::stopsAndStarts)
                playing = ! playing;
        }

        transport = {};

        if (session.host != Host::absent)
        {
            transport.hasPpq = transport.hasBpm = transport.hasTimeInSamples = true;
            transport.bpm = bpm;
            transport.ppq = (double) songSample / session.sampleRate * bpm / 60.0;
            transport.timeInSamples = songSample;
            transport.isPlaying = playing;
        }

        juce::ignoreUnused (numSamples);
    }

    void afterBlock (int numSamples)
    {
        if (transport.isPlaying)
            songSample += numSamples;
    }

    /** A block of input: a tone on each channel (denormals among it when asked), and in channels
        that are outputs only, whatever a host leaves there.
    */
    juce::AudioBuffer<float> input (int numSamples)
    {
        juce::AudioBuffer<float> buffer (std::max (session.inputs, session.outputs), numSamples);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                auto value = 0.6f * std::sin (0.013f * (float) (sampleCount + i) + 1.7f * (float) channel);

                if (channel >= session.inputs)
                    value = 123.0f + (float) i; // not an input: the engine clears it
                else if (session.denormalInput && (i % 3) != 0)
                    value = ((i % 2) == 0 ? 1.0f : -1.0f) * 1.0e-40f * (float) (1 + i % 7);

                buffer.setSample (channel, i, value);
            }
        }

        sampleCount += numSamples;
        return buffer;
    }

    korvalith::PatternBank bank;
    korvalith::EngineParameters parameters;
    korvalith::TransportSnapshot transport;

private:
    int pick (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }

    /** A value of a continuous parameter: its ends or its middle half the time (where a gate time
        meets a step fraction exactly), anything between else.
    */
    float within (float low, float high)
    {
        switch (pick (0, 5))
        {
            case 0:
                return low;
            case 1:
                return high;
            case 2:
                return (low + high) * 0.5f;
            default:
                return low + (high - low) * (float) pick (0, 1000) * 0.001f;
        }
    }

    static constexpr int kMoveKinds = 11;

    /** One move: a parameter, the tempo, a pattern length or a few gates. */
    void move (int kind)
    {
        auto& p = parameters;

        switch (kind)
        {
            case 0:
                p.patternNumber = (float) pick (1, 8);
                break;
            case 1:
                p.rateNumerator = (float) pick (1, 16);
                break;
            case 2:
                p.rateDenominator = (float) pick (1, 32);
                break;
            case 3:
                p.swing = within (20.0f, 80.0f);
                break;
            case 4:
                p.gateTime = within (0.0f, 100.0f);
                break;
            case 5:
                p.gateTie = (float) pick (0, 1);
                break;
            case 6:
                p.gateLag = within (1.0f, 200.0f);
                break;
            case 7:
                p.gateIntensity = within (0.0f, 100.0f);
                break;
            case 8:
                bpm = 40.0 + pick (0, 2000) * 0.1;
                break;
            case 9:
                bank[(std::size_t) korvalith::lengthIndex (pick (0, 7))].store ((float) pick (1, 32));
                break;
            default:
            {
                const float gates[] { 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, -0.25f };

                for (int edit = pick (1, 12); edit > 0; --edit)
                    bank[(std::size_t) korvalith::gateIndex (pick (0, 7), pick (0, 31))].store (gates[pick (0, 6)]);

                break;
            }
        }
    }

    const Session& session;
    std::mt19937 random;
    int nextMove = 0;
    int sampleCount = 0;
    juce::int64 songSample = 0;
    double bpm = 120.0;
    bool playing = true;
};

/** The first sample where two blocks differ bit for bit, or an empty text. */
std::string firstDifference (const juce::AudioBuffer<float>& engine, const juce::AudioBuffer<float>& reference)
{
    for (int channel = 0; channel < engine.getNumChannels(); ++channel)
    {
        for (int i = 0; i < engine.getNumSamples(); ++i)
        {
            const auto a = engine.getSample (channel, i);
            const auto b = reference.getSample (channel, i);

            if (std::memcmp (&a, &b, sizeof (float)) != 0)
                return "channel " + std::to_string (channel) + ", sample " + std::to_string (i) + ": engine "
                    + std::to_string (a) + ", reference " + std::to_string (b);
        }
    }

    return {};
}

const Session sessions[] {
    // name, rate, in, out, prepared, blocks, samples, automate, reset, jump, host, denormal, flush
    { "stereo 48 kHz, block 512, moves far apart that glide out", 48000.0, 2, 2, 512, { 512 }, 2400000, 300000, 0, 0, Host::playing, false, true },
    { "mono 22.05 kHz, block 1", 22050.0, 1, 1, 1, { 1 }, 60000, 2500, 0, 0, Host::playing, false, false },
    { "mono to stereo 44.1 kHz, every block size, resets", 44100.0, 1, 2, 4096, { 1, 7, 64, 511, 4096, 13, 3000, 2 }, 500000, 15000, 37, 0, Host::playing, false, true },
    { "stereo 96 kHz, block 4096, dense automation", 96000.0, 2, 2, 4096, { 4096 }, 600000, 2000, 0, 0, Host::playing, false, false },
    { "stereo 192 kHz, blocks longer than prepared, jumps", 192000.0, 2, 2, 256, { 1000, 5000, 256, 257 }, 900000, 60000, 0, 20, Host::playing, false, true },
    { "stereo 88.2 kHz, blocks beyond the longest lane", 88200.0, 2, 2, 100000, { 70000, 65536, 65537, 3 }, 800000, 90000, 5, 0, Host::playing, false, false },
    { "mono to stereo 176.4 kHz, transport stops, starts and jumps", 176400.0, 1, 2, 128, { 128 }, 500000, 8000, 0, 11, Host::stopsAndStarts, false, true },
    { "stereo 48 kHz, no play head", 48000.0, 2, 2, 64, { 64 }, 300000, 5000, 0, 0, Host::absent, false, false },
    { "stereo 44.1 kHz, denormal input, flags clear on entry", 44100.0, 2, 2, 512, { 512, 100 }, 300000, 20000, 0, 0, Host::playing, true, false },
    { "mono 96 kHz, denormal input, flags set on entry", 96000.0, 1, 1, 512, { 512 }, 300000, 20000, 0, 0, Host::playing, true, true },
    { "mono to stereo 48 kHz, empty blocks and resets between", 48000.0, 1, 2, 512, { 0, 64, 0, 0, 300, 512 }, 300000, 4000, 3, 40, Host::stopsAndStarts, false, false },
    { "stereo 48 kHz, a reset after every move", 48000.0, 2, 2, 1024, { 1024 }, 1000000, 2000, 2, 0, Host::playing, false, true },
    { "stereo 48 kHz, resets and jumps in empty blocks, moves in every block", 48000.0, 2, 2, 64, { 0, 64 }, 640000, 1, 2, 2, Host::playing, false, false },
};

class GainPathAgainstReference : public ::testing::TestWithParam<int>
{
};

TEST_P (GainPathAgainstReference, EngineOutputIsTheReferenceBitForBit)
{
    const auto& session = sessions[GetParam()];
    SCOPED_TRACE (session.name);

    korvalith::GateSequencerEngine engine;
    GainPathReference reference;
    engine.prepare (session.sampleRate, session.preparedBlockSize);
    reference.prepare (session.sampleRate);

    SessionDriver driver (session, 1000u + (unsigned int) GetParam());
    std::atomic<float> hostTempo { 0.0f };
    std::atomic<int> currentStep { -1 };
    int block = 0;

    for (int done = 0; done < session.totalSamples; ++block)
    {
        const auto n = std::min (session.blockSizes[(std::size_t) block % session.blockSizes.size()], session.totalSamples - done);

        if (session.resetEvery > 0 && block > 0 && block % session.resetEvery == 0)
        {
            engine.requestReset();
            reference.reset();
        }

        driver.beforeBlock (block, done, n);
        auto engineBuffer = driver.input (n);
        juce::AudioBuffer<float> referenceBuffer (engineBuffer);

        {
            const CallerFloatingPointMode mode (session.flushOnEntry);
            const auto entryMode = CallerFloatingPointMode::now();
            engine.process (engineBuffer, session.inputs, session.outputs, driver.transport, driver.parameters, driver.bank, hostTempo, currentStep);
            ASSERT_EQ (CallerFloatingPointMode::now(), entryMode) << "block " << block << ": the caller's mode is restored";
            reference.process (referenceBuffer, session.inputs, session.outputs, driver.transport, driver.parameters, driver.bank);
        }

        const auto difference = firstDifference (engineBuffer, referenceBuffer);
        ASSERT_TRUE (difference.empty()) << "block " << block << " (" << n << " samples from sample " << done << "), " << difference;
        ASSERT_EQ (hostTempo.load(), reference.hostTempo) << "block " << block;

        if (n > 0)
        {
            ASSERT_EQ (currentStep.load(), reference.currentStep) << "block " << block;
        }

        driver.afterBlock (n);
        done += n;
    }
}

INSTANTIATE_TEST_SUITE_P (Sessions,
                          GainPathAgainstReference,
                          ::testing::Range (0, (int) std::size (sessions)),
                          [] (const auto& testInfo)
                          {
    std::string name;

    for (const auto* c = sessions[testInfo.param].name; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;

    return name;
});
} // namespace
