// The preset strip with the factory presets of a system-wide installation: a user without a
// factory folder of their own steps through, shows and saves from the system's, which is never
// written.

#include "EditorTestSupport.h"

#include "core/ProductConstants.h"

#include <set>

namespace
{
using namespace tervix_test;
using korvalith::PresetController;

// The gate time is the only parameter in the file, so a test can tell which preset was loaded by
// reading that one value back.
void writePreset (const juce::File& file, const juce::String& gateTime)
{
    // Writing a file does not create its parent folders, so the folder is made first; a folder
    // that already exists is left as it is.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Korvalith product=\"Tervix v3\" version=\"3.1.2\">\n"
                          "  <Parameters><PARAM id=\"GateTime\" value=\""
                          + gateTime + "\"/></Parameters>\n</Korvalith>\n");
}

/** Every file under a folder with its size and modification time. */
juce::StringArray snapshotOf (const juce::File& folder)
{
    juce::StringArray entries;

    // The walk is recursive and takes in folders too, so even a new empty folder changes the
    // result.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        entries.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFileSize()) + " "
                     + juce::String (entry.getModificationTime().toMilliseconds()));

    // Directory iteration promises no order, so the entries are sorted to make two snapshots
    // comparable.
    entries.sort (false);
    return entries;
}

// Each of the three system presets has a gate time of its own: Default 50, M 20 and P 80. The
// current preset can thus be checked both by its path and by the sound parameter it set.
class SystemPresetFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TERVIX_SKIP_WITHOUT_DISPLAY();

        for (auto [name, gateTime] : { std::pair { "Default.kv", "50.0" }, { "M.kv", "20.0" }, { "P.kv", "80.0" } })
            writePreset (systemFactory (name), gateTime);

        window = std::make_unique<WindowedEditor>();
        // With native dialogs off, the save dialog is a JUCE component on the desktop, which a
        // test can search for its button and press.
        controller().setNativeDialogsAllowed (false);
        // The manager is pointed at the test's folder only once the window exists, because it
        // belongs to the window's processor. A test may point it elsewhere again.
        manager().systemPresetRoot = systemRoot;
        // Taken after the presets are written, so that only what happens from here on counts as a
        // change.
        systemBefore = snapshotOf (systemRoot);
    }

    void TearDown() override
    {
        // The window is null when SetUp did not get as far as making it, and then there is no
        // snapshot to compare with either.
        if (window == nullptr)
            return;

        // The window goes first and pending messages run after it, so that the comparison also
        // covers what closing might write.
        window.reset();
        pumpMessages (20);
        EXPECT_EQ (snapshotOf (systemRoot), systemBefore) << "the system's folders are never written";
    }

    juce::File userRoot() const { return juce::File (korvalith::kProductPresetPath); }
    // The name a factory preset goes by wherever its file lies: "M.kv" gives the product preset
    // path followed by "/Factory/M.kv", even when only the system's folder holds the file.
    static juce::String portable (const juce::String& name) { return korvalith::kProductPresetPath + "/Factory/" + name; }
    juce::File systemFactory (const juce::String& name) const { return systemRoot.getChildFile ("Factory").getChildFile (name); }

    PresetController& controller() { return window->ui().getPresetController(); }
    korvalith::PresetManager& manager() { return window->processor->presetManager; }

    // Messages are pumped first, so that a pending update of the button's text has run before it
    // is read.
    juce::String shownName()
    {
        pumpMessages (10);
        return controller().getNameButton().getText();
    }

    float gateTime() { return window->processor->parameters.getRawParameterValue (korvalith::kParameter_GateTime)->load(); }

    // Declared before the window, so it is constructed earlier and destroyed later than the editor
    // that works in it.
    TemporaryHome home;
    juce::File systemRoot = juce::File (juce::String (testsupport::programHome())).getChildFile ("system-share/Presets");
    juce::StringArray systemBefore;
    std::unique_ptr<WindowedEditor> window;
};

TEST_F (SystemPresetFolder, AFreshInstanceStepsThroughTheSystemFactoryPresets)
{
    EXPECT_EQ (shownName(), "Default");
    EXPECT_EQ (manager().getCurrentPresetPath(), korvalith::kDefaultPresetPath) << "the state keeps naming the default preset as before";
    EXPECT_EQ (manager().getCurrentPresetFile(), systemFactory ("Default.kv"));
    EXPECT_EQ (manager().getPresetList().size(), 3);
    EXPECT_EQ (controller().getFolderToShow(), systemRoot.getChildFile ("Factory"));

    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (manager().getCurrentPresetPath(), portable ("M.kv")) << "a system preset is named as the factory presets name themselves";
    EXPECT_EQ (shownName(), "M");
    EXPECT_FLOAT_EQ (gateTime(), 20.0f);

    // The first click goes from M back to Default, the second from Default round to P.
    window->clickCentreOf (controller().getPreviousButton());
    window->clickCentreOf (controller().getPreviousButton());
    EXPECT_EQ (shownName(), "P") << "previous of the first wraps to the last";
    EXPECT_FLOAT_EQ (gateTime(), 80.0f);

    // A preset the system folder does not hold falls back to the system's default.
    manager().setCurrentPresetPath (userRoot().getChildFile ("Elsewhere/Gone.kv").getFullPathName());
    // Next lands on Default itself, not on the preset after it, because a missing file has no
    // place in the list to step from.
    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (manager().getCurrentPresetPath(), portable ("Default.kv"));

    // Chosen in the load dialog, a system file is named the same way, and so is its state.
    manager().loadPreset (systemFactory ("P.kv"));
    EXPECT_EQ (manager().getCurrentPresetPath(), portable ("P.kv"));
    // The state goes into a second processor, which shows that the path written to the state is
    // the portable one and not the system file's own.
    juce::MemoryBlock state;
    window->processor->getStateInformation (state);
    auto restored = std::make_unique<KorvalithTemplateAudioProcessor>();
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (restored->presetManager.getCurrentPresetPath(), portable ("P.kv"));
}

