#pragma once

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace korvalith
{
/** Runs the registered benchmarks with the framework initialised; the exit code for main. */
inline int runBenchmarks (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace korvalith
