// Every edit made in the editor outside a host call reaches the host as a change of the
// plug-in's state (one notification per press, per menu item, per preset loaded or saved), a
// state restore never does, and in the LV2 edition the end of a gesture on a host parameter
// does too. Gestures left open by a closing editor are ended.

#include "EditorTestSupport.h"

#include "core/ProductConstants.h"
#include "widgets/Korvalith_DotSwitch.h"
#include "widgets/Korvalith_RatioSelector.h"
#include "widgets/Korvalith_Slider.h"

#include <functional>
#include <set>
#include <vector>

namespace
{
using namespace tervix_test;

/** What the host hears: state-changed notifications and gesture begins and ends. */
struct HostEvents : private juce::AudioProcessorListener
{
    explicit HostEvents (juce::AudioProcessor& p) :
        processor (p) { processor.addListener (this); }
    ~HostEvents() override { processor.removeListener (this); }

    int takeStateChanges() { return std::exchange (stateChanges, 0); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { reported.insert (index); }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    juce::AudioProcessor& processor;
    int stateChanges = 0;
    int begins = 0;
    int ends = 0;
    std::set<int> reported;
};

/** The editor's sliders from left to right: swing, gate time, gate lag, gate intensity. */
std::vector<korvalith::Korvalith_Slider*> slidersOf (juce::Component& ui)
{
    std::vector<korvalith::Korvalith_Slider*> sliders;

    for (auto* child : ui.getChildren())
        if (auto* slider = dynamic_cast<korvalith::Korvalith_Slider*> (child))
            sliders.push_back (slider);

    std::sort (sliders.begin(), sliders.end(), [] (auto* a, auto* b)
               { return a->getX() < b->getX(); });
    return sliders;
}

template <typename Widget>
juce::Component* firstChildOf (juce::Component& ui)
{
    for (auto* child : ui.getChildren())
        if (auto* widget = dynamic_cast<Widget*> (child))
            return widget;

    return nullptr;
}

juce::Point<float> centreOf (const juce::Component& c) { return c.getBounds().toFloat().getCentre(); }

class HostNotification : public ::testing::Test
{
protected:
    void SetUp() override { TERVIX_SKIP_WITHOUT_DISPLAY(); }

    void pressStep (int row, int step) { window->mouse->press (window->canvasPoint (stepPoint (row, step).x, stepPoint (row, step).y)); }
    void dragToStep (int row, int step) { window->mouse->drag (window->canvasPoint (stepPoint (row, step).x, stepPoint (row, step).y)); }
    void releaseOnStep (int row, int step) { window->mouse->release (window->canvasPoint (stepPoint (row, step).x, stepPoint (row, step).y)); }

    TemporaryHome home;
    std::unique_ptr<WindowedEditor> window = std::make_unique<WindowedEditor>();
    HostEvents host { *window->processor };
};
} // namespace

TEST_F (HostNotification, OneCanvasPressIsOneNotificationAtItsEndHoweverManyStepsItPaints)
{
    pressStep (2, 0);

    for (int s = 1; s < 6; ++s)
        dragToStep (2, s);

    EXPECT_EQ (host.takeStateChanges(), 0) << "nothing before the press ends";
    releaseOnStep (2, 5);
    EXPECT_EQ (host.takeStateChanges(), 1);

    // A press that writes nothing new (the length it already has) tells the host nothing.
    window->setLength (0, 4.0f);
    const auto strip = window->canvasPoint (80.0f + 22.0f * 3.0f + 5.0f, 12.0f - 7.0f);
    window->mouse->click (strip);
    EXPECT_EQ (host.takeStateChanges(), 0);

    // Choosing a pattern changes a host parameter, which the host knows already.
    window->mouse->click (window->canvasPoint (46.0f, 12.0f + 37.0f * 3.0f + 9.0f));
    EXPECT_EQ (window->parameterValue (korvalith::kParameter_PatternNumber), 4.0f);
    EXPECT_EQ (host.takeStateChanges(), 0);
}

TEST_F (HostNotification, EveryMenuItemThatChangesTheBankIsOneNotification)
{
    auto& ui = window->ui();
    window->clickCentreOf (ui.getMenuButton());
    ui.timerCallback();
    auto& menu = ui.getMenu();
    ASSERT_TRUE (menu.isVisible());

    const auto pressItem = [&] (int item)
    {
        const auto origin = menu.getPosition().toFloat();
        window->mouse->click (window->toWindow (origin + juce::Point<float> (menu.getItemX (item) + menu.getItemWidth (item) / 2.0f, 19.0f)));
        return host.takeStateChanges();
    };

    using Menu = korvalith::Korvalith_Menu;
    window->setGate (0, 0, 0.0f); // a pattern that reverses into another one
    EXPECT_EQ (pressItem (Menu::invertItem), 1);
    EXPECT_EQ (pressItem (Menu::reverseItem), 1);
    EXPECT_EQ (pressItem (Menu::copyItem), 0) << "the clipboard is not the plug-in's state";
    EXPECT_EQ (pressItem (Menu::resetItem), 1);
    EXPECT_EQ (pressItem (Menu::resetItem), 0) << "a reset pattern stays as it is";
    EXPECT_EQ (pressItem (Menu::pasteItem), 1);
}

TEST_F (HostNotification, APresetLoadedWithTheStripIsOneNotificationAndAStateRestoreNone)
{
    const auto folder = juce::File (korvalith::kProductPresetPath).getChildFile ("Factory");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto* name : { "A", "B" })
        folder.getChildFile (juce::String (name) + ".kv")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<Korvalith product=\"Tervix v3\" version=\"3.1.2\">\n"
                              "  <Parameters><PARAM id=\"GateTime\" value=\"50.0\"/></Parameters>\n"
                              "  <Sequencer><Pattern length=\"5.0\"/></Sequencer>\n"
                              "</Korvalith>\n");

    auto& manager = window->processor->presetManager;
    manager.setCurrentPresetPath (folder.getChildFile ("A.kv").getFullPathName());
    pumpMessages (10);
    host.takeStateChanges();

    window->clickCentreOf (window->ui().getPresetController().getNextButton());
    EXPECT_EQ (manager.getCurrentPresetName(), "B");
    EXPECT_EQ (host.takeStateChanges(), 1);

    // The host's own restore, with the editor open and its messages delivered: nothing.
    juce::MemoryBlock state;
    window->processor->getStateInformation (state);
    window->setGate (0, 0, 0.0f);
    window->processor->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (50);
    EXPECT_EQ (window->gate (0, 0), 1.0f);
    EXPECT_EQ (host.takeStateChanges(), 0);
}

