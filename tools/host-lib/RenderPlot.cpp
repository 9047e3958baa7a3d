/*
 * Draws the input, gain and output buffers as three stacked lanes in one image, and saves an image
 * as PNG. Each lane is painted back to front: background, grid, label, then the curve, with one
 * time axis below all three. The curves reduce their samples to a lowest and highest value per
 * pixel column, so short peaks stay visible however long the render is. Grid and axis share one
 * length in samples, taken from the output.
 */
#include "RenderPlot.h"

#include "core/ExactlyEqual.h"

namespace korvalith::host
{
namespace
{
    constexpr int plotWidth = 1600;
    constexpr int laneHeight = 190;
    constexpr int laneGap = 24;
    constexpr int leftMargin = 80;
    constexpr int rightMargin = 20;
    constexpr int topMargin = 40;
    constexpr int bottomMargin = 36;

    const juce::Colour backgroundColour { 0xff14171c };
    const juce::Colour laneColour { 0xff1d2229 };
    const juce::Colour beatColour { 0xff2a313a };
    const juce::Colour barColour { 0xff46505c };
    const juce::Colour textColour { 0xffc8d0da };
    const juce::Colour leftColour { 0xff4fb3ff };
    const juce::Colour rightColour { 0xffffc247 };
    const juce::Colour gainColour { 0xff7be07b };

    /** Smallest and largest sample of one channel over the samples one pixel column covers. */
    juce::Range<float> getColumnRange (const juce::AudioBuffer<float>& buffer, int channel, int column, int numColumns)
    {
        // The buffer must not be empty; both lane functions return early for that case. The lanes
        // are 1600 - 80 - 20 = 1500 columns wide, so 48000 samples give 32 per column.
        const auto numSamples = buffer.getNumSamples();
        // The product needs 64 bits: one minute at 48 kHz is 2880000 samples, and times column
        // 1499 that is about 4.3 billion, too much for an int.
        const auto first = (int) ((juce::int64) column * numSamples / numColumns);
        // With fewer samples than columns a column would cover nothing, so it takes at least one
        // sample. For 100 samples, column 15 starts at sample 1 and would also end there; it ends
        // at 2 instead, and neighbouring columns repeat the sample.
        const auto last = juce::jmax (first + 1, (int) ((juce::int64) (column + 1) * numSamples / numColumns));
        return juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel, first),
                                                           juce::jmin (last, numSamples) - first);
    }

    void drawGrid (juce::Graphics& g, juce::Rectangle<int> area, int numSamples, double sampleRate, const TransportSettings& transport)
    {
        // Beat lines where they stand at least 6 pixels apart, bar lines at least 4.
        const auto samplesPerBeat = 60.0 * sampleRate / transport.bpm;
        // At 120 bpm and 48 kHz a beat is 24000 samples, so a 10 second render of 480000 samples
        // puts beats 75 pixels apart on 1500 columns.
        const auto pixelsPerBeat = samplesPerBeat / (double) numSamples * (double) area.getWidth();
        const auto drawBeats = pixelsPerBeat >= 6.0;

        if (pixelsPerBeat * transport.beatsPerBar < 4.0)
            return;

        // The first line is the first whole beat at or after the start: from 2.5 it is beat 3,
        // half a beat into the picture.
        for (auto beat = std::ceil (transport.startPpq);; beat += 1.0)
        {
            const auto sample = (beat - transport.startPpq) * samplesPerBeat;

            if (sample >= numSamples)
                break;

            // The beat starts whole and grows by exactly 1.0, so an exact comparison works here.
            // Bars count from beat 0, not from the start of the render: with 4 beats to the bar,
            // beat 8 is a bar line and beat 7 is not.
            const auto isBar = korvalith::exactlyEqual (std::fmod (beat, (double) transport.beatsPerBar), 0.0);

            if (! isBar && ! drawBeats)
                continue;

            const auto x = (float) area.getX() + (float) (sample / numSamples) * (float) area.getWidth();
            g.setColour (isBar ? barColour : beatColour);
            g.drawVerticalLine ((int) x, (float) area.getY(), (float) area.getBottom());
        }
    }

    void drawWaveLane (juce::Graphics& g, juce::Rectangle<int> area, const juce::AudioBuffer<float>& buffer)
    {
        if (buffer.getNumSamples() == 0)
            return;

        const auto centre = (float) area.getCentreY();
        const auto halfHeight = (float) area.getHeight() * 0.5f;

        // Counting down paints channel 0 last, on top of the others, and the reduced alpha lets
        // what lies beneath show through.
        for (int channel = buffer.getNumChannels(); --channel >= 0;)
        {
            g.setColour ((channel == 0 ? leftColour : rightColour).withAlpha (buffer.getNumChannels() > 1 ? 0.75f : 1.0f));

            for (int column = 0; column < area.getWidth(); ++column)
            {
                const auto range = getColumnRange (buffer, channel, column, area.getWidth());
                // Image y grows downwards, so the highest sample gives the top of the line.
                // Samples beyond full scale are cut off at the lane's edge.
                const auto top = centre - juce::jlimit (-1.0f, 1.0f, range.getEnd()) * halfHeight;
                const auto bottom = centre - juce::jlimit (-1.0f, 1.0f, range.getStart()) * halfHeight;
                // Silence has equal top and bottom; the line is kept at least one pixel high so
                // that it still shows.
                g.drawVerticalLine (area.getX() + column, top, juce::jmax (bottom, top + 1.0f));
            }
        }
    }

    void drawGainLane (juce::Graphics& g, juce::Rectangle<int> area, const juce::AudioBuffer<float>& gain)
    {
        if (gain.getNumSamples() == 0)
            return;

        // The curve keeps 6 pixels clear at both edges, which leaves 178 of the lane's 190 pixels:
        // gain 0 lies on the lower guide line, gain 1 on the upper one, and 0.5 is 89 pixels above
        // the lower.
        const auto bottomY = (float) area.getBottom() - 6.0f;
        const auto scale = (float) area.getHeight() - 12.0f;

        g.setColour (beatColour);
        g.drawHorizontalLine ((int) (bottomY - scale), (float) area.getX(), (float) area.getRight());
        g.drawHorizontalLine ((int) bottomY, (float) area.getX(), (float) area.getRight());

        g.setColour (gainColour);

        for (int column = 0; column < area.getWidth(); ++column)
        {
            const auto range = getColumnRange (gain, 0, column, area.getWidth());
            const auto top = bottomY - juce::jlimit (0.0f, 1.0f, range.getEnd()) * scale;
            const auto bottom = bottomY - juce::jlimit (0.0f, 1.0f, range.getStart()) * scale;
            // One extra pixel at each end keeps a constant gain visible, where top and bottom are
            // equal.
            g.drawVerticalLine (area.getX() + column, top - 1.0f, bottom + 1.0f);
        }
    }

    void drawTimeAxis (juce::Graphics& g, juce::Rectangle<int> area, int numSamples, double sampleRate)
    {
        const auto seconds = (double) numSamples / sampleRate;
        const double steps[] = { 0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0, 60.0, 120.0, 300.0, 600.0 };
        auto step = steps[0];

        // Takes the smallest step that cuts the length into at most 12 parts: for 10 seconds, 0.5
        // gives 20 parts and 1.0 gives 10, so the labels stand a second apart. Above 7200 seconds
        // no step fits and the last one, 600, is used.
        for (auto candidate : steps)
        {
            step = candidate;

            if (seconds / candidate <= 12.0)
                break;
        }

        g.setColour (textColour);
        g.setFont (13.0f);

        // Repeated adding of steps such as 0.1 builds up rounding error; the small margin keeps
        // the label at the very end from being lost to it.
        for (double time = 0.0; time <= seconds + 1.0e-9; time += step)
        {
            const auto x = area.getX() + (int) (time / seconds * (double) area.getWidth());
            g.drawText (juce::String (time, step < 1.0 ? 2 : 0) + " s", x - 40, area.getY(), 80, 16, juce::Justification::centred);
        }
    }
} // namespace

