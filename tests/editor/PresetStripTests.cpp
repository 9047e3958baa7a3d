/*
 * Drives the editor's preset strip with simulated clicks and checks the current preset path, the
 * shown name and the open file dialogs. The fixture gives each test a temporary home and an editor
 * window, and the tests write small preset files into the Factory and User folders under the
 * preset root. Names and dialogs follow through queued messages, so a test pumps messages before
 * it reads such a result. The last two tests check how a folder path reaches the desktop's opener.
 */
#include "EditorTestSupport.h"

#include "core/ProductConstants.h"

namespace
{
using namespace tervix_test;
using korvalith::PresetController;

/** A preset file that the preset store accepts, with one parameter in it. */
void writePreset (const juce::File& file)
{
    // The target folder may not exist yet in a new home, so it is made before the file is written.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Korvalith product=\"Tervix v3\" version=\"3.1.2\">\n"
                          "  <Parameters><PARAM id=\"GateTime\" value=\"50.0\"/></Parameters>\n"
                          "</Korvalith>\n");
}

/** The framework's own file dialogs that are open on the desktop. */
juce::Array<juce::FileChooserDialogBox*> openDialogs()
{
    juce::Array<juce::FileChooserDialogBox*> dialogs;
    auto& desktop = juce::Desktop::getInstance();

    // An open dialog box is a top-level component of the desktop, so it is found here and not
    // among the editor's children. The cast passes over other windows, such as the editor's own.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            dialogs.add (dialog);

    return dialogs;
}

// Searches below the root, depth first, and returns the first component of the type that also
// satisfies the predicate, or nullptr. The root itself is not tested.
template <typename Type>
Type* findChild (
    juce::Component& root, std::function<bool (Type&)> matches = [] (Type&)
    { return true; })
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
            return typed;

        // The predicate has to be passed on; the default one would accept any component of the
        // type at the deeper levels.
        if (auto* found = findChild<Type> (*child, matches))
            return found;
    }

    return nullptr;
}

// The member initialisers have already built the home and the window when the constructor body
// runs, which is why it can reach the controller and the manager.
class PresetStripTest : public ::testing::Test
{
protected:
    PresetStripTest()
    {
        controller().setNativeDialogsAllowed (false); // the framework's own browser, as on a desktop without zenity or kdialog
        // No system-wide presets, whatever this machine has installed.
        manager().systemPresetRoot = juce::File (korvalith::kProductPresetPath).getSiblingFile ("no-system-presets");
    }

    void SetUp() override { TERVIX_SKIP_WITHOUT_DISPLAY(); }

    // The window goes first and the queue is pumped after it, so that work left behind by the
    // closing editor runs while the temporary home still exists.
    ~PresetStripTest() override
    {
        window.reset();
        pumpMessages (20);
    }

    juce::File presetRoot() const { return juce::File (korvalith::kProductPresetPath); }
    juce::File factory (const juce::String& name) const { return presetRoot().getChildFile ("Factory").getChildFile (name); }
    juce::File user (const juce::String& name) const { return presetRoot().getChildFile ("User").getChildFile (name); }

    PresetController& controller() { return window->ui().getPresetController(); }
    korvalith::PresetManager& manager() { return window->processor->presetManager; }
    // Going through juce::File gives the stored path the same form as the full path names it is
    // compared with.
    juce::String current() { return juce::File (manager().getCurrentPresetPath()).getFullPathName(); }

    // Names the current preset without needing the file: several tests pass a path that does not
    // exist. The pumping lets the strip hear of the change before the next click.
    void makeCurrent (const juce::File& file)
    {
        manager().setCurrentPresetPath (file.getFullPathName());
        pumpMessages (10);
    }

    juce::String shownName()
    {
        pumpMessages (10); // the name follows through the asynchronous change message
        return controller().getNameButton().getText();
    }