TEST_F (SystemPresetFolder, SavingASystemPresetWritesIntoTheUsersFolder)
{
    manager().loadPreset (systemFactory ("M.kv"));
    // The User folder is made before the location is asked for, and the proposal is then inside it
    // under the system preset's file name.
    userRoot().getChildFile ("User").createDirectory();
    EXPECT_EQ (controller().getProposedSaveLocation(), userRoot().getChildFile ("User/M.kv"));

    window->clickCentreOf (controller().getSaveButton());
    pumpMessages (10);
    juce::FileChooserDialogBox* dialog = nullptr;

    // The dialog is a top-level component of its own and no child of the editor, so it is looked
    // for among all components on the desktop.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)))
            dialog = box;

    ASSERT_NE (dialog, nullptr);
    // A depth-first search by button text. It is a std::function because a lambda held in an auto
    // variable cannot name itself in its own body.
    std::function<juce::TextButton*(juce::Component&)> findSave = [&] (juce::Component& parent) -> juce::TextButton*
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Save")
                return button;

            if (auto* found = findSave (*child))
                return found;
        }

        return nullptr;
    };
    auto* save = findSave (*dialog);

    ASSERT_NE (save, nullptr);
    // triggerClick only posts the click, so the file appears later, while messages are pumped.
    save->triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return userRoot().getChildFile ("User/M.kv").existsAsFile(); }));
    EXPECT_EQ (manager().getCurrentPresetPath(), userRoot().getChildFile ("User/M.kv").getFullPathName());
}

TEST_F (SystemPresetFolder, TheUsersAndTheSystemsFactoryBanksAreOneTheUsersWinningByName)
{
    writePreset (userRoot().getChildFile ("Factory/M.kv"), "30.0");
    writePreset (userRoot().getChildFile ("Factory/Own.kv"), "40.0");
    writePreset (userRoot().getChildFile ("User/Mine.kv"), "60.0");

    // A set leaves the order out of this comparison; the order is checked further down by stepping
    // through the bank.
    std::set<juce::String> listed;

    for (const auto& preset : manager().getPresetList())
        listed.insert (preset.getFullPathName());

    const auto userFactory = [this] (const char* name)
    { return userRoot().getChildFile ("Factory").getChildFile (name).getFullPathName(); };
    // Default and P are listed under the user's folder although only the system's holds them. M is
    // in both folders and is listed once.
    EXPECT_EQ (listed, (std::set<juce::String> { userFactory ("Default.kv"), userFactory ("M.kv"), userFactory ("Own.kv"), userFactory ("P.kv") }));
    EXPECT_EQ (manager().getCurrentPresetFile(), systemFactory ("Default.kv")) << "the user's folder lacks it";

    // In name order across both folders: Default (system), M (the user's), Own (the user's), P (system).
    const std::pair<juce::String, float> expected[] = { { userFactory ("M.kv"), 30.0f }, { userFactory ("Own.kv"), 40.0f }, { portable ("P.kv"), 80.0f }, { portable ("Default.kv"), 50.0f } };

    // Starting from Default, three clicks reach M, Own and P, and the fourth wraps round to
    // Default. A gate time of 30 for M shows that the user's file was read, as the system's M
    // holds 20.
    for (const auto& [path, gate] : expected)
    {
        window->clickCentreOf (controller().getNextButton());
        EXPECT_EQ (manager().getCurrentPresetPath(), path);
        EXPECT_FLOAT_EQ (gateTime(), gate) << path;
    }

    // A system preset named by its full path (a state of an older version) is still in the bank.
    manager().setCurrentPresetPath (systemFactory ("P.kv").getFullPathName());
    // Previous from P gives Own, so the system's full path was matched to P's place in the merged
    // list.
    window->clickCentreOf (controller().getPreviousButton());
    EXPECT_EQ (manager().getCurrentPresetPath(), userFactory ("Own.kv"));

    // The user's other folders are their own lists.
    manager().loadPreset (userRoot().getChildFile ("User/Mine.kv"));
    // Only Mine.kv is listed: the system's presets join the Factory bank and not the User folder.
    EXPECT_EQ (manager().getPresetList().size(), 1);
}

TEST_F (SystemPresetFolder, AnEmptyUserFactoryFolderHidesNothing)
{
    // The folder exists but holds no files, so its mere existence must not keep the system's three
    // presets out of the list.
    ASSERT_TRUE (userRoot().getChildFile ("Factory").createDirectory());

    EXPECT_EQ (manager().getCurrentPresetFile(), systemFactory ("Default.kv"));
    EXPECT_EQ (manager().getPresetList().size(), 3);
    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (manager().getCurrentPresetPath(), portable ("M.kv"));
    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (manager().getCurrentPresetPath(), portable ("P.kv"));
}

TEST_F (SystemPresetFolder, WithoutASystemFolderNothingChanges)
{
    // The sibling folder "absent" is never created, which stands for a machine without a
    // system-wide installation.
    manager().systemPresetRoot = systemRoot.getSiblingFile ("absent");
    EXPECT_EQ (manager().getCurrentPresetFile(), juce::File (korvalith::kDefaultPresetPath));
    EXPECT_TRUE (manager().getPresetList().isEmpty());
    // With an empty list there is nothing to step to, so the current path and the shown name stay
    // as they were.
    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (manager().getCurrentPresetPath(), korvalith::kDefaultPresetPath);
    EXPECT_EQ (shownName(), "Default");
}
} // namespace
