// Cost of one full repaint of the pattern canvas (what the editor's timer asks for about 60
// times a second) and of the whole window, drawn with the framework's software renderer at
// scales 1 and 2. The floor is the cheapest paint of the same area: one fill of its pixels.
// Each benchmark measures its floor in the same run and reports the ratio and the time per paint.

#include "core/PluginProcessor.h"
#include "editor/Korvalith_Canvas.h"
#include "editor/PluginEditor.h"

#include "BenchmarkRun.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

/** Nanoseconds per call of a paint into an image of the given size at the given scale. */
template <typename Paint>
double timePaint (int width, int height, float scale, int count, Paint&& paint)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto start = Clock::now();

    for (int i = 0; i < count; ++i)
        paint (g);

    return std::chrono::duration<double, std::nano> (Clock::now() - start).count() / (double) count;
}

double floorPaint (int width, int height, float scale)
{
    return timePaint (width, height, scale, 200, [] (juce::Graphics& g)
                      { g.fillAll (juce::Colours::darkgrey); });
}

/** A processor whose patterns differ from row to row, so every kind of step is drawn. */
std::unique_ptr<KorvalithTemplateAudioProcessor> makeProcessor()
{
    auto processor = std::make_unique<KorvalithTemplateAudioProcessor>();

    for (int p = 0; p < korvalith::kNumPatterns; ++p)
    {
        processor->patternBank[(size_t) korvalith::lengthIndex (p)] = (float) (8 + 3 * p);

        for (int s = 0; s < korvalith::kNumSteps; ++s)
            processor->patternBank[(size_t) korvalith::gateIndex (p, s)] = ((s * 7 + p) % 3 == 0) ? 0.0f : 1.0f;
    }

    processor->currentStep = 5;
    return processor;
}

void canvasRepaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 10.0f;
    auto processor = makeProcessor();
    korvalith::Korvalith_Canvas canvas (processor->parameters, korvalith::kParameter_PatternNumber, korvalith::kParameter_SequencerRateD);
    canvas.setPatternBank (processor->patternBank.data());
    canvas.setBounds (0, 0, 840, 308);
    canvas.setPlayhead (5);

    const auto floor = floorPaint (840, 308, scale);
    double perPaint = 0.0;

    for (auto _ : state)
        perPaint = timePaint (840, 308, scale, 20, [&] (juce::Graphics& g)
                              { canvas.paint (g); });

    state.counters["ms_per_paint"] = perPaint / 1.0e6;
    state.counters["ratio"] = perPaint / floor;
}

void windowRepaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 10.0f;
    auto processor = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());

    const auto floor = floorPaint (840, 426, scale);
    double perPaint = 0.0;

    for (auto _ : state)
        perPaint = timePaint (840, 426, scale, 10, [&] (juce::Graphics& g)
                              { editor->paintEntireComponent (g, true); });

    state.counters["ms_per_paint"] = perPaint / 1.0e6;
    state.counters["ratio"] = perPaint / floor;
}
} // namespace

BENCHMARK (canvasRepaint)->ArgName ("scale_x10")->Arg (10)->Arg (20)->Unit (benchmark::kMillisecond);
BENCHMARK (windowRepaint)->ArgName ("scale_x10")->Arg (10)->Arg (20)->Unit (benchmark::kMillisecond);

// The editor reads the preference file: HOME is a temporary folder (tests/support links one in).
int main (int argc, char** argv)
{
    return korvalith::runBenchmarks (argc, argv);
}