    // Declared before the window so that it is built first and destroyed last; the editor then
    // runs entirely inside the temporary home.
    TemporaryHome home;
    std::unique_ptr<WindowedEditor> window = std::make_unique<WindowedEditor>();
};

// By code point the upper-case letters come before the lower-case ones, so the order is M (77), P
// (80), n (110). An order that ignores case would put n between M and P.
TEST_F (PresetStripTest, PreviousAndNextFollowCodePointOrderAndWrap)
{
    // Written in an order other than the expected one, so that the order of creation cannot pass
    // for sorting.
    for (auto name : { "n.kv", "M.kv", "P.kv" })
        writePreset (factory (name));

    makeCurrent (factory ("M.kv"));
    EXPECT_EQ (shownName(), "M");

    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (current(), factory ("P.kv").getFullPathName());
    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (current(), factory ("n.kv").getFullPathName());
    EXPECT_EQ (shownName(), "n");
    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (current(), factory ("M.kv").getFullPathName()) << "next of the last wraps to the first";
    window->clickCentreOf (controller().getPreviousButton());
    EXPECT_EQ (current(), factory ("n.kv").getFullPathName()) << "previous of the first wraps to the last";
    window->clickCentreOf (controller().getPreviousButton());
    EXPECT_EQ (current(), factory ("P.kv").getFullPathName());
}

// What happens when the current preset has no place in the listing depends on its folder and on
// whether the default file exists; the three parts below take these cases in turn.
TEST_F (PresetStripTest, WithoutADefaultFileNextAndPreviousLoadTheFirstAndTheLastPreset)
{
    writePreset (factory ("M.kv"));
    writePreset (factory ("P.kv"));
    // The strip shows this name although no such file has been written.
    EXPECT_EQ (shownName(), "Default");

    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (current(), factory ("M.kv").getFullPathName());
    EXPECT_EQ (shownName(), "M");

    // Gone.kv is not on disk, but its folder holds M.kv and P.kv, so previous takes the last of
    // them.
    makeCurrent (factory ("Gone.kv"));
    window->clickCentreOf (controller().getPreviousButton());
    EXPECT_EQ (current(), factory ("P.kv").getFullPathName());

    // A preset outside the listing, in a folder of nothing that loads: nothing changes.
    makeCurrent (presetRoot().getChildFile ("Elsewhere/Gone.kv"));
    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (current(), presetRoot().getChildFile ("Elsewhere/Gone.kv").getFullPathName());

    // Once the default file exists, a preset outside the listing falls back to it.
    writePreset (factory ("Default.kv"));
    makeCurrent (presetRoot().getChildFile ("Elsewhere/Gone.kv"));
    window->clickCentreOf (controller().getPreviousButton());
    EXPECT_EQ (current(), factory ("Default.kv").getFullPathName());
}

// Three files between and after the good ones fail in different ways: N is not XML, Q belongs to
// another product and R has the right product but no parameters. Only Q raises an alert.
TEST_F (PresetStripTest, APresetThatDoesNotLoadIsPassedOver)
{
    juce::StringArray alerts;
    // Collects the messages in a list, so that the test can count them.
    manager().alertPresenter = [&] (const juce::String&, const juce::String& message)
    { alerts.add (message); };
    writePreset (factory ("M.kv"));
    factory ("N.kv").replaceWithText ("not a preset");
    writePreset (factory ("P.kv"));
    factory ("Q.kv").replaceWithText ("<Korvalith product=\"Another\"><Parameters/></Korvalith>");
    factory ("R.kv").replaceWithText ("<Korvalith product=\"Tervix v3\"><Sequencer/></Korvalith>");

    makeCurrent (factory ("M.kv"));
    const struct
    {
        // Selects the button: true clicks next, false clicks previous.
        bool next;
        const char* landsOn;
        // The running total after the click, not the number it adds. From M, next passes N and
        // lands on P with 0. Next passes Q and R and wraps to M with 1. Previous wraps back over R
        // and Q to P with 2. The last click passes N and stays at 2.
        int alertsAfter;
    } steps[] = { { true, "P.kv", 0 }, { true, "M.kv", 1 }, { false, "P.kv", 2 }, { false, "M.kv", 2 } };

    for (const auto& step : steps)
    {
        window->clickCentreOf (step.next ? controller().getNextButton() : controller().getPreviousButton());
        EXPECT_EQ (current(), factory (step.landsOn).getFullPathName());
        EXPECT_EQ (alerts.size(), step.alertsAfter) << "another product's preset is named once per pass";
    }

    // Nothing in the folder loads: the current preset stays, and the strip is not stuck in a loop.
    for (auto name : { "M.kv", "P.kv" })
        factory (name).replaceWithText ("gone bad");

    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (current(), factory ("M.kv").getFullPathName());
}

