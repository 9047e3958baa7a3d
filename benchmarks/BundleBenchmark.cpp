// Cost of Tervix through its VST3 bundle, loaded as a DAW loads it, against a plain gain plug-in
// built with the same framework (the fixture in gain-fixture/): 60 seconds of stereo at 48 kHz in
// blocks of 64 samples, with a busy pattern, tie on and a lag the host keeps moving. The plug-ins
// take turns (A B A B A B), each turn timed in the thread's own CPU time; the best turn of each
// counts, and each plug-in's figure is reported as a ratio to the gain plug-in's.
//
//     tervix_bundle_benchmark [--turns N] [--seconds S] [LABEL=BUNDLE ...]
//
// Without bundles it measures the Tervix bundle built beside it. Further bundles (an older build,
// for example) take their turns in the same run.

#include "HostedPlugin.h"
#include "PresetDocument.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
using korvalith::host::ChannelLayout;
using korvalith::host::FixedPlayHead;
using korvalith::host::HostedPlugin;

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 64;
constexpr double kTempo = 120.0;

double threadNanoseconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}

struct Contender
{
    juce::String label;
    std::unique_ptr<HostedPlugin> plugin;
    juce::AudioProcessorParameter* moved = nullptr; // the parameter the host moves
    float movedCentre = 0.0f;
    float movedDepth = 0.0f;
    std::vector<double> turns; // nanoseconds per frame
};

/** A busy 32-step pattern in 32nds, gates open for 60 % of their step, tie on. */
bool setUpTervix (HostedPlugin& plugin, juce::String& error)
{
    auto document = korvalith::host::readStateDocument (plugin.getComponentState());

    if (document == nullptr)
    {
        error = "the plug-in gives no state document";
        return false;
    }

    if (! korvalith::host::setPatternSteps (*document, 0, "xx.x.xxx.x.xx.xx..x.xxx.xx.x.x.x", error))
        return false;

    plugin.setComponentState (korvalith::host::makeStateDocument (*document));

    const std::pair<const char*, const char*> settings[] {
        { "SequencerRateDenom", "32" },
        { "GateTime", "60" },
        { "GateTie", "on" },
        { "GateLag", "5" },
    };

    for (const auto& [identifier, text] : settings)
        if (! plugin.setParameterFromText (identifier, text, error))
            return false;

    return true;
}

/** One turn: `seconds` of audio through the plug-in from song position 0; nanoseconds per frame. */
double runTurn (Contender& contender, double seconds)
{
    auto& plugin = *contender.plugin;
    const auto blocks = (int) (seconds * kSampleRate) / kBlockSize;

    // A quiet chord-like input, one second long, copied in block by block.
    juce::AudioBuffer<float> input (2, (int) kSampleRate);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, 0.25f * std::sin (0.0131f * (float) i + (float) channel));

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    FixedPlayHead playHead;
    playHead.position.setIsPlaying (true);
    playHead.position.setBpm (kTempo);
    juce::int64 songSample = 0;

    const auto start = threadNanoseconds();

    for (int block = 0; block < blocks; ++block)
    {
        const auto offset = (int) (songSample % (input.getNumSamples() - kBlockSize));

        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input, channel, offset, kBlockSize);

        // The host keeps moving one parameter: Tervix's lag (between about 2 and 60 ms, never
        // settling), the gain plug-in's gain.
        contender.moved->setValueNotifyingHost (contender.movedCentre + contender.movedDepth * std::sin ((float) block * 0.0085f));

        playHead.position.setTimeInSamples (songSample);
        playHead.position.setPpqPosition ((double) songSample / kSampleRate * kTempo / 60.0);
        plugin.process (buffer, playHead);
        songSample += kBlockSize;
    }

    return (threadNanoseconds() - start) / ((double) blocks * kBlockSize);
}

int run (const juce::StringArray& arguments)
{
    int turns = 3;
    double seconds = 60.0;
    juce::StringArray bundleArguments;

    for (int i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--turns" && i + 1 < arguments.size())
            turns = std::max (1, arguments[++i].getIntValue());
        else if (arguments[i] == "--seconds" && i + 1 < arguments.size())
            seconds = std::max (0.1, arguments[++i].getDoubleValue());
        else if (arguments[i].contains ("="))
            bundleArguments.add (arguments[i]);
        else
        {
            std::cerr << "usage: tervix_bundle_benchmark [--turns N] [--seconds S] [LABEL=BUNDLE ...]\n";
            return 2;
        }
    }

    if (bundleArguments.isEmpty())
        bundleArguments.add (juce::String ("tervix=") + TERVIX_BUILT_BUNDLE);

    std::vector<Contender> contenders;
    bundleArguments.insert (0, juce::String ("gain=") + TERVIX_GAIN_BUNDLE);

    for (const auto& bundleArgument : bundleArguments)
    {
        Contender contender;
        contender.label = bundleArgument.upToFirstOccurrenceOf ("=", false, false);
        const juce::File bundle (bundleArgument.fromFirstOccurrenceOf ("=", false, false));
        juce::String error;
        contender.plugin = HostedPlugin::load (bundle, kSampleRate, kBlockSize, ChannelLayout::stereo, error);

        if (contender.plugin == nullptr)
        {
            std::cerr << contender.label << ": " << error << "\n";
            return 3;
        }

        if (contenders.empty())
        {
            contender.moved = contender.plugin->getInstance().getParameters()[0];
            contender.movedCentre = 0.95f;
            contender.movedDepth = 0.05f;
            contenders.push_back (std::move (contender));
            continue;
        }

        if (! setUpTervix (*contender.plugin, error))
        {
            std::cerr << contender.label << ": " << error << "\n";
            return 3;
        }

        contender.moved = contender.plugin->findParameter ("GateLag");
        contender.movedCentre = 0.35f;
        contender.movedDepth = 0.25f;
        contenders.push_back (std::move (contender));
    }

    // A short warm-up turn each, then the timed turns in alternation.
    for (auto& contender : contenders)
        runTurn (contender, 1.0);

    for (int turn = 0; turn < turns; ++turn)
        for (auto& contender : contenders)
            contender.turns.push_back (runTurn (contender, seconds));

    const auto best = [] (const Contender& contender)
    { return *std::min_element (contender.turns.begin(), contender.turns.end()); };

    const auto floor = best (contenders.front());

    std::cout << std::fixed << std::setprecision (3)
              << seconds << " s stereo, 48 kHz, blocks of " << kBlockSize << ", " << turns << " turns each\n"
              << "plug-in      best ns/frame  turns (ns/frame)              ratio to gain\n";

    for (const auto& contender : contenders)
    {
        std::cout << std::left << std::setw (12) << contender.label.toStdString() << std::right << std::setw (14) << best (contender) << "  ";

        for (auto value : contender.turns)
            std::cout << std::setw (8) << value << " ";

        std::cout << std::setw (10) << best (contender) / floor << "\n";
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (argv[i]);

    return run (arguments);
}
