/*
 * Passes each libFuzzer input to runModuleInput and aborts on a failure text, which libFuzzer
 * records as a crash.
 */
#include "FuzzEntryPoint.h"
#include "ModuleHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto failure = korvalith::fuzz::runModuleInput (data, size);

    if (! failure.empty())
    {
        std::fprintf (stderr, "module input: %s\n", failure.c_str());
        std::abort();
    }

    return 0;
}
