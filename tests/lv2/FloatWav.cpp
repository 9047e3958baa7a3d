/*
 * Converts between interleaved float samples and the bytes of a RIFF/WAVE file. Writing builds the
 * whole file in memory, a fixed header followed by the samples, and stores it in one go. Reading
 * loads the whole file and walks its chunks until the sample data, relying on a format chunk that
 * comes first. The small helpers put and get little-endian integers byte by byte, whatever the
 * machine's own order; the samples are copied as they lie in memory.
 */
#include "FloatWav.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
void put32 (std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((char) ((value >> (8 * i)) & 0xff));
}

void put16 (std::string& out, uint16_t value)
{
    out.push_back ((char) (value & 0xff));
    out.push_back ((char) (value >> 8));
}

// Needs four bytes from at on. The uint8_t cast keeps bytes above 0x7f from sign-extending into
// the higher bits.
uint32_t get32 (const std::string& data, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | (uint8_t) data[at + (size_t) i];
    return value;
}

uint16_t get16 (const std::string& data, size_t at)
{
    return (uint16_t) ((uint8_t) data[at] | ((uint8_t) data[at + 1] << 8));
}
} // namespace

bool writeFloatWav (const std::string& path, const FloatWav& audio)
{
    const auto dataBytes = (uint32_t) (audio.samples.size() * sizeof (float));
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36. Two samples give 36 + 8 = 44.
    put32 (out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32 (out, 16);
    put16 (out, 3); // IEEE float
    put16 (out, (uint16_t) audio.numChannels);
    put32 (out, (uint32_t) audio.sampleRate);
    put32 (out, (uint32_t) (audio.sampleRate * audio.numChannels * 4));
    put16 (out, (uint16_t) (audio.numChannels * 4));
    put16 (out, 32);
    out += "data";
    put32 (out, dataBytes);
    const auto header = out.size();
    out.resize (header + dataBytes);
    std::memcpy (&out[header], audio.samples.data(), dataBytes);

    std::ofstream file (path, std::ios::binary);
    file.write (out.data(), (std::streamsize) out.size());
    return file.good();
}

bool readFloatWav (const std::string& path, FloatWav& audio)
{
    std::ifstream file (path, std::ios::binary);
    const std::string data ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || data.compare (0, 4, "RIFF") != 0 || data.compare (8, 4, "WAVE") != 0)
        return false;

    bool isFloat = false;
    for (size_t at = 12; at + 8 <= data.size();)
    {
        const auto id = data.substr (at, 4);
        const auto size = (size_t) get32 (data, at + 4);
        const auto body = at + 8;
        if (body + size > data.size())
            return false;

        if (id == "fmt " && size >= 16)
        {
            const auto format = get16 (data, body);
            audio.numChannels = get16 (data, body + 2);
            audio.sampleRate = (int) get32 (data, body + 4);
            const auto bits = get16 (data, body + 14);
            // The extensible format names its real sample type in a sub-format that starts 24
            // bytes into the chunk.
            const bool extensibleFloat = format == 0xfffe && size >= 40 && get16 (data, body + 24) == 3;
            isFloat = bits == 32 && (format == 3 || extensibleFloat);
        }
        else if (id == "data")
        {
            if (! isFloat || audio.numChannels <= 0)
                return false;

            // Drops an incomplete last sample: 10 bytes give 2 floats.
            audio.samples.resize (size / sizeof (float));
            std::memcpy (audio.samples.data(), &data[body], audio.samples.size() * sizeof (float));
            return true;
        }

        // Chunks are padded to an even length, so a 5-byte body is followed by one skipped byte.
        at = body + size + (size & 1);
    }

    return false;
}
