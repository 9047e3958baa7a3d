// Replays every file below the given folders (or the given files) through the built CLAP
// module's state loading (see ClapStateHarness.h), then unloads the module. Exits non-zero on any
// failed check.
//
//     tervix_fuzz_clap_replay PATH...

#include "ClapStateHarness.h"
#include "CorpusFiles.h"
#include "support/TestDisplay.h"

#include <juce_core/juce_core.h>

#include <iostream>

int main (int argc, char* argv[])
{
    testsupport::useTestDisplay();
    auto inputs = 0;
    auto failures = 0;

    for (const auto& file : korvalith::fuzz::corpusFiles (argc, argv))
    {
        juce::MemoryBlock content;
        file.loadFileAsData (content);
        const auto failure = korvalith::fuzz::runClapStateInput (static_cast<const std::uint8_t*> (content.getData()), content.getSize());
        ++inputs;

        if (! failure.empty())
        {
            ++failures;
            std::cerr << file.getFullPathName() << ": " << failure << std::endl;
        }
    }

    korvalith::fuzz::releaseClapHarness();
    std::cout << inputs << " inputs replayed through the CLAP module, " << failures << " failed" << std::endl;
    return inputs > 0 && failures == 0 ? 0 : 1;
}
