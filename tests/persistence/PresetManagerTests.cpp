/*
 * Tests the preset manager from end to end: presets are written from one processor, edited as XML
 * where a test needs it, and loaded into another. The source holds distinctive values and the
 * target different ones, so a load shows in the bank, the parameters and the current path.
 * Warnings are recorded, and change messages are counted after the message queue has been pumped,
 * because they are delivered later. The last tests fix the layout of the written file and its
 * kinship with the state document.
 */
#include "PersistenceTestSupport.h"

#include "core/ProductConstants.h"
#include "persistence/PatternDocument.h"

#include <algorithm>
#include <set>

using namespace korvalith;
using namespace persistencetest;

namespace
{
juce::File factoryFolder()
{
    return juce::File (kProductPresetPath).getChildFile ("Factory");
}

// The arguments of one call to the alert presenter.
struct RequestedAlert
{
    juce::String title;
    juce::String message;
};

/** A processor whose preset manager records warnings instead of opening a window. */
struct PresetFixture : ::testing::Test
{
    void SetUp() override
    {
        clearProgramHome();
        // Set before any test loads a file, so a refused preset adds an entry to alerts and opens
        // no window.
        processor.presetManager.alertPresenter = [this] (const juce::String& title, const juce::String& message)
        {
            alerts.push_back ({ title, message });
        };

        setDistinctiveParameters (source);
        // The two banks must differ, or a load that did nothing would pass. With seeds 4 and 21,
        // pattern 0 has length 5 in the source and 22 in the target. The target's parameters stay
        // at their defaults for the same reason.
        writeBank (source.patternBank, distinctiveBank (4));
        writeBank (processor.patternBank, distinctiveBank (21));
        // Delivers what the setup left in the message queue before a test attaches its counters.
        pumpMessages (20);
    }

