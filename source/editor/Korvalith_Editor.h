#pragma once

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

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class KorvalithTemplateAudioProcessor;

namespace korvalith
{
/** The whole user interface, laid out once at 840 x 426 units and drawn through the framework
    editor's scale transform. Its tick moves the playhead, has the canvas repaint what changed
    since the last tick (edits of the bank reach the screen this way) and shows or hides the
    pattern menu, after delivering the parameter changes the host made since the last tick (see
    Korvalith_ParameterAttachment); the two corner buttons change the window's scale.

    The tick runs at every vertical blank of the display the window is on, which the framework
    wakes for anyway to paint what was asked for, so an idle editor adds no wake-ups of its own.
    Until the first vertical blank arrives (and for an editor that is in no window) a 16 ms timer
    gives the tick instead.
*/
class Korvalith_Editor : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    Korvalith_Editor (KorvalithTemplateAudioProcessor& processor, Korvalith_EditorInfo& info);
    ~Korvalith_Editor() override;

    /** The text at the top left: product, version and kind. */
    static juce::String getTitleText();

    void buttonClicked (juce::Button* button) override;

    /** One tick. */
    void timerCallback() override;

    /** Parts of the interface, for the framework editor and for tests. */
    Korvalith_ShapeButton& getSmallerButton() noexcept { return smallerButton; }
    Korvalith_ShapeButton& getLargerButton() noexcept { return largerButton; }
    PresetController& getPresetController() noexcept { return presetController; }
    Korvalith_Canvas& getCanvas() noexcept { return canvas; }
    Korvalith_MenuButton& getMenuButton() noexcept { return menuButton; }
    Korvalith_Menu& getMenu() noexcept { return menu; }

private:
    void placeCaption (juce::Label& caption, const juce::String& text, juce::Rectangle<int> bounds, juce::Justification justification, juce::Colour colour);
    void placeValueLabel (Korvalith_Label& label, juce::Rectangle<int> bounds, juce::Colour colour);
    void placeSlider (Korvalith_Slider& slider, juce::Rectangle<int> bounds, juce::Colour thumb, juce::Colour track);
    void applyScale (float candidate);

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
    Korvalith_Canvas canvas;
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

    juce::VBlankAttachment vBlankTicks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Korvalith_Editor)
};

/** Stops every component in the tree under root from taking keyboard focus, also on a click,
    so the editor never takes the host's keyboard focus.
*/
void refuseKeyboardFocus (juce::Component& root);
} // namespace korvalith