TEST_F (HostNotification, AnEditorClosedInTheMiddleOfAPressStillTellsTheHostAndEndsItsGesture)
{
    pressStep (1, 0);
    dragToStep (1, 1);
    window->close();
    EXPECT_EQ (host.takeStateChanges(), 1) << "the painted steps are an edit";

    // The editor closed in the middle of a drag on each kind of control that opens gestures.
    const std::function<juce::Component*(juce::Component&)> controls[] = {
        [] (juce::Component& ui)
        { return slidersOf (ui)[1]; },
        [] (juce::Component& ui)
        { return firstChildOf<korvalith::Korvalith_RatioSelector> (ui); },
        [] (juce::Component& ui)
        { return firstChildOf<korvalith::Korvalith_DotSwitch> (ui); },
    };

    for (const auto& control : controls)
    {
        window->open();
        auto* widget = control (window->ui());
        ASSERT_NE (widget, nullptr);
        const auto begins = host.begins, ends = host.ends;
        const auto start = window->toWindow (centreOf (*widget) - juce::Point<float> (8.0f, 0.0f));
        window->mouse->press (start);
        window->mouse->drag (start + juce::Point<float> (20.0f, -20.0f));
        EXPECT_EQ (host.begins, begins + 1);
        EXPECT_EQ (host.ends, ends);
        window->close();
        EXPECT_EQ (host.ends, ends + 1) << "the host's gesture is not left open";
    }
}

TEST (HostNotificationLv2, OnlyTheLv2EditionCountsAGestureEndAsAStateChangeAndShowsEveryValueAfterAPreset)
{
    TERVIX_SKIP_WITHOUT_DISPLAY();
    TemporaryHome home;

    for (const auto format : { juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE (format);
        auto window = openEditorAs (format);
        HostEvents host (*window->processor);
        const auto expected = format == juce::AudioProcessor::wrapperType_LV2 ? 1 : 0;

        // Gate Time moved with the editor's slider: told at the release.
        auto sliders = slidersOf (window->ui());
        ASSERT_EQ (sliders.size(), 4u);
        const auto start = window->toWindow (centreOf (*sliders[1]));
        window->mouse->press (start);
        window->mouse->drag (start + juce::Point<float> (-30.0f, 0.0f));
        EXPECT_EQ (host.takeStateChanges(), 0);
        window->mouse->release (start + juce::Point<float> (-30.0f, 0.0f));
        EXPECT_EQ (host.takeStateChanges(), expected);

        // The host's own change opens no gesture and is not announced back.
        window->setParameter (korvalith::kParameter_GateTime, 40.0f);
        EXPECT_EQ (host.takeStateChanges(), 0);

        // A preset that sets one parameter: the LV2 edition shows the host all eight values.
        const auto preset = home.getFolder().getChildFile ("One.kv");
        preset.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<Korvalith product=\"Tervix v3\" version=\"3.1.2\">\n"
                                "  <Parameters><PARAM id=\"GateTime\" value=\"50.0\"/></Parameters>\n"
                                "</Korvalith>\n");
        host.reported.clear();
        {
            // As the preset strip loads one: as an edit, which tells the host at its end.
            const korvalith::EditHistory::Edit edit (window->processor->history, "Load Preset", korvalith::EditScope::patternsAndParameters);
            window->processor->presetManager.loadPreset (preset);
            EXPECT_EQ (host.takeStateChanges(), 0);
        }
        EXPECT_EQ (host.takeStateChanges(), 1);
        EXPECT_EQ (host.reported.size(), format == juce::AudioProcessor::wrapperType_LV2 ? 8u : 1u);
    }
}
