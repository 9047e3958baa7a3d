// Writes the factory preset bank with the plug-in's own preset writer, so that every file is
// exactly what the plug-in itself would save.
//
//     tervix-factory-presets [--check] <output folder>
//
// --check loads every written file back into a fresh processor and fails unless it restores
// exactly the values it was made from and all presets differ from one another.

#include "FactoryPresets.h"

#include "core/PatternBank.h"
#include "core/PluginProcessor.h"
#include "core/ProductConstants.h"
#include "persistence/PatternDocument.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>
#include <vector>

using namespace korvalith;

namespace
{
struct Values
{
    std::vector<float> bank;
    std::vector<float> parameters;

    bool operator== (const Values& other) const { return bank == other.bank && parameters == other.parameters; }
};

const juce::String* const parameterOrder[] = { &kParameter_PatternNumber, &kParameter_SequencerRateN, &kParameter_SequencerRateD, &kParameter_SequencerSwing, &kParameter_GateTime, &kParameter_GateTie, &kParameter_GateLag, &kParameter_GateIntensity };

Values valuesOf (KorvalithTemplateAudioProcessor& processor)
{
    Values values;

    for (const auto& element : processor.patternBank)
        values.bank.push_back (element.load());

    for (const auto* id : parameterOrder)
        values.parameters.push_back (processor.parameters.getRawParameterValue (*id)->load());

    return values;
}

bool setParameter (KorvalithTemplateAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);

    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    return true;
}

bool applyPreset (const factory::FactoryPreset& preset, KorvalithTemplateAudioProcessor& processor)
{
    auto ok = setParameter (processor, kParameter_PatternNumber, 1.0f)
        && setParameter (processor, kParameter_SequencerRateN, (float) preset.rateNumerator)
        && setParameter (processor, kParameter_SequencerRateD, (float) preset.rateDenominator)
        && setParameter (processor, kParameter_SequencerSwing, preset.swing)
        && setParameter (processor, kParameter_GateTime, preset.gateTime)
        && setParameter (processor, kParameter_GateTie, preset.tie ? 1.0f : 0.0f)
        && setParameter (processor, kParameter_GateLag, preset.lagMs)
        && setParameter (processor, kParameter_GateIntensity, preset.intensity);

    if (! ok || preset.patterns.size() > (size_t) kNumPatterns)
        return false;

    for (size_t p = 0; p < preset.patterns.size(); ++p)
    {
        const auto* steps = preset.patterns[p];
        const auto length = (int) std::strlen (steps);

        if (length < 1 || length > kNumSteps)
            return false;

        processor.patternBank[(size_t) lengthIndex ((int) p)].store ((float) length);

        for (int s = 0; s < kNumSteps; ++s)
        {
            const auto c = s < length ? steps[s] : 'x';

            if (c != 'x' && c != '.')
                return false;

            processor.patternBank[(size_t) gateIndex ((int) p, s)].store (c == 'x' ? 1.0f : 0.0f);
        }
    }

    return true;
}

juce::File presetFileIn (const juce::File& folder, const char* presetName)
{
    return folder.getChildFile (juce::String (presetName) + kPresetExtension.fromLastOccurrenceOf ("*", false, false));
}

int fail (const juce::String& message)
{
    std::cerr << "tervix-factory-presets: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;

    auto check = false;
    juce::String folderArgument;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--check")
            check = true;
        else if (folderArgument.isEmpty() && ! argument.startsWith ("-"))
            folderArgument = argument;
        else
            return fail ("usage: tervix-factory-presets [--check] <output folder>");
    }

    if (folderArgument.isEmpty())
        return fail ("usage: tervix-factory-presets [--check] <output folder>");

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (folderArgument);

    if (! folder.createDirectory())
        return fail ("cannot create " + folder.getFullPathName());

    std::vector<Values> written;

    for (const auto& preset : factory::factoryPresets())
    {
        KorvalithTemplateAudioProcessor processor;

        if (! applyPreset (preset, processor))
            return fail (juce::String ("bad preset definition: ") + preset.name);

        const auto file = presetFileIn (folder, preset.name);

        if (! writePresetFile (processor.presetManager, file))
            return fail ("cannot write " + file.getFullPathName());

        written.push_back (valuesOf (processor));
        std::cout << file.getFullPathName() << std::endl;
    }

    if (! check)
        return 0;

    const auto& presets = factory::factoryPresets();

    for (size_t i = 0; i < presets.size(); ++i)
    {
        KorvalithTemplateAudioProcessor fresh;
        auto alerted = false;
        fresh.presetManager.alertPresenter = [&] (const juce::String&, const juce::String&)
        { alerted = true; };

        const auto file = presetFileIn (folder, presets[i].name);
        fresh.presetManager.loadPreset (file);

        if (alerted || fresh.presetManager.getCurrentPresetPath() != file.getFullPathName())
            return fail ("does not load: " + file.getFullPathName());

        if (! (valuesOf (fresh) == written[i]))
            return fail ("does not restore its values: " + file.getFullPathName());

        for (size_t j = 0; j < i; ++j)
            if (written[j] == written[i])
                return fail (juce::String ("same as ") + presets[j].name + ": " + presets[i].name);
    }

    KorvalithTemplateAudioProcessor startState;

    if (! (written.front() == valuesOf (startState)))
        return fail ("Default is not the start state");

    std::cout << presets.size() << " presets checked" << std::endl;
    return 0;
}