    // Creates the parent folder but not the file. It uses EXPECT because ASSERT needs a function
    // that returns void.
    juce::File presetFile (const juce::String& relativePath)
    {
        const auto file = temporaryHome().getChildFile (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        return file;
    }

    /** Writes the source processor's preset to a file, then lets a function edit its text. */
    juce::File writeSourcePreset (const juce::String& relativePath,
                                  const std::function<void (juce::XmlElement&)>& edit = {})
    {
        const auto file = presetFile (relativePath);
        // A new tree is built for every call, so an edit changes neither the source processor nor
        // the next file.
        auto element = createPresetElement (source.presetManager);

        if (edit)
            edit (*element);

        EXPECT_TRUE (element->writeTo (file));
        return file;
    }

    // What a load can change, copied before and after it to show what was left alone.
    struct Snapshot
    {
        BankValues bank;
        std::vector<std::pair<juce::String, float>> parameters;
        juce::String path;
    };

    Snapshot snapshot (KorvalithTemplateAudioProcessor& p)
    {
        return { readBank (p.patternBank), readParameters (p), p.presetManager.getCurrentPresetPath() };
    }

    KorvalithTemplateAudioProcessor source;
    KorvalithTemplateAudioProcessor processor;
    std::vector<RequestedAlert> alerts;
};

// Reduces the files to a set of names, so the order of the list plays no part in the comparison.
std::set<juce::String> namesOf (const juce::Array<juce::File>& files)
{
    std::set<juce::String> names;

    for (const auto& file : files)
        names.insert (file.getFileName());

    return names;
}
} // namespace

TEST_F (PresetFixture, FreshInstanceNamesTheDefaultPresetWithoutReadingIt)
{
    EXPECT_EQ (processor.presetManager.getCurrentPresetPath(), kDefaultPresetPath);
    EXPECT_TRUE (processor.presetManager.getCurrentPresetPath().startsWith ("~/"));
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Default");
    // The home was emptied in SetUp, so this shows that asking for the path and the name created
    // nothing there.
    EXPECT_FALSE (temporaryHome().getChildFile (".local").exists());
}

TEST_F (PresetFixture, EveryPathChangeIsAnnouncedOnce)
{
    // Two listeners, to show that each gets its own single message.
    ChangeCounter first (processor.presetManager);
    ChangeCounter second (processor.presetManager);

    processor.presetManager.setCurrentPresetPath ("/a/b/Chop.kv");
    EXPECT_EQ (first.count, 0); // delivered later, on the message thread
    pumpMessages();

    EXPECT_EQ (first.count, 1);
    EXPECT_EQ (second.count, 1);
    // The name is the file name without folder and extension.
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Chop");
}

TEST_F (PresetFixture, ListsThePresetFilesBesideTheCurrentPreset)
{
    EXPECT_TRUE (processor.presetManager.getPresetList().isEmpty()); // no preset folder yet

    // The names probe the filter: the extension is matched with its case, so "Shout.KV" is left
    // out, as are "kv", which has no extension, and the preset in the subfolder. A hidden file is
    // listed.
    for (const auto* name : { "Default.kv", "Alpha.kv", "beta.kv", "UPPER.kv", ".hidden.kv", "notes.txt", "Shout.KV", "sub/Inner.kv", "kv" })
        ASSERT_TRUE (factoryFolder().getChildFile (name).create().wasOk()) << name;

    // A folder is not listed even when its name ends in .kv.
    ASSERT_TRUE (factoryFolder().getChildFile ("Folder.kv").createDirectory());

    const std::set<juce::String> expected { "Default.kv", "Alpha.kv", "beta.kv", "UPPER.kv", ".hidden.kv" };
    EXPECT_EQ (namesOf (processor.presetManager.getPresetList()), expected);

    // The list follows the folder of the current preset, so moving into the subfolder shows only
    // what lies there.
    processor.presetManager.setCurrentPresetPath (factoryFolder().getChildFile ("sub/Inner.kv").getFullPathName());
    EXPECT_EQ (namesOf (processor.presetManager.getPresetList()), std::set<juce::String> { "Inner.kv" });

    processor.presetManager.setCurrentPresetPath (temporaryHome().getChildFile ("missing/Gone.kv").getFullPathName());
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE (processor.presetManager.getPresetList().isEmpty());
}

TEST_F (PresetFixture, LoadsAPresetFile)
{
    const auto file = writeSourcePreset ("Presets/User/Pump.kv");
    ChangeCounter changes (processor.presetManager);

    processor.presetManager.loadPreset (file);

    EXPECT_EQ (readBank (processor.patternBank), readBank (source.patternBank));
    EXPECT_EQ (readParameters (processor), readParameters (source));
    // The path becomes current in full, without "~", as the file object gives it.
    EXPECT_EQ (processor.presetManager.getCurrentPresetPath(), file.getFullPathName());
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Pump");
    EXPECT_TRUE (alerts.empty());
    pumpMessages();
    // One load is announced with one message, although it sets the bank, the parameters and the
    // path.
    EXPECT_EQ (changes.count, 1);
}

TEST_F (PresetFixture, PresetsOfAnotherProductAreRefusedWithAWarning)
{
    // The product attribute and the root tag must both match to the letter. Each edit breaks one
    // of them, by another value, by another case or by removal, and leaves the rest of the file
    // valid.
    const std::pair<const char*, std::function<void (juce::XmlElement&)>> foreignFiles[] = {
        { "Other Product", [] (juce::XmlElement& e)
          { e.setAttribute ("product", "Tervix v2"); } },
        { "Product Cased Otherwise", [] (juce::XmlElement& e)
          { e.setAttribute ("product", "tervix v3"); } },
        { "No Product", [] (juce::XmlElement& e)
          { e.removeAttribute ("product"); } },
        { "Other Maker", [] (juce::XmlElement& e)
          { e.setTagName ("Someone"); } },
        { "Maker Cased Otherwise", [] (juce::XmlElement& e)
          { e.setTagName ("KORVALITH"); } },
    };

    for (const auto& [name, edit] : foreignFiles)
    {
        SCOPED_TRACE (name);
        // Cleared on every pass, so that the count of one below belongs to this file alone.
        alerts.clear();
        const auto before = snapshot (processor);
        ChangeCounter changes (processor.presetManager);

        // The label is also the file name, since the warning quotes the preset's name without its
        // extension.
        processor.presetManager.loadPreset (writeSourcePreset (juce::String ("Presets/") + name + ".kv", edit));

        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0].title, "Korvalith Tervix v3");
        EXPECT_EQ (alerts[0].message, juce::String ("Unable to read data from preset \"") + name + "\": incompatible format. Please remove this file from the preset folder.");

