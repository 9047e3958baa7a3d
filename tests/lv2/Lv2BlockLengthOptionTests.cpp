// The LV2 edition takes the host's maximum block length in every integer form hosts use: an
// atom:Int or atom:Long of 4 or 8 bytes. Audacity 3.2.4 hands its size_t block sizes as 8-byte
// atom:Int options, which the framework's wrapper refused before the project's patch, so
// Audacity listed the edition as incompatible.

#include "support/BuiltBundles.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/** A lilv world holding the built bundle, with a host's URID map. */
class BlockLengthOptions : public ::testing::Test
{
protected:
    // Loads only the built bundle, not the plug-ins installed on the machine, then looks the
    // plug-in up by its URI. The bundle has to be loaded before the lookup can find it.
    void SetUp() override
    {
        world = lilv_world_new();
        // lilv expects the URI of a bundle folder to end in a slash.
        const auto bundle = std::string (testsupport::lv2BundlePath()) + "/";
        auto* bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        auto* uri = lilv_new_uri (world, TERVIX_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        ASSERT_NE (plugin, nullptr);
    }

    // The plug-in description belongs to the world and goes with it, so instances have to be freed
    // before this point.
    void TearDown() override { lilv_world_free (world); }

    // Gives each URI its position in the list plus one, since 0 is not a valid URID: the first URI
    // becomes 1, the second 2. The list only grows during a test, so a number keeps its meaning.
    LV2_URID map (const char* uri)
    {
        const auto found = std::find (uris.begin(), uris.end(), uri);

        if (found != uris.end())
            return (LV2_URID) (found - uris.begin()) + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // The C interface takes a plain function, so the fixture travels through the handle, which
    // mapData sets to this.
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<BlockLengthOptions*> (handle)->map (uri);
    }

    /** Instantiates the plug-in with these options (terminated here) and the features every
        LV2 host gives; null when the plug-in refuses.
    */
    LilvInstance* instantiate (std::vector<LV2_Options_Option> options)
    {
        // An option with key 0 and no value ends the array. The list is taken by value so that it
        // can be added here.
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        const LV2_Feature mapFeature { LV2_URID__map, &mapData };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // The feature list ends at a null pointer.
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        return lilv_plugin_instantiate (plugin, 48000.0, features);
    }

    // Stores only the pointer to the value, so the caller's variable must still exist when
    // instantiate runs. Key and type go through the same map the plug-in is given, so both sides
    // agree on the numbers.
    LV2_Options_Option option (const char* key, uint32_t size, const char* type, const void* value)
    {
        return { LV2_OPTIONS_INSTANCE, 0, map (key), size, map (type), value };
    }

    /** Runs one block of a constant signal through an instance: every port connected, an
        empty event sequence in. Returns the first output channel.
    */
    std::vector<float> runOneBlock (LilvInstance* instance, uint32_t numSamples)
    {
        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        const auto numPorts = lilv_plugin_get_num_ports (plugin);

        std::vector<std::vector<float>> audio;
        std::vector<std::vector<uint64_t>> atoms;
        // One slot per port index. Ports that are neither audio nor atom ports read or write a
        // float here, starting at 0.
        std::vector<float> controls (numPorts, 0.0f);
        std::vector<float>* firstOutput = nullptr;
        // firstOutput points at an element of audio, and growing the outer vector would move its
        // elements. At most one buffer per port is added, so this capacity is enough.
        audio.reserve (numPorts);
        atoms.reserve (numPorts);

        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const auto isInput = lilv_port_is_a (plugin, port, inputClass);

            if (lilv_port_is_a (plugin, port, audioClass))
            {
                // Outputs start silent, so a positive sample found there afterwards was written by
                // the plug-in.
                audio.emplace_back (numSamples, isInput ? 0.5f : 0.0f);

                if (! isInput && firstOutput == nullptr)
                    firstOutput = &audio.back();

                lilv_instance_connect_port (instance, index, audio.back().data());
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                // 1024 values of 8 bytes give an 8192-byte buffer with the 8-byte alignment atoms
                // need.
                atoms.emplace_back (1024, 0);
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms.back().data());
                sequence->atom.type = map (LV2_ATOM__Sequence);
                // An input sequence that counts just its body holds no events. For an output the
                // size tells the plug-in how much room follows the atom header: 8192 - 8 = 8184
                // bytes.
                sequence->atom.size = isInput ? (uint32_t) sizeof (LV2_Atom_Sequence_Body)
                                              : (uint32_t) (atoms.back().size() * sizeof (uint64_t) - sizeof (LV2_Atom));
                sequence->body.unit = 0;
                sequence->body.pad = 0;
                lilv_instance_connect_port (instance, index, sequence);
            }
            else
            {
                lilv_instance_connect_port (instance, index, &controls[index]);
            }
        }

        lilv_node_free (audioClass);
        lilv_node_free (atomClass);
        lilv_node_free (inputClass);

