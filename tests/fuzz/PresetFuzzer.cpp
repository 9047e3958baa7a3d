/*
 * Passes each libFuzzer input to runPresetInput; a failure text is printed before abort makes it a
 * crash.
 */
#include "FuzzEntryPoint.h"
#include "FuzzHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto failure = korvalith::fuzz::runPresetInput (data, size);

    if (! failure.empty())
    {
        std::fprintf (stderr, "preset input: %s\n", failure.c_str());
        std::abort();
    }

    return 0;
}
