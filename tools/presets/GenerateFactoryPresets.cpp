// Writes the factory preset bank with the plug-in's own preset writer, so that every file is
// exactly what the plug-in itself would save.
//
//     tervix-factory-presets [--check] [--vst3 <folder>] [--lv2 <bundle>] [--named-folder <path>]
//                            <output folder>
//
// Every preset becomes "<name>.kv" in the output folder. --vst3 also writes "<name>.vstpreset"
// into a folder, --lv2 an LV2 preset bundle for the LV2 edition: both hold the plug-in's state
// document for the preset, whose current preset is its ".kv" file in the output folder, or in
// the folder --named-folder names instead (where a package installs the ".kv" files, taken as
// text: "~" stays for the user's home).
//
// --check loads every written file back into a fresh processor and fails unless it restores
// exactly the values it was made from, holds exactly the values its definition gives, and all
// presets differ from one another.

#include "FactoryPresets.h"
#include "Lv2PresetBundle.h"
#include "PatternStepText.h"
#include "Vst3PresetFile.h"

#include "core/ExactlyEqual.h"
#include "core/PatternBank.h"
#include "core/PluginProcessor.h"
#include "core/ProductConstants.h"
#include "persistence/DocumentText.h"
#include "persistence/PatternDocument.h"
#include "persistence/StateDocument.h"

#include <juce_events/juce_events.h>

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

/** A preset's parameter values in its definition's own units, in parameterOrder. */
std::vector<float> definedParameters (const factory::FactoryPreset& preset)
{
    return { 1.0f,
             (float) preset.rateNumerator,
             (float) preset.rateDenominator,
             preset.swing,
             preset.gateTime,
             preset.tie ? 1.0f : 0.0f,
             preset.lagMs,
             preset.intensity };
}

bool setParameter (KorvalithTemplateAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);

    if (parameter == nullptr)
        return false;

    // The parameter holds the value as its normalised range gives it back (60 % gate time
    // becomes 60.0000038); the parameter tree, which the preset writer reads, takes the plain
    // value itself once the parameter's own change has been flushed into it.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    processor.parameters.copyState();
    processor.parameters.state.getChildWithProperty ("id", id).setProperty ("value", plainValue, nullptr);
    return true;
}

bool applyPreset (const factory::FactoryPreset& preset, KorvalithTemplateAudioProcessor& processor)
{
    const auto values = definedParameters (preset);
    auto ok = true;

    for (size_t i = 0; i < values.size(); ++i)
        ok = ok && setParameter (processor, *parameterOrder[i], values[i]);

    if (! ok || preset.patterns.size() > (size_t) kNumPatterns)
        return false;

    for (size_t p = 0; p < preset.patterns.size(); ++p)
    {
        juce::Array<double> gates;
        juce::String error;

        if (! host::parsePatternSteps (preset.patterns[p], gates, error))
            return false;

        processor.patternBank[(size_t) lengthIndex ((int) p)].store ((float) gates.size());

        for (int s = 0; s < kNumSteps; ++s)
            processor.patternBank[(size_t) gateIndex ((int) p, s)].store (s < gates.size() ? (float) gates[s] : 1.0f);
    }

    return true;
}

/** True when a preset file's parameter tree holds exactly the definition's values. */
bool holdsDefinedValues (const juce::File& file, const factory::FactoryPreset& preset)
{
    const auto document = parsePresetFile (file);
    const auto* tree = document != nullptr ? findParameterTree (*document) : nullptr;

    if (tree == nullptr)
        return false;

    const auto values = definedParameters (preset);

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto* element = tree->getChildByAttribute (kIdAttribute.toString(), *parameterOrder[i]);

        if (element == nullptr || ! exactlyEqual (element->getDoubleAttribute ("value"), (double) values[i]))
            return false;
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

constexpr const char* kUsage = "usage: tervix-factory-presets [--check] [--vst3 <folder>] [--lv2 <bundle>] [--named-folder <path>] <output folder>";
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;

    auto check = false;
    juce::String folderArgument, vst3Argument, lv2Argument, namedFolderArgument;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--check")
            check = true;
        else if (argument == "--vst3" && i + 1 < argc && vst3Argument.isEmpty())
            vst3Argument = argv[++i];
        else if (argument == "--lv2" && i + 1 < argc && lv2Argument.isEmpty())
            lv2Argument = argv[++i];
        else if (argument == "--named-folder" && i + 1 < argc && namedFolderArgument.isEmpty())
            namedFolderArgument = argv[++i];
        else if (folderArgument.isEmpty() && ! argument.startsWith ("-"))
            folderArgument = argument;
        else
            return fail (kUsage);
    }

    if (folderArgument.isEmpty())
        return fail (kUsage);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = cwd.getChildFile (folderArgument);
    const auto vst3Folder = vst3Argument.isNotEmpty() ? cwd.getChildFile (vst3Argument) : juce::File();

    if (! folder.createDirectory() || (vst3Folder != juce::File() && ! vst3Folder.createDirectory()))
        return fail ("cannot create " + folder.getFullPathName());

    std::vector<Values> written;
    std::vector<factory::Lv2Preset> lv2Presets;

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

        // The state a host restores for the preset: the preset file just written (or where it
        // will be installed) is its current preset, so the preset strip shows the preset's name.
        if (namedFolderArgument.isNotEmpty())
            processor.presetManager.setCurrentPresetPath (namedFolderArgument.trimCharactersAtEnd ("/") + "/" + file.getFileName());

        juce::MemoryBlock state;
        writeStateDocument (processor.presetManager, state);
        lv2Presets.push_back ({ preset.name, state });

        if (vst3Folder != juce::File())
        {
            const auto vst3File = vst3Folder.getChildFile (juce::String (preset.name) + ".vstpreset");
            const auto vst3Preset = factory::makeVst3PresetFile (factory::getVst3ComponentClassID(), state);

            if (! vst3File.replaceWithData (vst3Preset.getData(), vst3Preset.getSize()))
                return fail ("cannot write " + vst3File.getFullPathName());

            std::cout << vst3File.getFullPathName() << std::endl;
        }
    }

    if (lv2Argument.isNotEmpty())
    {
        const auto bundle = cwd.getChildFile (lv2Argument);

        if (! factory::writeLv2PresetBundle (bundle, JucePlugin_LV2URI, lv2Presets))
            return fail ("cannot write " + bundle.getFullPathName());

        std::cout << bundle.getFullPathName() << std::endl;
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

        if (! holdsDefinedValues (file, presets[i]))
            return fail ("does not hold its defined values: " + file.getFullPathName());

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