        const auto after = snapshot (processor);
        EXPECT_EQ (after.bank, before.bank);
        EXPECT_EQ (after.parameters, before.parameters);
        EXPECT_EQ (after.path, before.path);
        // Change messages arrive late, so the queue has to run before a count of zero proves
        // anything.
        pumpMessages (30);
        EXPECT_EQ (changes.count, 0);
    }
}

TEST_F (PresetFixture, UnreadableFilesAreIgnoredSilently)
{
    // One snapshot serves for all files: none may change anything, so the state is compared once
    // after the last.
    const auto before = snapshot (processor);

    // Unlike a well-formed preset of another product, which brings a warning, these do not give a
    // readable document and are passed over without one.
    const std::pair<const char*, const char*> files[] = {
        { "Empty.kv", "" },
        { "Text.kv", "not a preset at all" },
        { "Cut.kv", "<?xml version=\"1.0\"?><Korvalith product=\"Tervix v3\"><Parameters>" },
        { "Binary.kv", "\x01\x02\xff\xfe\x00" },
        // A document type declaration could make the parser read another file.
        { "Doctype.kv", "<!DOCTYPE Korvalith SYSTEM \"other.dtd\"><Korvalith product=\"Tervix v3\" version=\"3.1.2\"><Parameters/></Korvalith>" },
    };

    for (const auto& [name, content] : files)
    {
        SCOPED_TRACE (name);
        const auto file = presetFile (juce::String ("Bad/") + name);
        ASSERT_TRUE (file.replaceWithText (content));
        processor.presetManager.loadPreset (file);
    }

    // A missing file and a folder in place of a file are treated like unreadable text.
    processor.presetManager.loadPreset (temporaryHome().getChildFile ("Bad/Missing.kv"));
    processor.presetManager.loadPreset (temporaryHome().getChildFile ("Bad"));

    const auto after = snapshot (processor);
    EXPECT_EQ (after.bank, before.bank);
    EXPECT_EQ (after.parameters, before.parameters);
    EXPECT_EQ (after.path, before.path);
    EXPECT_TRUE (alerts.empty());
}

TEST_F (PresetFixture, FileWithoutParametersBringsItsPatternsButNotItsName)
{
    // The second argument deletes the removed element; with false the caller would have to free
    // it.
    const auto file = writeSourcePreset ("Presets/Patterns Only.kv", [] (juce::XmlElement& e)
                                         { e.removeChildElement (e.getChildByName ("Parameters"), true); });

    const auto before = snapshot (processor);
    ChangeCounter changes (processor.presetManager);
    processor.presetManager.loadPreset (file);

    EXPECT_EQ (readBank (processor.patternBank), readBank (source.patternBank));
    EXPECT_EQ (readParameters (processor), before.parameters);
    // The patterns are taken over, but without parameters the file does not become the current
    // preset, so no change is announced either.
    EXPECT_EQ (processor.presetManager.getCurrentPresetPath(), before.path);
    pumpMessages (30);
    EXPECT_EQ (changes.count, 0);
}

