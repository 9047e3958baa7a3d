// Shows what the preset strip of a fresh instance finds on this system, as a user without any
// preset folder of their own meets it after installing the package:
//
//     tervix-preset-strip-check [--expect-folder FOLDER]
//
// prints the current preset's file, the presets the strip steps through, then presses the strip's
// next button and prints the preset it loaded and that preset's gate time. With --expect-folder it
// fails (exit 1) unless the presets are read from FOLDER and the next button loaded one of them.

#include "core/PluginProcessor.h"
#include "core/ProductConstants.h"
#include "editor/PluginEditor.h"
#include "persistence/FactoryPresetFolder.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::String expectedFolder;

    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--expect-folder" && i + 1 < argc)
        {
            expectedFolder = argv[++i];
        }
        else
        {
            std::cerr << "usage: tervix-preset-strip-check [--expect-folder FOLDER]" << std::endl;
            return 2;
        }
    }

    auto ok = true;

    {
        KorvalithTemplateAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* pluginEditor = dynamic_cast<KorvalithTemplateAudioProcessorEditor*> (editor.get());

        if (pluginEditor == nullptr)
            return 1;

        auto& strip = pluginEditor->getInterface().getPresetController();
        auto& manager = processor.presetManager;

        std::cout << "current preset: " << manager.getCurrentPresetPath() << std::endl;
        std::cout << "current preset's file: " << manager.getCurrentPresetFile().getFullPathName() << std::endl;
        std::cout << "shown name: " << strip.getNameButton().getText() << std::endl;

        auto list = manager.getPresetList();
        std::sort (list.begin(), list.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().compare (b.getFullPathName()) < 0; });
        std::cout << list.size() << " presets in the strip's folder:" << std::endl;

        const auto fileOf = [&] (const juce::File& preset)
        { return korvalith::resolveFactoryPreset (preset, juce::File (korvalith::kProductPresetPath), manager.systemPresetRoot); };

        for (const auto& file : list)
            std::cout << "    " << file.getFullPathName() << " (read from " << fileOf (file).getFullPathName() << ")" << std::endl;

        strip.buttonClicked (&strip.getNextButton());
        const auto loaded = manager.getCurrentPresetFile();
        std::cout << "next preset: " << manager.getCurrentPresetPath() << ", read from " << loaded.getFullPathName() << " (name "
                  << manager.getCurrentPresetName() << ", gate time "
                  << processor.parameters.getRawParameterValue (korvalith::kParameter_GateTime)->load() << ")" << std::endl;

        if (expectedFolder.isNotEmpty())
        {
            const juce::File folder (expectedFolder);
            ok = ! list.isEmpty()
                && std::all_of (list.begin(), list.end(), [&] (const juce::File& f)
                                { return fileOf (f).getParentDirectory() == folder; })
                && loaded.getParentDirectory() == folder && list.contains (manager.getCurrentPresetInList())
                && loaded != manager.getDefaultPresetFile();
        }

        editor.reset();
    }

    std::cout << (ok ? "the strip finds the factory bank" : "the strip does not find the factory bank in the expected folder") << std::endl;
    return ok ? 0 : 1;
}
