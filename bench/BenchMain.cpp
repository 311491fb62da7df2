// Google Benchmark's main with JUCE initialised, as the processor expects.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "ScopedTempHome.h"

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Every processor sets up its preset folders under HOME: not in the user's.
    testsupport::ScopedTempHome home;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
