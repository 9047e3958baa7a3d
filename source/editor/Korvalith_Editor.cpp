/*
 * Builds the plug-in's editor: creates and places the controls, ties them to their parameters, and
 * keeps the picture current by polling from a timer. Each timer tick delivers pending parameter
 * changes, hands the playhead to the canvas, lets the canvas and the audio view repaint what
 * differs, and reports how much changed, which decides between a fast and a slow timer. Pattern
 * edits from the canvas and the menu are wrapped in one shared edit object tied to the processor's
 * history, which the undo and redo buttons and keys act on. Presses and key strokes pass through
 * the editor as well, to wake the timer and to handle the keyboard focus.
 */
#include "Korvalith_Editor.h"

#include "HostKeyForwarding.h"

#include "core/PluginProcessor.h"
#include "core/ProductConstants.h"
#include "widgets/Korvalith_Colours.h"
#include "widgets/Korvalith_Fonts.h"

namespace korvalith
{
// Clears both focus flags on a component and, by recursion, on its whole tree. It reaches only
// children that have been added by the time of the call, hidden ones included, so a child added
// later keeps its own setting.
void refuseKeyboardFocus (juce::Component& root)
{
    root.setWantsKeyboardFocus (false);
    root.setMouseClickGrabsKeyboardFocus (false);

    for (auto* child : root.getChildren())
        refuseKeyboardFocus (*child);
}

juce::String Korvalith_Editor::getTitleText()
{
    return "Tervix " + kProductVersion + " gate sequencer";
}

// The audio view gets a function that asks the canvas for a step's box, so it holds no copy of the
// layout; the boxes come in the canvas's units. The order in the body is the stacking order, and a
// few steps further down rely on earlier ones.
Korvalith_Editor::Korvalith_Editor (KorvalithTemplateAudioProcessor& ownerProcessor, Korvalith_EditorInfo& editorInfo) :
    parameters (ownerProcessor.parameters),
    preferences (ownerProcessor.preferenceManager),
    processor (ownerProcessor),
    info (editorInfo),
    presetController (*this, ownerProcessor.presetManager, ownerProcessor.history, editorInfo.width),
    canvas (parameters, kParameter_PatternNumber, kParameter_SequencerRateD),
    audioView (ownerProcessor.sliceLevels, [this] (int pattern, int step)
               { return canvas.getStepBox (pattern, step); }),
    menu (parameters, kParameter_PatternNumber),
    rateSelector (parameters, kParameter_SequencerRateN, kParameter_SequencerRateD),
    swingSlider (parameters, kParameter_SequencerSwing),
    swingLabel (parameters, kParameter_SequencerSwing),
    timeSlider (parameters, kParameter_GateTime),
    timeLabel (parameters, kParameter_GateTime),
    tieToggle (parameters, kParameter_GateTie),
    lagSlider (parameters, kParameter_GateLag),
    lagLabel (parameters, kParameter_GateLag),
    intensitySlider (parameters, kParameter_GateIntensity),
    intensityLabel (parameters, kParameter_GateIntensity)
{
    const auto w = info.width;
    const auto h = info.height;

    // Rows 1 to 5 (the preset strip) were added by the preset controller; the rest follow in
    // stacking order.
    smallerButton.setBounds (0, 0, 20, 20);
    smallerButton.setShape (0);
    smallerButton.setColour (ColourIds::buttonNormal, Colours::grey);
    smallerButton.setColour (ColourIds::buttonPressed, Colours::white);
    smallerButton.addListener (this);
    addAndMakeVisible (smallerButton);

    largerButton.setBounds (w - 20, h - 20, 20, 20);
    largerButton.setShape (1);
    largerButton.setColour (ColourIds::buttonNormal, Colours::grey);
    largerButton.setColour (ColourIds::buttonPressed, Colours::white);
    largerButton.addListener (this);
    addAndMakeVisible (largerButton);

    placeCaption (titleLabel, getTitleText(), { 15, 15, 200, 20 }, juce::Justification::centredLeft, Colours::grey);
    titleLabel.setFont (Fonts::title);

    canvas.setPatternBank (processor.patternBank.data());
    // The edit object is created before the bank changes and dropped when the press ends, so a
    // drag across ten steps is covered by one object, not ten.
    canvas.onBankEditStarting = [this] (Korvalith_Canvas::BankEdit edit)
    { bankEdit.emplace (processor.history, canvasStepName (edit), EditScope::patterns); };
    // The canvas also calls this when it is destroyed in the middle of a press, so bankEdit has to
    // outlive the canvas.
    canvas.onBankEditEnded = [this]
    { bankEdit.reset(); };
    // The height follows the canvas's own row layout: 12 units above the first row plus eight rows
    // at a pitch of 37 give 308. A change to either side needs the other changed too.
    canvas.setBounds (0, 58, w, 308);
    canvas.setColour (Korvalith_Canvas::highlightColourId, Colours::yellow);
    canvas.setColour (Korvalith_Canvas::currentOffStepColourId, Colours::darkYellow);
    addAndMakeVisible (canvas);

    rateSelector.setBounds (80, h - 53, 64, 23);
    rateSelector.setColour (ColourIds::sliderThumb, Colours::yellow);
    rateSelector.setColour (ColourIds::sliderTrack, Colours::background);
    addAndMakeVisible (rateSelector);

    // From here each group is placed from the one before it, so moving the swing slider moves the
    // rest. The left edges come out at 167 for swing, 312 for the tie switch, 370 for time, 515
    // for lag and 660 for intensity.
    placeSlider (swingSlider, { 167, h - 44, 122, 20 }, Colours::yellow, Colours::darkYellow);
    swingSlider.setShowCentreDot (true);
    const auto swing = swingSlider.getBounds();
    // Caption and value label share one strip above the slider: the caption is aligned left and
    // moved 4 units left, the value aligned right and moved 4 units right. The boxes overlap, so
    // long texts would run into each other.
    placeCaption (swingCaption, "Swing", { swing.getX() - 4, swing.getY() - 12, 122, 20 }, juce::Justification::centredLeft, Colours::yellow);
    placeValueLabel (swingLabel, { swing.getX() + 4, swing.getY() - 12, 122, 20 }, Colours::yellow);

    tieToggle.setBounds (swing.getX() + 145, h - 44, 35, 20);
    tieToggle.setColour (ColourIds::switchLit, Colours::blue);
    tieToggle.setColour (ColourIds::switchUnlit, Colours::darkBlue);
    addAndMakeVisible (tieToggle);
    const auto tie = tieToggle.getBounds();
    placeCaption (tieCaption, "Tie", { tie.getX(), tie.getY() - 12, 35, 20 }, juce::Justification::centred, Colours::blue);

    placeSlider (timeSlider, { tie.getX() + 58, h - 44, 122, 20 }, Colours::blue, Colours::darkBlue);
    const auto time = timeSlider.getBounds();
    placeCaption (timeCaption, "Time", { time.getX() - 4, time.getY() - 12, 122, 20 }, juce::Justification::centredLeft, Colours::blue);
    placeValueLabel (timeLabel, { time.getX() + 4, time.getY() - 12, 122, 20 }, Colours::blue);

    placeSlider (lagSlider, { time.getX() + 145, h - 44, 122, 20 }, Colours::blue, Colours::darkBlue);
    const auto lag = lagSlider.getBounds();
    placeCaption (lagCaption, "Lag", { lag.getX() - 4, lag.getY() - 12, 122, 20 }, juce::Justification::centredLeft, Colours::blue);
    placeValueLabel (lagLabel, { lag.getX() + 4, lag.getY() - 12, 122, 20 }, Colours::blue);

    placeSlider (intensitySlider, { lag.getX() + 145, h - 44, 122, 20 }, Colours::blue, Colours::darkBlue);
    const auto intensity = intensitySlider.getBounds();
    placeCaption (intensityCaption, "Intensity", { intensity.getX() - 4, intensity.getY() - 12, 122, 20 }, juce::Justification::centredLeft, Colours::blue);
    placeValueLabel (intensityLabel, { intensity.getX() + 4, intensity.getY() - 12, 122, 20 }, Colours::blue);

    menuButton.setBounds (28, h - 52, 35, 20);
    menuButton.setColour (ColourIds::switchLit, Colours::yellow);
    menuButton.setColour (ColourIds::switchUnlit, Colours::background);
    addAndMakeVisible (menuButton);

    menu.setPatternBank (processor.patternBank.data());
    menu.onItemStarting = [this] (int item)
    { bankEdit.emplace (processor.history, menuStepName (item), EditScope::patterns); };
    // Copies the canvas's callback as it is now, so this must stay below the line that sets it.
    menu.onItemEnded = canvas.onBankEditEnded;
    // Lies over the rate selector and the sliders: it spans 78 to 782, and the intensity slider
    // ends at 660 + 122 = 782. The menu button ends at 63 and stays reachable to close it.
    menu.setBounds (78, h - 62, 704, 38);
    menu.setColour (Korvalith_Menu::textColourId, Colours::yellow);
    menu.setColour (Korvalith_Menu::pressedTextColourId, Colours::grey);
    // Added hidden; tick() shows it once the menu button is open.
    addChildComponent (menu);

    // Beside the preset strip, between the name and the previous-preset button.
    for (auto* button : { &undoButton, &redoButton })
    {
        button->setBounds (button == &undoButton ? 662 : 687, 16, 20, 20);
        button->setShape (button == &undoButton ? Korvalith_ShapeButton::undoArrow : Korvalith_ShapeButton::redoArrow);
        button->setColour (ColourIds::buttonNormal, Colours::white);
        button->setColour (ColourIds::buttonPressed, Colours::grey);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // Over the canvas, at its bounds (above the menu too, where it draws nothing and takes no
    // clicks); shown or hidden as the user chose last, with the button beside the scale button.
    audioView.setBounds (canvas.getBounds());
    addChildComponent (audioView);

    audioViewButton.setBounds (w - 46, h - 20, 20, 20);
    audioViewButton.setShape (Korvalith_ShapeButton::levelBars);
    audioViewButton.addListener (this);
    addAndMakeVisible (audioViewButton);
    // The preference is stored as 1.0 or 0.0 and split at 0.5. Because the test is negated, a
    // value that is not a number counts as shown, like the default.
    showAudioView (! (preferences.getPreference (kAudioViewPreference, 1.0) < 0.5));

    tooltip = std::make_unique<Korvalith_Tooltip> (*this);

    // Must follow the adding of the children, since only those present are visited.
    refuseKeyboardFocus (*this);

    // Presses anywhere in the interface reach mouseDown, which takes the keyboard focus.
    addMouseListener (this, true);
    processor.history.addChangeListener (this);
    // Sets the buttons' first state; the listener reports only later changes.
    updateHistoryButtons();

    tickAtFullRate();
}

// The history belongs to the processor, which outlives the editor, so a listener left registered
// there would be called after the editor is gone. Stopping the timer here keeps a tick from
// reaching members that are being destroyed.
Korvalith_Editor::~Korvalith_Editor()
{
    processor.history.removeChangeListener (this);
    removeMouseListener (this);
    undoButton.removeListener (this);
    redoButton.removeListener (this);
    audioViewButton.removeListener (this);
    stopTimer();
    smallerButton.removeListener (this);
    largerButton.removeListener (this);
}

void Korvalith_Editor::placeCaption (juce::Label& caption, const juce::String& text, juce::Rectangle<int> bounds, juce::Justification justification, juce::Colour colour)
{
    caption.setText (text, juce::dontSendNotification);
    caption.setFont (Fonts::label);
    caption.setJustificationType (justification);
    caption.setColour (juce::Label::textColourId, colour);
    caption.setBounds (bounds);
    addAndMakeVisible (caption);
}

// Sets no text, since the label was bound to its parameter in the constructor.
void Korvalith_Editor::placeValueLabel (Korvalith_Label& label, juce::Rectangle<int> bounds, juce::Colour colour)
{
    label.setJustificationType (juce::Justification::centredRight);
    label.setColour (juce::Label::textColourId, colour);
    label.setBounds (bounds);
    addAndMakeVisible (label);
}

void Korvalith_Editor::placeSlider (Korvalith_Slider& slider, juce::Rectangle<int> bounds, juce::Colour thumb, juce::Colour track)
{
    slider.setBounds (bounds);
    slider.setColour (ColourIds::sliderThumb, thumb);
    slider.setColour (ColourIds::sliderTrack, track);
    addAndMakeVisible (slider);
}

//==============================================================================
void Korvalith_Editor::buttonClicked (juce::Button* button)
{
    if (button == &smallerButton)
        applyScale (info.scale - info.scaleStep);
    else if (button == &largerButton)
        applyScale (info.scale + info.scaleStep);
    else if (button == &undoButton)
        processor.history.undo();
    else if (button == &redoButton)
        processor.history.redo();
    else if (button == &audioViewButton)
    {
        // The view is switched first and then asked for its state, so the stored preference
        // matches what is on screen.
        showAudioView (! audioView.isShown());
        preferences.setPreference (kAudioViewPreference, audioView.isShown() ? 1.0 : 0.0);
    }

    updateHistoryButtons();
}

//==============================================================================
juce::String Korvalith_Editor::undoText (const juce::String& stepName)
{
    // An empty name means there is no step; updateHistoryButtons disables the button on the same
    // condition.
    return stepName.isEmpty() ? juce::String ("Nothing to undo") : "Undo " + stepName;
}

juce::String Korvalith_Editor::redoText (const juce::String& stepName)
{
    return stepName.isEmpty() ? juce::String ("Nothing to redo") : "Redo " + stepName;
}

juce::String Korvalith_Editor::canvasStepName (Korvalith_Canvas::BankEdit edit)
{
    switch (edit)
    {
        case Korvalith_Canvas::BankEdit::length:
            return "Length Change";
        case Korvalith_Canvas::BankEdit::levels:
            return "Level Change";
        case Korvalith_Canvas::BankEdit::gates:
        default:
            return "Step Edit";
    }
}

juce::String Korvalith_Editor::menuStepName (int item) const
{
    // The two rotate items get their names here; the other items are named in the history by the
    // text the menu shows.
    if (item == Korvalith_Menu::leftItem)
        return "Rotate Left";

    if (item == Korvalith_Menu::rightItem)
        return "Rotate Right";

    return menu.getItemText (item);
}

void Korvalith_Editor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateHistoryButtons();
}

void Korvalith_Editor::updateHistoryButtons()
{
    const auto& history = processor.history;
    const auto undoName = history.getUndoName();
    const auto redoName = history.getRedoName();

    undoButton.setEnabled (undoName.isNotEmpty());
    undoButton.setTooltip (undoText (undoName));
    redoButton.setEnabled (redoName.isNotEmpty());
    redoButton.setTooltip (redoText (redoName));
}

// Swaps the button's normal and pressed colours, so that white at rest means shown. It does not
// write the preference, which lets the constructor call it without saving anything; buttonClicked
// does the saving.
void Korvalith_Editor::showAudioView (bool shouldBeShown)
{
    audioView.setShown (shouldBeShown);
    audioViewButton.setColour (ColourIds::buttonNormal, shouldBeShown ? Colours::white : Colours::grey);
    audioViewButton.setColour (ColourIds::buttonPressed, shouldBeShown ? Colours::grey : Colours::white);
    audioViewButton.setTooltip (shouldBeShown ? "Hide the audio" : "Show the audio");
    audioViewButton.repaint();
}

void Korvalith_Editor::mouseDown (const juce::MouseEvent&)
{
    // A press may start an edit: what it changes is shown at the next tick.
    if (! tickingAtFullRate)
        tickAtFullRate();

    // Only a click gives the editor the keyboard focus: opening it never does. The window is
    // asked for the focus whenever it has lost it, also where the framework was not told that it
    // did (the host may move it away without a focus event reaching the plug-in's window).
    setWantsKeyboardFocus (true);

    // There is no peer while the editor is not in a window on the desktop.
    if (auto* peer = getPeer(); peer != nullptr && ! peer->isFocused())
        peer->grabFocus();

    // Works only because the editor was just set to want the focus: the constructor had refused it
    // for the whole tree. The child components go on refusing it, so keys arrive at the editor.
    grabKeyboardFocus();
}

bool Korvalith_Editor::passKeyToHost (const juce::KeyPress& key)
{
    // Sent on to the host's window, since the window system gave it to this one; still reported
    // as not used here, for a host that offers its keys to the plug-in first.
    if (auto* peer = getPeer())
        forwardKeyToHostWindow (*peer, key);

    return false;
}

bool Korvalith_Editor::keyPressed (const juce::KeyPress& key)
{
    if (! tickingAtFullRate)
        tickAtFullRate();

    const auto mods = key.getModifiers();

    // Letter keys may be reported by their capital code, so 'Z' is lowered before the comparison.
    // The key code is used because the text character can be a control code while Ctrl is held.
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    auto& history = processor.history;

    // With nothing to undo or redo the key is the host's: its own undo takes it.
    auto used = false;

    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo. Combinations with Alt are left to the host, as
    // AltGr can be reported as Ctrl and Alt together.
    if (mods.isCtrlDown() && ! mods.isAltDown() && code == 'z')
        used = mods.isShiftDown() ? history.redo() : history.undo();
    else if (mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isShiftDown() && code == 'y')
        used = history.redo();

    if (! used)
        return passKeyToHost (key);

    updateHistoryButtons();
    return true;
}

void Korvalith_Editor::applyScale (float candidate)
{
    info.scale = info.clampScale (candidate);

    // Without a window the new scale is still kept in info and in the preferences. With one, its
    // top left corner stays in place and only its size changes.
    if (auto* window = info.editorComponent)
    {
        window->setVisible (false);
        window->setBounds (window->getX(), window->getY(), info.scaledWidth(), info.scaledHeight());
        window->setVisible (true);
    }

    // Written on every click, also when the scale was already at its limit.
    preferences.setPreference (kEditorScalePreference, (double) info.scale);
}

// Chooses the timer's rate from what the tick found. With the transport stopped, a tick that only
// moved the dot counts as quiet, so after more than kQuietMs of such ticks the dot moves at the
// slow rate.
void Korvalith_Editor::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto changes = tick();

