// The factory bank as hosts' preset browsers see it: every ".vstpreset" the install command
// writes, loaded through the framework's VST3 hosting as a host loads a preset, restores
// exactly what its ".kv" twin holds.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace korvalith;
using namespace korvalith::test;

/** Hands a ".vstpreset" file's content to the hosted plug-in as a host's preset browser does. */
bool loadVst3Preset (host::HostedPlugin& plugin, const juce::MemoryBlock& presetFile)
{
    struct Loader : public juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& data) :
            preset (data)
        {
        }

        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (preset); }

        const juce::MemoryBlock& preset;
        bool loaded = false;
    };

    Loader loader (presetFile);
    plugin.getInstance().getExtensions (loader);
    return loader.loaded;
}

/** Runs the factory preset generator into a fresh folder: ".kv" files and ".vstpreset" files. */
class FactoryPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        juce::ChildProcess generator;
        ASSERT_TRUE (generator.start (juce::StringArray { TERVIX_FACTORY_PRESETS,
                                                          "--vst3",
                                                          vst3Folder().getFullPathName(),
                                                          kvFolder().getFullPathName() },
                                      juce::ChildProcess::wantStdErr));
        const auto errors = generator.readAllProcessOutput();
        ASSERT_EQ (generator.getExitCode(), 0u) << errors;
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File kvFolder() const { return folder.getFile().getChildFile ("Factory"); }
    juce::File vst3Folder() const { return folder.getFile().getChildFile ("vst3"); }

    juce::TemporaryFile folder;
};
} // namespace

TEST_F (FactoryPresets, EveryVst3PresetRestoresItsKvTwinInAFreshInstance)
{
    const auto presets = vst3Folder().findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    ASSERT_EQ (presets.size(), 23);

    for (const auto& presetFile : presets)
    {
        SCOPED_TRACE (presetFile.getFileName());
        const auto twin = kvFolder().getChildFile (presetFile.getFileNameWithoutExtension() + ".kv");
        ASSERT_TRUE (twin.existsAsFile());

        // The .kv applied as a host would apply it, and the .vstpreset loaded as a host loads it.
        juce::MemoryBlock twinState, presetData;
        juce::String error;
        ASSERT_TRUE (host::makeStateFromPreset (twin, twinState, error)) << error;
        ASSERT_TRUE (presetFile.loadFileAsData (presetData));

        auto fromTwin = loadBuiltPlugin (host::ChannelLayout::stereo);
        auto fromPreset = loadBuiltPlugin (host::ChannelLayout::stereo);
        ASSERT_NE (fromTwin, nullptr);
        ASSERT_NE (fromPreset, nullptr);
        fromTwin->setComponentState (twinState);
        ASSERT_TRUE (loadVst3Preset (*fromPreset, presetData));

        for (const auto& identifier : host::getPluginParameterIDs())
        {
            SCOPED_TRACE (identifier);
            EXPECT_EQ (fromPreset->findParameter (identifier)->getValue(), fromTwin->findParameter (identifier)->getValue());
        }

        // Bank, parameters and the current preset (the .kv file, so the strip shows its name).
        const auto presetDocument = host::readStateDocument (fromPreset->getComponentState());
        const auto twinDocument = host::readStateDocument (fromTwin->getComponentState());
        ASSERT_NE (presetDocument, nullptr);
        ASSERT_NE (twinDocument, nullptr);
        EXPECT_TRUE (presetDocument->isEquivalentTo (twinDocument.get(), false));
        EXPECT_EQ (presetDocument->getStringAttribute ("presetPath"), twin.getFullPathName());
    }
}
