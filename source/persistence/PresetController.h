#pragma once

#include "persistence/EditHistory.h"
#include "persistence/PresetManager.h"
#include "widgets/Korvalith_ShapeButton.h"
#include "widgets/Korvalith_TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korvalith
{
/** The preset strip along the top of the editor: the current preset's name (a press opens the
    load dialog, Ctrl-press shows the preset's folder), previous and next preset, load and save.

    Not a component itself: it places its five buttons on the parent given to it and lives
    exactly as long as that parent. At most one file chooser is alive at a time; opening another
    dialog closes the previous one without running its callback.
*/
class PresetController : public juce::Button::Listener, public juce::ChangeListener, public juce::MouseListener
{
public:
    /** Starts the desktop's opener for a folder; receives the program name and the folder as
        separate arguments.
    */
    using FolderOpener = std::function<void (const juce::StringArray& arguments)>;

    /** Loading and saving a preset are edits of the history given. */
    PresetController (juce::Component& parent, PresetManager& manager, EditHistory& history, int width);
    ~PresetController() override;

    /** Opens the asynchronous "Load Preset" dialog, at the current preset or at the preset root. */
    void openLoadPresetDialog (bool startAtCurrentPreset);

    /** Opens the asynchronous "Save Preset" dialog at the proposed location. */
    void openSavePresetDialog();

    /** Where the save dialog starts: the current preset, moved from a "/Factory/" folder to the
        sibling "/User/" folder.
    */
    juce::File getProposedSaveLocation() const;

    /** What the previous (-1) or next (+1) button does: loads the neighbour of the current
        preset in its folder sorted by full path (code point order, wrapping), or the default
        preset when the current one is not in the listing. A preset that does not load (gone,
        unreadable, another product's) is passed over for the one after it, and an unreadable
        default for the folder's first (next) or last (previous) preset, so the strip never stays
        on a file it cannot load. One undo step.
    */
    void stepThroughPresets (int direction);

    /** The folder that showing the current preset opens: the path itself when it is a folder,
        else its parent folder when that exists; otherwise none (an empty file).
    */
    juce::File getFolderToShow() const;

    /** Shows the current preset's folder in the desktop's file manager. */
    void showPresetFolder();

    /** Replaces the program that shows a folder (the desktop's opener by default). */
    void setFolderOpener (FolderOpener opener);

    /** Allows or forbids the desktop's native file dialogs; without them (or on a desktop that
        has none) the framework's own file browser is used.
    */
    void setNativeDialogsAllowed (bool allowed) noexcept { nativeDialogsAllowed = allowed; }

    /** The chooser of the dialog opened last, or nullptr. */
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    Korvalith_TextButton& getNameButton() noexcept { return nameButton; }
    Korvalith_ShapeButton& getPreviousButton() noexcept { return previousButton; }
    Korvalith_ShapeButton& getNextButton() noexcept { return nextButton; }
    Korvalith_ShapeButton& getSaveButton() noexcept { return saveButton; }
    Korvalith_ShapeButton& getLoadButton() noexcept { return loadButton; }

    //==============================================================================
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    juce::String currentDisplayName() const;
    void loadPresetAsEdit (const juce::File& preset);
    void prepareButton (juce::Button& button, juce::Rectangle<int> bounds);
    void startDesktopOpener (const juce::StringArray& arguments);

    juce::Component& parent;
    PresetManager& presetManager;
    EditHistory& history;
    Korvalith_TextButton nameButton;
    Korvalith_ShapeButton previousButton;
    Korvalith_ShapeButton nextButton;
    Korvalith_ShapeButton saveButton;
    Korvalith_ShapeButton loadButton;
    std::function<void (const juce::FileChooser&)> loadCallback;
    std::function<void (const juce::FileChooser&)> saveCallback;
    std::unique_ptr<juce::FileChooser> fileChooser;

    bool nativeDialogsAllowed = true;
    FolderOpener folderOpener;
    std::unique_ptr<juce::ChildProcess> openerProcess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetController)
};
} // namespace korvalith
