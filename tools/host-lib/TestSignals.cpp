/*
 * Generates the built-in input signals and maps them to and from their names. generateTestSignal
 * picks the generator, which fills each channel of the caller's buffer in place and computes
 * everything from the sample index or a fixed seed, so no state survives between calls. Name
 * parsing and listing both walk one table and take the names from getSignalName.
 */
#include "TestSignals.h"

namespace korvalith::host
{
namespace
{
    // A new signal needs an entry here as well as a case in both switches; without the entry it
    // can be neither parsed nor listed.
    constexpr TestSignal allSignals[] = { TestSignal::chord, TestSignal::noise, TestSignal::sine, TestSignal::dc };

    void generateChord (double sampleRate, juce::AudioBuffer<float>& destination)
    {
        // A minor, root position over two octaves, each note a few band-limited harmonics; the
        // right channel is detuned by a few cents so that the chord sounds wide.
        const double notes[] = { 110.0, 130.81, 164.81, 220.0 };
        const auto nyquist = sampleRate * 0.5;

        for (int channel = 0; channel < destination.getNumChannels(); ++channel)
        {
            // The detuned channels drift slowly against the first: 220 Hz becomes 220.77 Hz.
            const auto detune = channel == 0 ? 1.0 : 1.0035;
            auto* samples = destination.getWritePointer (channel);

            for (int i = 0; i < destination.getNumSamples(); ++i)
            {
                const auto time = (double) i / sampleRate;
                double sum = 0.0;

                for (auto note : notes)
                {
                    for (int harmonic = 1; harmonic <= 6; ++harmonic)
                    {
                        const auto frequency = note * detune * harmonic;

                        // Harmonics at or above half the sample rate would fold back as other
                        // tones, so they are left out. The highest one is about 1325 Hz, so this
                        // matters only for sample rates below about 2650 Hz.
                        if (frequency < nyquist)
                            sum += std::sin (juce::MathConstants<double>::twoPi * frequency * time) / harmonic;
                    }
                }

                samples[i] = (float) (0.12 * sum);
            }
        }
    }

    void generateNoise (juce::AudioBuffer<float>& destination)
    {
        for (int channel = 0; channel < destination.getNumChannels(); ++channel)
        {
            // Each channel has its own seed; with a shared one, all channels would carry the same
            // noise.
            auto state = (juce::uint32) (0x9E3779B9u + 7919u * (juce::uint32) channel);
            auto* samples = destination.getWritePointer (channel);

            for (int i = 0; i < destination.getNumSamples(); ++i)
            {
                // A linear congruential generator that relies on unsigned 32-bit wrap-around.
                state = state * 1664525u + 1013904223u;
                // The low bits of such a generator repeat after short periods, so the top 24 are
                // used. Dividing by 2^24 gives 0 up to just under 1, which the next line maps to
                // -0.25 up to just under 0.25.
                const auto unit = (float) (state >> 8) / 16777216.0f;
                samples[i] = (unit * 2.0f - 1.0f) * 0.25f;
            }
        }
    }

    void generateSine (double sampleRate, juce::AudioBuffer<float>& destination)
    {
        for (int channel = 0; channel < destination.getNumChannels(); ++channel)
        {
            auto* samples = destination.getWritePointer (channel);

            for (int i = 0; i < destination.getNumSamples(); ++i)
                samples[i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) i / sampleRate));
        }
    }
} // namespace

juce::String getSignalName (TestSignal signal)
{
    switch (signal)
    {
        case TestSignal::chord:
            return "chord";
        case TestSignal::noise:
            return "noise";
        case TestSignal::sine:
            return "sine";
        case TestSignal::dc:
            return "dc";
    }

    return {};
}

bool parseSignalName (const juce::String& text, TestSignal& signal)
{
    for (auto candidate : allSignals)
    {
        // The match is exact and case-sensitive; without one, the caller's signal stays unchanged.
        if (text == getSignalName (candidate))
        {
            signal = candidate;
            return true;
        }
    }

    return false;
}

juce::StringArray getSignalNames()
{
    juce::StringArray names;

    for (auto signal : allSignals)
        names.add (getSignalName (signal));

    return names;
}

void generateTestSignal (TestSignal signal, double sampleRate, juce::AudioBuffer<float>& destination)
{
    switch (signal)
    {
        case TestSignal::chord:
            generateChord (sampleRate, destination);
            break;
        case TestSignal::noise:
            generateNoise (destination);
            break;
        case TestSignal::sine:
            generateSine (sampleRate, destination);
            break;
        case TestSignal::dc:
            for (int channel = 0; channel < destination.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (destination.getWritePointer (channel), 1.0f, destination.getNumSamples());
            break;
    }
}
} // namespace korvalith::host
