/*
 * Passes each libFuzzer input to runPrivateDataInput, where an empty result means success and
 * anything else ends in abort.
 */
#include "FuzzEntryPoint.h"
#include "PrivateDataHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto failure = korvalith::fuzz::runPrivateDataInput (data, size);

    if (! failure.empty())
    {
        std::fprintf (stderr, "private data input: %s\n", failure.c_str());
        std::abort();
    }

    return 0;
}
