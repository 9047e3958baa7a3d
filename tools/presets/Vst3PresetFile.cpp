#include "Vst3PresetFile.h"

namespace korvalith::factory
{
namespace
{
    constexpr int kFormatVersion = 1;
    constexpr int kHeaderSize = 4 + 4 + 32 + 8;
} // namespace

juce::String getVst3ComponentClassID()
{
    // The wrapper declares the component's class ID as these four 32-bit words; a preset
    // writes them as hexadecimal digits, most significant first.
    const juce::uint32 words[] = { 0xABCDEF01, 0x9182FAEB, (juce::uint32) JucePlugin_ManufacturerCode, (juce::uint32) JucePlugin_PluginCode };
    juce::String classID;

    for (const auto word : words)
        classID << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();

    return classID;
}

juce::MemoryBlock makeVst3PresetFile (const juce::String& classID, const juce::MemoryBlock& componentState)
{
    jassert (classID.length() == 32);

    juce::MemoryOutputStream out;
    const auto chunkListOffset = (juce::int64) kHeaderSize + (juce::int64) componentState.getSize();

    // Header: format tag, version, class ID, where the chunk list starts (little-endian).
    out.write ("VST3", 4);
    out.writeInt (kFormatVersion);
    out.write (classID.toRawUTF8(), 32);
    out.writeInt64 (chunkListOffset);

    out.write (componentState.getData(), componentState.getSize());

    // The chunk list: one entry, the component state.
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (kHeaderSize);
    out.writeInt64 ((juce::int64) componentState.getSize());

    return out.getMemoryBlock();
}
} // namespace korvalith::factory
