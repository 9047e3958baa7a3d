#include "ModuleHarness.h"

#include "FuzzHarness.h"
#include "Vst3RawHost.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace korvalith::fuzz
{
namespace
{
    /** The module and two instances, made once and kept for every input of the run. */
    struct ModuleHarness
    {
        test::Vst3Module module { TERVIX_VST3_BUNDLE };
        test::Vst3Instance instance { module };
        test::Vst3Instance mirror { module };
    };

    ModuleHarness* current = nullptr;

    ModuleHarness& harness()
    {
        if (current == nullptr)
        {
            current = new ModuleHarness();

            // libFuzzer ends the process with exit() from inside its own loop: the module is
            // unloaded then, before the exit handlers registered before it (the module's own
            // among them) run.
            std::atexit (unloadModule);
        }

        return *current;
    }
} // namespace

void unloadModule()
{
    delete current;
    current = nullptr;
}

std::string runModuleInput (const std::uint8_t* data, std::size_t size)
{
    auto& h = harness();

    if (! h.instance.isValid() || ! h.mirror.isValid())
        return "the module did not load: " + h.module.getError();

    h.instance.loadState (std::vector<std::uint8_t> (data, data + size));

    const auto values = h.instance.getParameterValues();

    for (std::size_t i = 0; i < values.size(); ++i)
        if (! std::isfinite (values[i]) || values[i] < 0.0 || values[i] > 1.0)
            return "parameter " + std::to_string (i) + " reads " + std::to_string (values[i]);

    // What the instance holds survives a save: the parameters through the module, the patterns
    // and parameters through the document checks.
    const auto saved = h.instance.getState();
    h.mirror.loadState (saved);

    if (h.mirror.getParameterValues() != values)
        return "the parameters do not survive a save";

    return runStateInput (saved.data(), saved.size());
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> makeModuleSeeds (
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& documents)
{
    auto& h = harness();
    const auto fresh = h.instance.getState();
    const auto field = test::findTrailerSizeField (fresh);

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;

    if (field < 0)
        return seeds;

    seeds.push_back ({ "fresh.bin", fresh });

    const auto chunk = (std::uint64_t) fresh.size();
    const std::pair<const char*, std::uint64_t> sizes[] = {
        { "trailer-0.bin", 0 },
        { "trailer-1.bin", 1 },
        { "trailer-to-chunk-start.bin", (std::uint64_t) field },
        { "trailer-kib-beyond.bin", chunk + 4096 },
        { "trailer-2p31-minus-1.bin", 0x7fffffffu },
        { "trailer-2p30-beyond.bin", chunk + (1ull << 30) },
        { "trailer-2p63.bin", 1ull << 63 },
        { "trailer-2p64-minus-1.bin", std::numeric_limits<std::uint64_t>::max() },
    };

    for (const auto& [name, size] : sizes)
        seeds.push_back ({ name, test::withTrailerSize (fresh, size) });

    // The trailer: a 64-bit zero, the private data, its size, "JUCEPrivateData".
    std::uint64_t privateSize = 0;

    for (std::size_t i = 0; i < sizeof (privateSize); ++i)
        privateSize |= (std::uint64_t) fresh[(std::size_t) field + i] << (8 * i);

    if (privateSize + 8 <= (std::uint64_t) field)
    {
        const auto trailerStart = fresh.begin() + (long) ((std::uint64_t) field - privateSize - 8);

        for (const auto& [name, document] : documents)
        {
            auto state = document;
            state.insert (state.end(), trailerStart, fresh.end());
            seeds.push_back ({ "document-" + name, state });
        }
    }

    return seeds;
}
} // namespace korvalith::fuzz
