// A .vstpreset whose component chunk carries a wrong private-data trailer size, loaded through
// the framework's VST3 hosting the way a host loads a preset file.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace korvalith;

/** Reads and sets an instance's preset file through the framework's hosting extensions. */
struct PresetFileAccess : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override
    {
        found = true;

        // A non-null toLoad selects loading, a null one saves the current state into preset, so
        // the caller sets toLoad before passing the visitor to getExtensions.
        if (toLoad != nullptr)
            loaded = client.setPreset (*toLoad);
        else
            preset = client.getPreset();
    }

    const juce::MemoryBlock* toLoad = nullptr;
    juce::MemoryBlock preset;
    bool found = false;
    bool loaded = false;
};

/** The component chunk of a .vstpreset: its offset and size, from the file's chunk list. */
bool findComponentChunk (const juce::MemoryBlock& file, std::uint64_t& offset, std::uint64_t& size)
{
    const auto* data = static_cast<const char*> (file.getData());

    // The list offset occupies bytes 40 to 47, so a file under 48 bytes is refused before it is
    // read.
    if (file.getSize() < 48 || std::memcmp (data, "VST3", 4) != 0)
        return false;

    const auto list = (std::uint64_t) juce::ByteOrder::littleEndianInt64 (data + 40);

    if (list + 8 > file.getSize() || std::memcmp (data + list, "List", 4) != 0)
        return false;

    const auto entries = (std::uint64_t) juce::ByteOrder::littleEndianInt (data + list + 4);

    // An entry is 20 bytes: a 4-byte ID, an 8-byte offset and an 8-byte size. Entry i has to end
    // inside the file, so for i = 0 list + 28 must fit, and an entry count too large for the file
    // ends the loop.
    for (std::uint64_t i = 0; i < entries && list + 8 + 20 * (i + 1) <= file.getSize(); ++i)
    {
        const auto* entry = data + list + 8 + 20 * i;

        if (std::memcmp (entry, "Comp", 4) == 0)
        {
            offset = (std::uint64_t) juce::ByteOrder::littleEndianInt64 (entry + 4);
            size = (std::uint64_t) juce::ByteOrder::littleEndianInt64 (entry + 12);
            // On false the two outputs may already hold values, so callers check the result first.
            return offset + size <= file.getSize();
        }
    }

    return false;
}

// Values follow the order of the ID list, so vectors from two instances compare element by
// element.
std::vector<float> parameterValues (host::HostedPlugin& plugin)
{
    std::vector<float> values;

    for (const auto& id : host::getPluginParameterIDs())
        values.push_back (plugin.findParameter (id)->getValue());

    return values;
}
} // namespace

TEST (HostilePreset, AWrongTrailerSizeInsideAPresetFileReadsNothingOutsideItsChunk)
{
    auto source = test::loadBuiltPlugin (host::ChannelLayout::stereo);
    ASSERT_NE (source, nullptr);

    for (const auto& [id, text] : { std::pair { "GateTime", "33" }, { "GateLag", "8" }, { "SequencerSwing", "61.5" } })
    {
        juce::String error;
        ASSERT_TRUE (source->setParameterFromText (id, text, error)) << error;
    }

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    source->process (block, host::FixedPlayHead());

    PresetFileAccess reader;
    source->getInstance().getExtensions (reader);
    ASSERT_TRUE (reader.found);

    std::uint64_t chunkOffset = 0, chunkSize = 0;
    ASSERT_TRUE (findComponentChunk (reader.preset, chunkOffset, chunkSize));
    ASSERT_GT (chunkSize, 23u);
    // The chunk ends in an 8-byte size and a 15-character tag. A chunk at 100 with 500 bytes has
    // its tag at 585 and its size at 577; the check above keeps this from landing before the
    // chunk.
    const auto sizeField = chunkOffset + chunkSize - 15 - 8;
    ASSERT_EQ (std::memcmp (static_cast<const char*> (reader.preset.getData()) + chunkOffset + chunkSize - 15, "JUCEPrivateData", 15), 0);

    const auto expected = parameterValues (*source);

    // The last value reads as -1 when taken as a signed 64-bit number, and wraps when something is
    // added to it.
    const std::uint64_t wrongSizes[] = { 0x7fffffff, chunkSize + (std::uint64_t { 1 } << 30), chunkSize + 4096, std::numeric_limits<std::uint64_t>::max() };

    for (const auto wrongSize : wrongSizes)
    {
        SCOPED_TRACE (std::to_string (wrongSize));
        // Patching a copy keeps the saved preset intact for the next size, and a new target per
        // size cannot pass on values that an earlier load restored.
        auto hostile = reader.preset;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (wrongSize);
        std::memcpy (static_cast<char*> (hostile.getData()) + sizeField, &littleEndian, sizeof (littleEndian));

        auto target = test::loadBuiltPlugin (host::ChannelLayout::stereo);
        ASSERT_NE (target, nullptr);

        PresetFileAccess writer;
        writer.toLoad = &hostile;
        target->getInstance().getExtensions (writer);
        EXPECT_TRUE (writer.loaded);
        EXPECT_EQ (parameterValues (*target), expected) << "the document part of the preset is not restored";
    }
}