// A preset from the Factory folder is proposed under the same name in the User folder, so saving
// does not point at the factory file.
TEST_F (PresetStripTest, SaveProposesTheUserFolderForAFactoryPreset)
{
    writePreset (factory ("M.kv"));
    // The name x only serves to reach the User folder; no file of that name is written.
    user ("x").getParentDirectory().createDirectory();
    makeCurrent (factory ("M.kv"));

    EXPECT_EQ (controller().getProposedSaveLocation(), user ("M.kv"));

    window->clickCentreOf (controller().getSaveButton());
    const auto dialogs = openDialogs();
    ASSERT_EQ (dialogs.size(), 1);
    EXPECT_EQ (dialogs[0]->getName(), "Save Preset");

    auto* browser = findChild<juce::FileBrowserComponent> (*dialogs[0]);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());
    EXPECT_EQ (browser->getSelectedFile (0), user ("M.kv"));

    // Other paths (also a differently cased folder) are proposed unchanged.
    makeCurrent (presetRoot().getChildFile ("factory/M.kv"));
    // The folder name is matched with its case: "factory" is not "Factory", so this path is not
    // moved to the User folder.
    EXPECT_EQ (controller().getProposedSaveLocation(), presetRoot().getChildFile ("factory/M.kv"));
}

TEST_F (PresetStripTest, SavingWithoutExtensionWritesExactlyThatFile)
{
    writePreset (factory ("Default.kv"));
    user ("x").getParentDirectory().createDirectory();
    makeCurrent (factory ("Default.kv"));
    // An edit that can be recognised in the saved file, where the gate of pattern 3, step 7 is
    // read back at the end.
    window->setGate (3, 7, 0.0f);

    window->clickCentreOf (controller().getSaveButton());
    auto dialogs = openDialogs();
    ASSERT_EQ (dialogs.size(), 1);
    auto* browser = findChild<juce::FileBrowserComponent> (*dialogs[0]);
    ASSERT_NE (browser, nullptr);
    browser->setFileName ("Plain");

    auto* saveButton = findChild<juce::TextButton> (*dialogs[0], [] (juce::TextButton& b)
                                                    { return b.getButtonText() == "Save"; });
    ASSERT_NE (saveButton, nullptr);
    // The click is delivered through the message queue, so the file appears only once messages are
    // pumped.
    saveButton->triggerClick();

    ASSERT_TRUE (pumpUntil ([&]
                            { return user ("Plain").existsAsFile(); }));
    EXPECT_FALSE (user ("Plain.kv").exists()) << "no extension is added";
    EXPECT_EQ (current(), user ("Plain").getFullPathName());
    EXPECT_EQ (shownName(), "Plain");

    const auto text = user ("Plain").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("<Korvalith product=\"Tervix v3\" version=\"3.1.2\">"));
    EXPECT_FALSE (text.contains ("presetPath"));

    auto xml = juce::XmlDocument::parse (text);
    ASSERT_NE (xml, nullptr);
    auto* sequencer = xml->getChildByName ("Sequencer");
    ASSERT_NE (sequencer, nullptr);
    // Patterns and steps are found by position: the fourth child of the sequencer element and the
    // eighth child of that one, matching the indexes 3 and 7 set above.
    EXPECT_EQ (sequencer->getChildElement (3)->getChildElement (7)->getStringAttribute ("gate"), "0.0");

    // The file is not in the listing (no extension), so next falls back to the default preset.
    window->clickCentreOf (controller().getNextButton());
    EXPECT_EQ (current(), factory ("Default.kv").getFullPathName());
}

