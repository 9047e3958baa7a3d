#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Interleaved 32-bit float audio, as a WAV file holds it. */
struct FloatWav
{
    int numChannels = 0;
    int sampleRate = 0;
    std::vector<float> samples;

    int numFrames() const noexcept { return numChannels > 0 ? (int) samples.size() / numChannels : 0; }
};

/** Writes a 32-bit float WAV file; false when it cannot be written. */
bool writeFloatWav (const std::string& path, const FloatWav& audio);

/** Reads a 32-bit float WAV file (plain or extensible format); false when it is not one. */
bool readFloatWav (const std::string& path, FloatWav& audio);
