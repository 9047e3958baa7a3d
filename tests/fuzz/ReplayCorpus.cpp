// Replays the given files and every file below the given folders through both entry points of the fuzz harness
// (host state and preset file); a preset-like file is also wrapped in the state envelope, so
// that its damage reaches the state reader's XML stage. Exits non-zero on any failed check.

#include "CorpusFiles.h"
#include "FuzzHarness.h"

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
juce::MemoryBlock wrappedAsState (const juce::MemoryBlock& text)
{
    juce::MemoryBlock block;

    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getSize());
        out.write (text.getData(), text.getSize());
        out.writeByte (0);
    }

    return block;
}
} // namespace

int main (int argc, char* argv[])
{
    auto inputs = 0;
    auto failures = 0;

    auto report = [&] (const juce::File& file, const char* entry, const std::string& failure)
    {
        if (failure.empty())
            return;

        ++failures;
        std::cerr << file.getFullPathName() << " (" << entry << "): " << failure << std::endl;
    };

    auto replay = [&] (const juce::File& file)
    {
        juce::MemoryBlock content;

        if (! file.loadFileAsData (content))
        {
            report (file, "read", "cannot be read");
            return;
        }

        const auto* bytes = static_cast<const std::uint8_t*> (content.getData());
        const auto wrapped = wrappedAsState (content);

        report (file, "state", korvalith::fuzz::runStateInput (bytes, content.getSize()));
        report (file, "wrapped state", korvalith::fuzz::runStateInput (static_cast<const std::uint8_t*> (wrapped.getData()), wrapped.getSize()));
        report (file, "preset", korvalith::fuzz::runPresetInput (bytes, content.getSize()));
        ++inputs;
    };

    for (const auto& file : korvalith::fuzz::corpusFiles (argc, argv))
        replay (file);

    std::cout << inputs << " inputs replayed, " << failures << " failed" << std::endl;
    return inputs > 0 && failures == 0 ? 0 : 1;
}