// Opening a second dialog must replace the first one, with a new chooser object and a single box
// left on the desktop.
TEST_F (PresetStripTest, TwoLoadDialogsLeaveOnlyTheSecondAlive)
{
    writePreset (factory ("M.kv"));
    makeCurrent (factory ("M.kv"));

    window->clickCentreOf (controller().getNameButton()); // plain press: at the current preset
    ASSERT_EQ (openDialogs().size(), 1);
    // Kept only to compare addresses later. The second dialog replaces this chooser, so the
    // pointer must not be followed after that.
    auto* first = controller().getFileChooser();
    ASSERT_NE (first, nullptr);
    auto* browser = findChild<juce::FileBrowserComponent> (*openDialogs()[0]);
    EXPECT_EQ (browser->getRoot(), factory ("M.kv").getParentDirectory());

    controller().openLoadPresetDialog (false); // the preset root
    // Gives the replaced dialog time to leave the desktop before the boxes are counted.
    pumpMessages (20);

    const auto dialogs = openDialogs();
    ASSERT_EQ (dialogs.size(), 1);
    EXPECT_EQ (dialogs[0]->getName(), "Load Preset");
    EXPECT_NE (controller().getFileChooser(), first);
    EXPECT_EQ (findChild<juce::FileBrowserComponent> (*dialogs[0])->getRoot(), presetRoot());

    // Cancelling the live dialog loads nothing.
    auto* cancel = findChild<juce::TextButton> (*dialogs[0], [] (juce::TextButton& b)
                                                { return b.getButtonText() == "Cancel"; });
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE (pumpUntil ([]
                            { return openDialogs().isEmpty(); }));
    EXPECT_EQ (current(), factory ("M.kv").getFullPathName());
}

TEST_F (PresetStripTest, LoadDialogLoadsTheChosenPreset)
{
    writePreset (factory ("M.kv"));
    writePreset (user ("Mine.kv"));
    makeCurrent (factory ("M.kv"));

    window->clickCentreOf (controller().getLoadButton());
    auto dialogs = openDialogs();
    ASSERT_EQ (dialogs.size(), 1);
    auto* browser = findChild<juce::FileBrowserComponent> (*dialogs[0]);
    // The bare file name set next is taken relative to the browser's root, so the root has to be
    // the User folder for Mine.kv to be found.
    browser->setRoot (user ("Mine.kv").getParentDirectory());
    browser->setFileName ("Mine.kv");

    auto* open = findChild<juce::TextButton> (*dialogs[0], [] (juce::TextButton& b)
                                              { return b.getButtonText() == "Open"; });
    ASSERT_NE (open, nullptr);
    // The click and the load that follows are asynchronous, hence the wait for the path to change.
    open->triggerClick();

    EXPECT_TRUE (pumpUntil ([&]
                            { return current() == user ("Mine.kv").getFullPathName(); }));
    EXPECT_EQ (shownName(), "Mine");
}

