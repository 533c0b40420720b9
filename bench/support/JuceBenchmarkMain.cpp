// The main of benchmark executables whose code needs JUCE initialised: the
// processor (its timer and change messages) and the image and graphics
// classes (their singletons).
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv) {
  const juce::ScopedJuceInitialiser_GUI juce;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
