#pragma once

#include "editor/Korvalith_AudioView.h"
#include "editor/Korvalith_Canvas.h"
#include "editor/Korvalith_EditorInfo.h"
#include "editor/Korvalith_Menu.h"
#include "persistence/PreferenceManager.h"
#include "persistence/PresetController.h"
#include "widgets/Korvalith_DotSwitch.h"
#include "widgets/Korvalith_Label.h"
#include "widgets/Korvalith_MenuButton.h"
#include "widgets/Korvalith_RatioSelector.h"
#include "widgets/Korvalith_ShapeButton.h"
#include "widgets/Korvalith_Slider.h"
#include "widgets/Korvalith_Tooltip.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class KorvalithTemplateAudioProcessor;

namespace korvalith
{
/** The whole user interface, laid out once at 840 x 426 units and drawn through the framework
    editor's scale transform. Its tick moves the playhead, has the canvas repaint what changed
    since the last tick (edits of the bank reach the screen this way) and shows or hides the
    pattern menu, after delivering the parameter changes the host made since the last tick (see
    Korvalith_ParameterAttachment); the two corner buttons change the window's scale.

    While anything it shows changes (the playhead, the bank, the audio view's levels, a host's
    parameter change, the menu) and for a while after the last change, the tick runs every
    kTickMs, so everything it shows follows within that time. It ticks from a timer of its own
    rather than at the display's vertical blank: a tick at every vertical blank would cost the
    display's rate in wake-ups and ticks (100 a second where the display reports no rate) for a
    playhead that moves a few times a second. Once nothing has changed for kQuietMs (no editor
    or host change, no audio arriving, the playhead standing still or, with the host's transport
    stopped, moving on the steps' own clock) the editor polls slowly instead, every kIdlePollMs,
    and still moves the playhead at each poll; the first other change it sees, a playhead moving
    while the host plays, or a press or key in the editor brings the full rate back.

    Every edit of the bank made here (a canvas press, a menu item, a preset loaded or saved with
    the strip) is a step of the processor's edit history; the undo and redo buttons beside the
    preset strip, Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y take steps back and do them again. The editor
    takes the keyboard focus only when clicked, never when it opens; keys it does not use go on to
    the host's window.

    Over the playing pattern the editor shows the audio that came in and the gated audio that went
    out, per slice of each step; the button with the level bars beside the scale button shows and
    hides it, and the choice is kept in the preference file for every editor opened later.
*/
class Korvalith_Editor : public juce::Component, public juce::Button::Listener, public juce::Timer, private juce::ChangeListener
{
public:
    Korvalith_Editor (KorvalithTemplateAudioProcessor& processor, Korvalith_EditorInfo& info);
    ~Korvalith_Editor() override;

    /** The text at the top left: product, version and kind. */
    static juce::String getTitleText();

    void buttonClicked (juce::Button* button) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** The texts the undo and redo buttons show on hover, e.g. "Undo Invert". */
    static juce::String undoText (const juce::String& stepName);
    static juce::String redoText (const juce::String& stepName);

    /** The names of the undo steps a canvas press and a pattern-menu item make. */
    static juce::String canvasStepName (Korvalith_Canvas::BankEdit edit);
    juce::String menuStepName (int item) const;

    /** One tick. */
    void timerCallback() override;

    /** Whether the tick runs every kTickMs (false: the slow idle poll). */
    bool isTickingAtFullRate() const noexcept { return tickingAtFullRate; }

    /** The tick's interval while things change. */
    static constexpr int kTickMs = 16;

    /** Time without a change after which the editor polls slowly, and that poll's interval. */
    static constexpr juce::uint32 kQuietMs = 2000;
    static constexpr int kIdlePollMs = 50;

    /** Parts of the interface, for the framework editor and for tests. */
    Korvalith_ShapeButton& getSmallerButton() noexcept { return smallerButton; }
    Korvalith_ShapeButton& getLargerButton() noexcept { return largerButton; }
    PresetController& getPresetController() noexcept { return presetController; }
    Korvalith_Canvas& getCanvas() noexcept { return canvas; }
    Korvalith_MenuButton& getMenuButton() noexcept { return menuButton; }
    Korvalith_Menu& getMenu() noexcept { return menu; }
    Korvalith_ShapeButton& getUndoButton() noexcept { return undoButton; }
    Korvalith_ShapeButton& getRedoButton() noexcept { return redoButton; }
    Korvalith_AudioView& getAudioView() noexcept { return audioView; }
    Korvalith_ShapeButton& getAudioViewButton() noexcept { return audioViewButton; }

private:
    void placeCaption (juce::Label& caption, const juce::String& text, juce::Rectangle<int> bounds, juce::Justification justification, juce::Colour colour);
    void placeValueLabel (Korvalith_Label& label, juce::Rectangle<int> bounds, juce::Colour colour);
    void placeSlider (Korvalith_Slider& slider, juce::Rectangle<int> bounds, juce::Colour thumb, juce::Colour track);
    void applyScale (float candidate);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void updateHistoryButtons();
    void showAudioView (bool shouldBeShown);
    bool passKeyToHost (const juce::KeyPress& key);

    /** What a tick found changed. */
    enum class Changes
    {
        nothing,
        playheadOnly,
        more
    };

    /** Delivers the host's changes and repaints what changed. */
    Changes tick();
    void tickAtFullRate();
    void tickSlowly();

    juce::AudioProcessorValueTreeState& parameters;
    PreferenceManager& preferences;
    KorvalithTemplateAudioProcessor& processor;
    Korvalith_EditorInfo& info;

    // The host's changes to the parameters reach the widgets at each tick.
    Korvalith_ParameterAttachment::Collector hostChanges;

    Korvalith_ShapeButton smallerButton;
    Korvalith_ShapeButton largerButton;
    juce::Label titleLabel;
    PresetController presetController;

    // The canvas press or menu item being made; it outlives the canvas, which ends its press
    // when it goes.
    std::optional<EditHistory::Edit> bankEdit;

    Korvalith_Canvas canvas;
    Korvalith_AudioView audioView;
    Korvalith_MenuButton menuButton;
    Korvalith_Menu menu;
    Korvalith_RatioSelector rateSelector;
    juce::Label swingCaption;
    Korvalith_Slider swingSlider;
    Korvalith_Label swingLabel;
    juce::Label timeCaption;
    Korvalith_Slider timeSlider;
    Korvalith_Label timeLabel;
    juce::Label tieCaption;
    Korvalith_DotSwitch tieToggle;
    juce::Label lagCaption;
    Korvalith_Slider lagSlider;
    Korvalith_Label lagLabel;
    juce::Label intensityCaption;
    Korvalith_Slider intensitySlider;
    Korvalith_Label intensityLabel;
    Korvalith_ShapeButton undoButton;
    Korvalith_ShapeButton redoButton;
    Korvalith_ShapeButton audioViewButton;
    std::unique_ptr<Korvalith_Tooltip> tooltip;

    bool tickingAtFullRate = false;
    juce::uint32 lastChangeMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_Editor)
};

/** Stops every component in the tree under root from taking keyboard focus, also on a click,
    so the editor never takes the host's keyboard focus.
*/
void refuseKeyboardFocus (juce::Component& root);
} // namespace korvalith