TEST_F (PresetFixture, FileWithoutSequencerBringsItsParameters)
{
    // The reverse of the previous case: the bank stays as it was, yet the file does become
    // current.
    const auto file = writeSourcePreset ("Presets/Parameters Only.kv", [] (juce::XmlElement& e)
                                         { e.removeChildElement (e.getChildByName ("Sequencer"), true); });

    const auto before = snapshot (processor);
    processor.presetManager.loadPreset (file);

    EXPECT_EQ (readBank (processor.patternBank), before.bank);
    EXPECT_EQ (readParameters (processor), readParameters (source));
    EXPECT_EQ (processor.presetManager.getCurrentPresetPath(), file.getFullPathName());
}

TEST_F (PresetFixture, AnyVersionLoads)
{
    // The null pointer stands for a missing attribute. It needs the cast because the list can only
    // be deduced if all its elements have the same type.
    for (const auto* version : { "9.9.9", "", "3.1.2-beta", static_cast<const char*> (nullptr) })
    {
        SCOPED_TRACE (version != nullptr ? version : "no version");
        // Puts the different bank back on every pass; otherwise the result of the first load would
        // satisfy the later checks.
        writeBank (processor.patternBank, distinctiveBank (21));

        const auto file = writeSourcePreset ("Presets/Versions.kv", [version] (juce::XmlElement& e)
                                             {
            if (version == nullptr)
                e.removeAttribute ("version");
            else
                e.setAttribute ("version", version); });

        processor.presetManager.loadPreset (file);
        EXPECT_EQ (readBank (processor.patternBank), readBank (source.patternBank));
    }

    EXPECT_TRUE (alerts.empty());
}

TEST_F (PresetFixture, LoadedValuesAreBroughtIntoRange)
{
    const auto file = writeSourcePreset ("Presets/Odd Values.kv", [] (juce::XmlElement& e)
                                         {
        auto* sequencer = e.getChildByName ("Sequencer");
        // Child elements are taken by position: the first index is the pattern and the second the
        // step within it.
        sequencer->getChildElement (0)->setAttribute ("length", "nan");
        sequencer->getChildElement (1)->setAttribute ("length", "0.0");
        sequencer->getChildElement (2)->removeAttribute ("length");
        sequencer->getChildElement (3)->setAttribute ("length", "64.0");
        sequencer->getChildElement (0)->getChildElement (0)->setAttribute ("gate", "inf");
        sequencer->getChildElement (0)->getChildElement (1)->setAttribute ("gate", "-0.75");
        sequencer->getChildElement (0)->getChildElement (2)->removeAttribute ("gate"); });

    processor.presetManager.loadPreset (file);

    // Lengths end up within 1 to 32, but not all bad values go the same way: NaN becomes 32 and 64
    // is cut to 32, while 0 and a missing length become 1.
    EXPECT_EQ (processor.patternBank[(size_t) lengthIndex (0)].load(), 32.0f);
    EXPECT_EQ (processor.patternBank[(size_t) lengthIndex (1)].load(), 1.0f);
    EXPECT_EQ (processor.patternBank[(size_t) lengthIndex (2)].load(), 1.0f);
    EXPECT_EQ (processor.patternBank[(size_t) lengthIndex (3)].load(), 32.0f);
    // An infinite or missing gate becomes 0. The finite -0.75 is kept, so gates are not limited to
    // 0..1 on loading.
    EXPECT_EQ (processor.patternBank[(size_t) gateIndex (0, 0)].load(), 0.0f);
    EXPECT_EQ (processor.patternBank[(size_t) gateIndex (0, 1)].load(), -0.75f);
    EXPECT_EQ (processor.patternBank[(size_t) gateIndex (0, 2)].load(), 0.0f);
}