TEST_F (PresetStripTest, CtrlPressShowsTheFolderAsOneArgumentAndOpensNoDialog)
{
    juce::Array<juce::StringArray> calls;
    // Records the argument list instead of starting a program, so the test can look at each
    // argument separately.
    controller().setFolderOpener ([&] (const juce::StringArray& arguments)
                                  { calls.add (arguments); });

    // The name is full of shell syntax: spaces, quotes, semicolons and command substitutions. The
    // slash in it makes two nested folders, and writePreset creates both.
    const auto hostile = presetRoot().getChildFile ("a b; touch \"$HOME/pwned\" $(id) `id` 'q' && rm -rf x");
    writePreset (hostile.getChildFile ("Evil.kv"));
    makeCurrent (hostile.getChildFile ("Evil.kv"));

    window->clickCentreOf (controller().getNameButton(), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    ASSERT_EQ (calls.size(), 1);
    // The program and the path are two separate entries, and the path carries no added quoting or
    // escaping.
    EXPECT_EQ (calls[0], (juce::StringArray { "xdg-open", hostile.getFullPathName() }));
    EXPECT_EQ (controller().getFileChooser(), nullptr);
    EXPECT_TRUE (openDialogs().isEmpty());

    // A folder is opened itself; a missing folder, or a parent that is a file, opens nothing.
    makeCurrent (hostile);
    // Only this one of the three calls may reach the opener, which brings the total to two.
    // Missing does not exist, and Evil.kv is a file and cannot be shown as a folder.
    controller().showPresetFolder();
    makeCurrent (presetRoot().getChildFile ("Missing/Gone.kv"));
    controller().showPresetFolder();
    makeCurrent (hostile.getChildFile ("Evil.kv/inside.kv"));
    controller().showPresetFolder();

    ASSERT_EQ (calls.size(), 2);
    EXPECT_EQ (calls[1][1], hostile.getFullPathName());
}

// Runs a real child process, unlike the test before it, so it also covers what happens to the path
// between the controller and the started program.
TEST_F (PresetStripTest, TheDesktopOpenerReceivesAHostilePathAsASingleArgument)
{
    // A stand-in for the desktop's opener that records what it was given.
    const auto bin = home.getFolder().getChildFile ("bin");
    const auto record = home.getFolder().getChildFile ("arguments");
    bin.createDirectory();
    const auto opener = bin.getChildFile ("xdg-open");
    const auto recordPath = record.getFullPathName().quoted();
    // The script writes the argument count and then each argument in brackets, so a path split at
    // its spaces would show as a higher count and several lines. It writes to a temporary name and
    // renames at the end, so the record exists only once it is complete.
    const juce::StringArray script { "#!/bin/sh",
                                     "printf '%s\\n' \"$#\" > " + recordPath + ".tmp",
                                     "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> " + recordPath + ".tmp; done",
                                     "mv " + recordPath + ".tmp " + recordPath };
    // Plain line feeds are asked for because the default is a carriage return and line feed, and
    // the shell would take the carriage return as part of the interpreter's name.
    opener.replaceWithText (script.joinIntoString ("\n") + "\n", false, false, "\n");
    opener.setExecutePermission (true);

    // Copied into a string because the pointer from getenv may not survive the setenv that
    // follows.
    const juce::String previousPath (std::getenv ("PATH"));
    setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);

    const auto hostile = home.getFolder().getChildFile ("x\"; touch pwned; $(touch pwned2) `touch pwned3` 'y");
    writePreset (hostile.getChildFile ("Evil.kv"));
    makeCurrent (hostile.getChildFile ("Evil.kv"));

    window->clickCentreOf (controller().getNameButton(), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const auto arrived = pumpUntil ([&]
                                    { return record.existsAsFile(); },
                                    5000);
    // Restored before the assertion below, which leaves the test on failure; later tests in the
    // same process would otherwise inherit the changed path.
    setenv ("PATH", previousPath.toRawUTF8(), 1);

    ASSERT_TRUE (arrived);
    EXPECT_EQ (record.loadFileAsString(), "1\n[" + hostile.getFullPathName() + "]\n");

    // Had a shell interpreted the name, its touch commands would have left files starting with
    // pwned. The working directory and the whole temporary home are searched, since a child
    // process could have run in either.
    juce::Array<juce::File> stray;
    juce::File::getCurrentWorkingDirectory().findChildFiles (stray, juce::File::findFiles, false, "pwned*");
    home.getFolder().findChildFiles (stray, juce::File::findFiles, true, "pwned*");
    EXPECT_TRUE (stray.isEmpty());
}
} // namespace