        // LV2 allows run only between activate and deactivate. All ports are connected by now.
        lilv_instance_activate (instance);
        lilv_instance_run (instance, numSamples);
        lilv_instance_deactivate (instance);
        // Returns a copy, because the port buffers end with this call.
        return firstOutput != nullptr ? *firstOutput : std::vector<float>();
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::vector<std::string> uris;
    // A member rather than a local, so the map outlasts the instantiate call and stays usable
    // while an instance runs.
    LV2_URID_Map mapData { this, mapCallback };
};

// Each case passes the same length, 512, so only the type and width of the option differ.
TEST_F (BlockLengthOptions, TakesTheMaximumBlockLengthAsAnIntegerOfFourOrEightBytes)
{
    const int32_t int32Length = 512;
    const int64_t int64Length = 512;

    struct Case
    {
        const char* name;
        uint32_t size;
        const char* type;
        const void* value;
    };

    const Case cases[] = {
        { "atom:Int, 4 bytes", sizeof (int32_t), LV2_ATOM__Int, &int32Length },
        { "atom:Int, 8 bytes (Audacity)", sizeof (int64_t), LV2_ATOM__Int, &int64Length },
        { "atom:Long, 8 bytes", sizeof (int64_t), LV2_ATOM__Long, &int64Length },
        { "atom:Long, 4 bytes", sizeof (int32_t), LV2_ATOM__Long, &int32Length },
    };

    for (const auto& c : cases)
    {
        auto* instance = instantiate ({ option (LV2_BUF_SIZE__maxBlockLength, c.size, c.type, c.value) });
        EXPECT_NE (instance, nullptr) << c.name;

        // A refused case is recorded above and skipped, so the remaining forms are still tried.
        if (instance == nullptr)
            continue;

        const auto output = runOneBlock (instance, 512);
        // Freed before the checks, since a failing ASSERT leaves the test at once.
        lilv_instance_free (instance);

        ASSERT_EQ (output.size(), 512u) << c.name;
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float x)
                                  { return std::isfinite (x); }))
            << c.name;
        EXPECT_GT (*std::max_element (output.begin(), output.end()), 0.0f) << c.name << ": the default pattern lets the signal through";
    }
}

TEST_F (BlockLengthOptions, InstantiatesWithAudacitysOptions)
{
    // Audacity 3.2.4's option list: the sequence size as a 4-byte atom:Int, its three block
    // sizes as size_t values typed atom:Int, the sample rate as a float.
    const int32_t sequenceSize = 8192;
    // uint64_t keeps these options 8 bytes wide even where size_t is narrower.
    const uint64_t minimumBlock = 1, maximumBlock = 1024, nominalBlock = 1024;
    const float sampleRate = 48000.0f;

    auto* instance = instantiate ({ option (LV2_BUF_SIZE__sequenceSize, sizeof (sequenceSize), LV2_ATOM__Int, &sequenceSize),
                                    option (LV2_BUF_SIZE__minBlockLength, sizeof (minimumBlock), LV2_ATOM__Int, &minimumBlock),
                                    option (LV2_BUF_SIZE__maxBlockLength, sizeof (maximumBlock), LV2_ATOM__Int, &maximumBlock),
                                    option (LV2_BUF_SIZE__nominalBlockLength, sizeof (nominalBlock), LV2_ATOM__Int, &nominalBlock),
                                    option (LV2_PARAMETERS__sampleRate, sizeof (sampleRate), LV2_ATOM__Float, &sampleRate) });
    // Stops here on a refusal, because runOneBlock would use the null instance.
    ASSERT_NE (instance, nullptr);

    // Runs a block of exactly the announced maximum, the longest the plug-in has to accept.
    const auto output = runOneBlock (instance, 1024);
    lilv_instance_free (instance);
    ASSERT_EQ (output.size(), 1024u);
    EXPECT_GT (*std::max_element (output.begin(), output.end()), 0.0f);
}

// Every call must return null, so there is no instance to free.
TEST_F (BlockLengthOptions, RefusesABlockLengthNoBlockCanHave)
{
    const int32_t zero = 0, negative = -64;
    // 2 to the power of 40 has only zeros in its low 32 bits, so the full 8 bytes have to be read
    // to see that it is too long rather than zero.
    const int64_t tooLong = int64_t (1) << 40;
    // 512 is a length the first test has accepted, so only the 2-byte width can be the ground for
    // refusal.
    const int16_t shortValue = 512;

    EXPECT_EQ (instantiate ({}), nullptr) << "no maximum block length";
    EXPECT_EQ (instantiate ({ option (LV2_BUF_SIZE__maxBlockLength, sizeof (zero), LV2_ATOM__Int, &zero) }), nullptr) << "zero";
    EXPECT_EQ (instantiate ({ option (LV2_BUF_SIZE__maxBlockLength, sizeof (negative), LV2_ATOM__Int, &negative) }), nullptr) << "negative";
    EXPECT_EQ (instantiate ({ option (LV2_BUF_SIZE__maxBlockLength, sizeof (tooLong), LV2_ATOM__Long, &tooLong) }), nullptr) << "beyond an int";
    EXPECT_EQ (instantiate ({ option (LV2_BUF_SIZE__maxBlockLength, sizeof (shortValue), LV2_ATOM__Int, &shortValue) }), nullptr) << "2 bytes";
}
} // namespace
