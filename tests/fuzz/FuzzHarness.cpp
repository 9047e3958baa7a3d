/*
 * Feeds arbitrary bytes to a real processor, either as host state or as a preset file, and returns
 * the first broken rule as text. Both entry points share one harness, made on first use: they load
 * into its processor, then check() tests the values and saves them into a second processor for
 * comparison. Neither processor is reset between inputs, so a result can depend on the inputs that
 * ran before it.
 */
#include "FuzzHarness.h"

#include "core/ExactlyEqual.h"

#include "core/PatternBank.h"
#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace korvalith::fuzz
{
namespace
{
    /** The framework, two processors and a scratch preset file, made once and kept for every
        input of the run.
    */
    struct Harness
    {
        Harness()
        {
            // createTempFile only picks an unused path, so the folder still has to be created.
            folder = juce::File::createTempFile ("tervix-fuzz");
            folder.createDirectory();
            presetFile = folder.getChildFile ("Input.kv");

            // An empty presenter, so that a message sent through it cannot hold up the run.
            for (auto* p : { &processor, &mirror })
                p->presetManager.alertPresenter = [] (const juce::String&, const juce::String&) {};
        }

        ~Harness() { folder.deleteRecursively(); }

        std::string check()
        {
            for (int p = 0; p < kNumPatterns; ++p)
            {
                const auto length = processor.patternBank[(size_t) lengthIndex (p)].load();

                // Negating the in-range test also catches NaN, for which both comparisons are
                // false.
                if (! (length >= 1.0f && length <= (float) kNumSteps))
                    return "length of pattern " + std::to_string (p) + " is " + std::to_string (length);

                for (int s = 0; s < kNumSteps; ++s)
                    if (! std::isfinite (processor.patternBank[(size_t) gateIndex (p, s)].load()))
                        return "gate " + std::to_string (p) + "/" + std::to_string (s) + " is not finite";
            }

            for (auto* parameter : processor.getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

                if (ranged == nullptr)
                    continue;

                const auto value = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
                const auto& range = ranged->getNormalisableRange();

                // The finite test is needed because NaN is neither below the start nor above the
                // end.
                if (! std::isfinite (value) || value < range.start || value > range.end)
                    return ranged->getParameterID().toStdString() + " is " + std::to_string (value);
            }

            // Whatever was read, the state written now restores exactly in another instance.
            juce::MemoryBlock document;
            processor.getStateInformation (document);
            mirror.setStateInformation (document.getData(), (int) document.getSize());

            for (size_t i = 0; i < processor.patternBank.size(); ++i)
            {
                const auto a = processor.patternBank[i].load();
                const auto b = mirror.patternBank[i].load();

                // Compares the bits, so 0.0 coming back as -0.0 counts as a change although ==
                // would call them equal.
                if (std::memcmp (&a, &b, sizeof (float)) != 0)
                    return "bank element " + std::to_string (i) + " does not survive a save";
            }

            for (auto* parameter : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    if (! korvalith::exactlyEqual (processor.parameters.getRawParameterValue (ranged->getParameterID())->load(),
                                                   mirror.parameters.getRawParameterValue (ranged->getParameterID())->load()))
                        return ranged->getParameterID().toStdString() + " does not survive a save";

            if (processor.presetManager.getCurrentPresetPath() != mirror.presetManager.getCurrentPresetPath())
                return "the preset path does not survive a save";

            return {};
        }

        // Members are built in this order and destroyed in reverse, so the framework is up before
        // either processor exists and outlives both.
        juce::ScopedJuceInitialiser_GUI framework;
        KorvalithTemplateAudioProcessor processor;
        KorvalithTemplateAudioProcessor mirror;
        juce::File folder;
        juce::File presetFile;
    };

    Harness& harness()
    {
        // Deliberately never destroyed: libFuzzer ends the process from inside its own loop.
        static auto* instance = new Harness();
        return *instance;
    }
} // namespace

std::string runStateInput (const std::uint8_t* data, std::size_t size)
{
    auto& h = harness();
    // The size is clamped before the cast: 3000000000 bytes would otherwise become a negative int,
    // and is passed as 2147483647.
    h.processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
    return h.check();
}

std::string runPresetInput (const std::uint8_t* data, std::size_t size)
{
    auto& h = harness();

    // JUCE deletes the file when given zero bytes, so an empty input makes loadPreset face a path
    // that does not exist.
    if (! h.presetFile.replaceWithData (data, size))
        return "cannot write the preset file";

    h.processor.presetManager.loadPreset (h.presetFile);
    return h.check();
}
} // namespace korvalith::fuzz
