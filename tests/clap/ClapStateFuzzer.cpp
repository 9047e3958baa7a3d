/*
 * Feeds each libFuzzer input to runClapStateInput and turns a returned failure text into a stderr
 * line and an abort.
 */
#include "ClapStateHarness.h"
#include "FuzzEntryPoint.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto failure = korvalith::fuzz::runClapStateInput (data, size);

    if (! failure.empty())
    {
        std::fprintf (stderr, "CLAP state input: %s\n", failure.c_str());
        std::abort();
    }

    return 0;
}
