// Replays the given files, and every file below the given folders, through the built VST3
// module (see ModuleHarness.h). Exits non-zero on any failed check.
//
//     tervix_fuzz_module_replay PATH...
//     tervix_fuzz_module_replay --write-seeds FOLDER DOCUMENT-FOLDER
// The second form writes the module's seed corpus: real states of the built module, the same
// with trailers of every wrong size, and the documents of DOCUMENT-FOLDER with a real trailer.

#include "CorpusFiles.h"
#include "ModuleHarness.h"
#include "support/TestDisplay.h"

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
std::vector<std::uint8_t> contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

juce::File argumentFile (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}
} // namespace

int main (int argc, char* argv[])
{
    testsupport::useTestDisplay();

    if (argc == 4 && juce::String (argv[1]) == "--write-seeds")
    {
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> documents;

        for (const auto& file : korvalith::fuzz::corpusFiles (argc, argv, 3))
            documents.push_back ({ file.getFileName().toStdString(), contentOf (file) });

        const auto folder = argumentFile (argv[2]);
        folder.createDirectory();
        const auto seeds = korvalith::fuzz::makeModuleSeeds (documents);

        for (const auto& [name, content] : seeds)
            folder.getChildFile (name).replaceWithData (content.data(), content.size());

        korvalith::fuzz::unloadModule();
        std::cout << seeds.size() << " seeds written to " << folder.getFullPathName() << std::endl;
        return seeds.empty() ? 1 : 0;
    }

    auto inputs = 0;
    auto failures = 0;

    for (const auto& file : korvalith::fuzz::corpusFiles (argc, argv))
    {
        const auto content = contentOf (file);
        const auto failure = korvalith::fuzz::runModuleInput (content.data(), content.size());
        ++inputs;

        if (! failure.empty())
        {
            ++failures;
            std::cerr << file.getFullPathName() << ": " << failure << std::endl;
        }
    }

    // Unloaded as a host unloads it, before the exit handlers run.
    korvalith::fuzz::unloadModule();
    std::cout << inputs << " inputs replayed through the module, " << failures << " failed" << std::endl;
    return inputs > 0 && failures == 0 ? 0 : 1;
}