//==============================================================================
TEST_F (PresetFixture, WrittenPresetFileHasTheExactLayout)
{
    // A new processor is used because the expected text holds the default values, which the
    // fixture's source no longer has.
    KorvalithTemplateAudioProcessor fresh;
    const auto file = presetFile ("Presets/User/Fresh.kv");
    ASSERT_TRUE (writePresetFile (fresh.presetManager, file));

    juce::String expected;
    // Lines end in CR and LF on every platform, and a blank line follows the XML declaration.
    expected << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
             << "\r\n"
             << "<Korvalith product=\"Tervix v3\" version=\"3.1.2\">\r\n"
             << "  <Parameters>\r\n";

    // Parameters stand in alphabetical order of their identifiers, and whole numbers are written
    // with one decimal, as in "100.0".
    for (const auto* param : { "id=\"GateIntensity\" value=\"100.0\"", "id=\"GateLag\" value=\"5.0\"", "id=\"GateTie\" value=\"0.0\"", "id=\"GateTime\" value=\"100.0\"", "id=\"PatternNumber\" value=\"1.0\"", "id=\"SequencerRateDenom\" value=\"16.0\"", "id=\"SequencerRateNum\" value=\"1.0\"", "id=\"SequencerSwing\" value=\"50.0\"" })
        expected << "    <PARAM " << param << "/>\r\n";

    expected << "  </Parameters>\r\n"
             << "  <Sequencer>\r\n";

    // The counts are written out as numbers, so a change of the bank's dimensions fails here as a
    // change of the file format.
    for (int p = 0; p < 8; ++p)
    {
        expected << "    <Pattern id=\"" << p << "\" length=\"32.0\">\r\n";

        for (int s = 0; s < 32; ++s)
            expected << "      <STEP id=\"" << s << "\" gate=\"1.0\"/>\r\n";

        expected << "    </Pattern>\r\n";
    }

    expected << "  </Sequencer>\r\n"
             << "</Korvalith>\r\n";

    EXPECT_EQ (file.loadFileAsString(), expected);
}

TEST_F (PresetFixture, WritingAPresetMakesItCurrent)
{
    ChangeCounter changes (source.presetManager);

    // Written to exactly the path given: no extension is added.
    const auto file = presetFile ("Presets/User/No Extension");
    ASSERT_TRUE (writePresetFile (source.presetManager, file));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (source.presetManager.getCurrentPresetPath(), file.getFullPathName());
    pumpMessages();
    EXPECT_EQ (changes.count, 1);

    // Loading does not depend on the extension either: the file just written is read back by its
    // bare name.
    processor.presetManager.loadPreset (file);
    EXPECT_EQ (readBank (processor.patternBank), readBank (source.patternBank));
    EXPECT_EQ (readParameters (processor), readParameters (source));

    // A folder that does not exist: nothing is written and nothing changes.
    const auto unwritable = temporaryHome().getChildFile ("No Such Folder/Preset.kv");
    // The path may only change after a successful write; after this failure the earlier file is
    // still the current one.
    EXPECT_FALSE (writePresetFile (source.presetManager, unwritable));
    EXPECT_FALSE (unwritable.exists());
    EXPECT_EQ (source.presetManager.getCurrentPresetPath(), file.getFullPathName());
    pumpMessages (30);
    // Still the one message from the first write, counted after the queue has run again.
    EXPECT_EQ (changes.count, 1);
}

TEST_F (PresetFixture, PresetFilesAndStateDocumentsShareOneElementTree)
{
    auto preset = createPresetElement (source.presetManager);
    auto state = createStateElement (source.presetManager);

    // These root attributes are where the two forms differ: a preset names its product and
    // version, a state document its preset path. Once they are removed, the rest must be the same.
    preset->removeAttribute ("product");
    preset->removeAttribute ("version");
    state->removeAttribute ("presetPath");

    // With false, the order of attributes counts as well, and the next line compares the written
    // text on top of that.
    EXPECT_TRUE (preset->isEquivalentTo (state.get(), false));
    EXPECT_EQ (preset->toString(), state->toString());
}
