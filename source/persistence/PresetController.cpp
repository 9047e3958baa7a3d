#include "PresetController.h"

#include "core/ProductConstants.h"
#include "persistence/FactoryPresetFolder.h"
#include "persistence/PatternDocument.h"
#include "widgets/Korvalith_Colours.h"

#include <algorithm>

namespace korvalith
{
namespace
{
    juce::Array<juce::File> sortedByFullPath (juce::Array<juce::File> files)
    {
        // Code point by code point, so upper-case letters sort before lower-case ones.
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().compare (b.getFullPathName()) < 0; });
        return files;
    }

} // namespace

PresetController::PresetController (juce::Component& parentComponent, PresetManager& manager, EditHistory& editHistory, int width) :
    parent (parentComponent),
    presetManager (manager),
    history (editHistory)
{
    nameButton.setColour (ColourIds::buttonNormal, Colours::white);
    nameButton.setColour (ColourIds::buttonPressed, Colours::grey);
    nameButton.setBounds (200, 15, width - 400, 20);
    nameButton.setText (currentDisplayName());
    nameButton.setWantsKeyboardFocus (false);
    nameButton.setMouseClickGrabsKeyboardFocus (false);
    parent.addAndMakeVisible (nameButton);

    prepareButton (previousButton, { width - 111, 16, 20, 20 });
    previousButton.setShape (2);
    prepareButton (nextButton, { width - 86, 16, 20, 20 });
    nextButton.setShape (3);
    prepareButton (loadButton, { width - 61, 16, 20, 20 });
    loadButton.setShape (5);
    prepareButton (saveButton, { width - 34, 16, 20, 20 });
    saveButton.setShape (4);

    for (auto* button : { &previousButton, &nextButton, &loadButton, &saveButton })
    {
        button->setColour (ColourIds::buttonNormal, Colours::white);
        button->setColour (ColourIds::buttonPressed, Colours::grey);
        button->addListener (this);
        parent.addAndMakeVisible (*button);
    }

    presetManager.addChangeListener (this);
    nameButton.addMouseListener (this, false);

    loadCallback = [this] (const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();

        if (chosen.getFullPathName().isNotEmpty())
            loadPresetAsEdit (chosen);
    };

    saveCallback = [this] (const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();

        // Written to exactly the chosen path (no extension is added); on success the file
        // becomes the current preset and the name follows through the change message.
        if (chosen.getFullPathName().isEmpty())
            return;

        const EditHistory::Edit edit (history, "Save Preset", EditScope::patterns);
        writePresetFile (presetManager, chosen);
    };
}

PresetController::~PresetController()
{
    presetManager.removeChangeListener (this);
    nameButton.removeMouseListener (this);

    // Reaps the last opener if it has finished; one still running carries on by itself.
    if (openerProcess != nullptr)
        openerProcess->isRunning();
}

void PresetController::prepareButton (juce::Button& button, juce::Rectangle<int> bounds)
{
    button.setBounds (bounds);
    button.setWantsKeyboardFocus (false);
    button.setMouseClickGrabsKeyboardFocus (false);
}

juce::String PresetController::currentDisplayName() const
{
    return juce::File (presetManager.getCurrentPresetPath()).getFileNameWithoutExtension();
}

//==============================================================================
void PresetController::changeListenerCallback (juce::ChangeBroadcaster*)
{
    nameButton.setText (currentDisplayName());
}

void PresetController::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isCtrlDown())
        showPresetFolder();
    else if (e.mods.isAltDown())
        openLoadPresetDialog (false);
    else
        openLoadPresetDialog (true);
}

void PresetController::buttonClicked (juce::Button* button)
{
    if (button == &previousButton)
        stepThroughPresets (-1);
    else if (button == &nextButton)
        stepThroughPresets (1);
    else if (button == &loadButton)
        openLoadPresetDialog (false);
    else if (button == &saveButton)
        openSavePresetDialog();
}

void PresetController::loadPresetAsEdit (const juce::File& preset)
{
    // One undo step when the load changed anything; undoing it also brings back the parameters.
    const EditHistory::Edit edit (history, "Load Preset", EditScope::patternsAndParameters);
    presetManager.loadPreset (preset);
}

//==============================================================================
void PresetController::stepThroughPresets (int direction)
{
    const auto list = sortedByFullPath (presetManager.getPresetList());
    const auto size = list.size();
    const auto current = presetManager.getCurrentPresetInList().getFullPathName();
    auto index = -1;

    for (int i = 0; i < size && index < 0; ++i)
        if (list.getReference (i).getFullPathName() == current)
            index = i;

    // One edit, however many unreadable presets are passed over: one undo step, and the host
    // told once.
    const EditHistory::Edit edit (history, "Load Preset", EditScope::patternsAndParameters);
    auto loaded = false;

    if (index < 0)
    {
        loaded = presetManager.loadPreset (presetManager.getDefaultPresetFile());
        // The first step from here lands on the first preset (next) or the last (previous).
        index = direction > 0 ? -1 : 0;
    }

    for (int step = 1; step <= size && ! loaded; ++step)
        loaded = presetManager.loadPreset (list[((index + step * direction) % size + size) % size]);
}

juce::File PresetController::getProposedSaveLocation() const
{
    // A preset of the system-wide folders is saved in the user's own.
    const auto current = userCounterpartOf (presetManager.getCurrentPresetFile(), juce::File (kProductPresetPath), presetManager.systemPresetRoot);
    return juce::File (current.getFullPathName().replace ("/Factory/", "/User/"));
}

void PresetController::openLoadPresetDialog (bool startAtCurrentPreset)
{
    const auto start = startAtCurrentPreset ? presetManager.getCurrentPresetFile()
                                            : juce::File (kProductPresetPath);

    // The new chooser replaces the previous one, which closes its dialog without a callback.
    fileChooser = std::make_unique<juce::FileChooser> ("Load Preset", start, kPresetExtension, nativeDialogsAllowed);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, loadCallback);
}

void PresetController::openSavePresetDialog()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Save Preset", getProposedSaveLocation(), kPresetExtension, nativeDialogsAllowed);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, saveCallback);
}

//==============================================================================
juce::File PresetController::getFolderToShow() const
{
    if (presetManager.getCurrentPresetPath().isEmpty())
        return {};

    const auto preset = presetManager.getCurrentPresetFile();

    if (preset.isDirectory())
        return preset;

    // Only a folder is ever handed on: the opener would start a program for a file.
    const auto folder = preset.getParentDirectory();
    return folder.isDirectory() ? folder : juce::File();
}

void PresetController::showPresetFolder()
{
    const auto folder = getFolderToShow();

    if (folder == juce::File())
        return;

    // The folder is one argument of its own: no shell ever sees the path.
    const juce::StringArray arguments { "xdg-open", folder.getFullPathName() };

    if (folderOpener)
        folderOpener (arguments);
    else
        startDesktopOpener (arguments);
}

void PresetController::setFolderOpener (FolderOpener opener)
{
    folderOpener = std::move (opener);
}

void PresetController::startDesktopOpener (const juce::StringArray& arguments)
{
    // Asking a finished opener whether it runs also collects its exit status.
    if (openerProcess != nullptr)
        openerProcess->isRunning();

    openerProcess = std::make_unique<juce::ChildProcess>();

    if (! openerProcess->start (arguments, 0))
        openerProcess.reset();
}
} // namespace korvalith
