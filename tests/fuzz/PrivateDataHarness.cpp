/*
 * Tests how the built module treats the private data in a state's trailer. The harness keeps one
 * fresh state and the position of its trailer size field; each input is put into that state and
 * loaded, and the state saved afterwards is compared with the expected one. The instance lives on
 * between inputs, so the expected bypass flag is kept beside it.
 */
#include "PrivateDataHarness.h"

#include "PrivateData.h"
#include "Vst3RawHost.h"

#include <cctype>

namespace korvalith::fuzz
{
namespace
{
    /** The module, one instance and the state every input is put into, made once for the run. */
    struct PrivateDataHarness
    {
        PrivateDataHarness()
        {
            if (instance.isValid())
            {
                state = instance.getState();
                field = test::findTrailerSizeField (state);
            }
        }

        // The instance is declared after the module it uses, so it is destroyed first.
        test::Vst3Module module { TERVIX_VST3_BUNDLE };
        test::Vst3Instance instance { module };
        test::Bytes state;
        long field = -1;
        bool bypassed = false;
    };

    // Made on first use; libFuzzer ends the process from inside its own loop without releasing it.
    PrivateDataHarness* current = nullptr;

    PrivateDataHarness& harness()
    {
        if (current == nullptr)
            current = new PrivateDataHarness();

        return *current;
    }
} // namespace

std::string runPrivateDataInput (const std::uint8_t* data, std::size_t size)
{
    auto& h = harness();

    if (h.field < 0)
        return "the module did not load or wrote no trailer: " + h.module.getError();

    const test::Bytes privateData (data, data + size);
    h.instance.loadState (test::withPrivateData (h.state, h.field, privateData));

    // Only an exact match moves the expected flag: once wrapperPrivateData (true) was loaded, a
    // malformed input must still save as bypassed.
    for (const auto value : { false, true })
        if (privateData == test::wrapperPrivateData (value))
            h.bypassed = value;

    if (h.instance.getState() != test::withPrivateData (h.state, h.field, test::wrapperPrivateData (h.bypassed)))
        return "the saved state is not the document with the wrapper's private data";

    return {};
}

void releasePrivateDataHarness()
{
    delete current;
    current = nullptr;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> makePrivateDataSeeds()
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;

    for (const auto& row : test::privateDataCases())
    {
        std::string name;

        // Turns "Size 2^31" into "size-2-31"; the casts matter because isalnum and tolower are
        // undefined for negative char values.
        for (const char* c = row.what; *c != 0; ++c)
            name += std::isalnum ((unsigned char) *c) ? (char) std::tolower ((unsigned char) *c) : '-';

        seeds.push_back ({ name + ".bin", row.privateData });
    }

    return seeds;
}
} // namespace korvalith::fuzz