juce::Image drawRenderPlot (const juce::AudioBuffer<float>& input,
                            const juce::AudioBuffer<float>& gain,
                            const juce::AudioBuffer<float>& output,
                            double sampleRate,
                            const TransportSettings& transport,
                            const juce::String& title)
{
    const auto height = topMargin + 3 * laneHeight + 2 * laneGap + bottomMargin;
    juce::Image image (juce::Image::RGB, plotWidth, height, true);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);

    g.setColour (textColour);
    g.setFont (16.0f);
    g.drawText (title, leftMargin, 8, plotWidth - leftMargin - rightMargin, 24, juce::Justification::centredLeft);

    const char* labels[] = { "Input", "Gain", "Output" };
    // At least 1, because the grid and the axis divide by this length. Each lane stretches its own
    // buffer over the full width, so the three line up in time only when the buffers are equally
    // long.
    const auto numSamples = juce::jmax (1, output.getNumSamples());

    for (int lane = 0; lane < 3; ++lane)
    {
        juce::Rectangle<int> area (leftMargin, topMargin + lane * (laneHeight + laneGap), plotWidth - leftMargin - rightMargin, laneHeight);
        g.setColour (laneColour);
        g.fillRect (area);
        drawGrid (g, area, numSamples, sampleRate, transport);

        g.setColour (textColour);
        g.setFont (15.0f);
        g.drawText (labels[lane], 8, area.getY(), leftMargin - 16, area.getHeight(), juce::Justification::centredRight);

        if (lane == 0)
            drawWaveLane (g, area, input);
        else if (lane == 1)
            drawGainLane (g, area, gain);
        else
            drawWaveLane (g, area, output);
    }

    drawTimeAxis (g,
                  { leftMargin, height - bottomMargin + 8, plotWidth - leftMargin - rightMargin, 20 },
                  numSamples,
                  sampleRate);
    return image;
}

bool writePngFile (const juce::Image& image, const juce::File& file, juce::String& error)
{
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    // JUCE opens an existing file for appending, so without these two calls the new image would
    // land behind the old contents.
    stream.setPosition (0);
    stream.truncate();

    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, stream))
    {
        error = "cannot write the plot to " + file.getFullPathName();
        return false;
    }

    return true;
}
} // namespace korvalith::host