    // With the host's transport stopped the steps run on their own clock and the playhead moves
    // for as long as the editor is open: that alone keeps the full rate only while the host plays.
    if (changes == Changes::more || (changes == Changes::playheadOnly && processor.transportPlaying.load (std::memory_order_relaxed)))
    {
        lastChangeMs = now;

        if (! tickingAtFullRate)
            tickAtFullRate();
    }
    else if (tickingAtFullRate && now - lastChangeMs > kQuietMs)
    {
        tickSlowly();
    }
}

// Each stage runs on every tick and its result is kept in a variable; joined directly in the final
// condition, a stage would be skipped once an earlier one had reported a change.
Korvalith_Editor::Changes Korvalith_Editor::tick()
{
    const auto delivered = hostChanges.deliverPendingChanges();
    // Only stores the step. It has to precede repaintChanges, which compares it with the dot last
    // shown, or the dot would lag a tick behind.
    canvas.setPlayhead (processor.currentStep.load());
    const auto canvasChanges = canvas.repaintChanges();
    const auto levelsChanged = ! audioView.repaintChanges().isEmpty();

    // The menu follows its button by polling, so it opens or closes at the next tick after the
    // button changes.
    const auto open = menuButton.isOpen();
    const auto menuChanged = open != menu.isVisible();

    if (menuChanged)
        menu.setVisible (open);

    if (delivered || canvasChanges == Korvalith_Canvas::Repainted::more || levelsChanged || menuChanged)
        return Changes::more;

    return canvasChanges == Korvalith_Canvas::Repainted::playheadOnly ? Changes::playheadOnly : Changes::nothing;
}

// Restarting the quiet period matters after a long idle time: with the old time stamp, the first
// tick without a change would drop straight back to the slow rate.
void Korvalith_Editor::tickAtFullRate()
{
    tickingAtFullRate = true;
    lastChangeMs = juce::Time::getMillisecondCounter();
    startTimer (kTickMs);
}

// The timer goes on running, because changes to the bank or the playhead are noticed only by
// polling; at the slow rate they can show up to about kIdlePollMs late.
void Korvalith_Editor::tickSlowly()
{
    tickingAtFullRate = false;
    startTimer (kIdlePollMs);
}
} // namespace korvalith
