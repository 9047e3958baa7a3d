/*
 * Drives an editor in a window with mouse and key events and checks the undo history of its
 * processor: one step for an edit, exact restoration by undo and redo, and one state change told
 * to the host for each. The fixture turns rows and steps into points to press and takes snapshots
 * of the state, which the tests compare around an action. A recorder listens to the processor as a
 * host would. Tables of cases run the same checks over many edits, each on a new window, so that
 * no case inherits another's history. The buttons follow a change message, so messages are pumped
 * at several points before they are read.
 */
#include "EditorTestSupport.h"

#include "core/ParameterSet.h"
#include "core/ProductConstants.h"
#include "editor/HostKeyForwarding.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <thread>

namespace
{
using namespace tervix_test;
using korvalith::EditHistory;
using korvalith::Korvalith_Menu;

/** Everything an undo step may bring back, compared bit for bit. */
struct State
{
    // Gates and lengths of all patterns in one array, addressed through gateIndex and lengthIndex.
    std::vector<float> bank;
    // One value for each ranged parameter, in the processor's own order, so equal positions mean
    // the same parameter in two snapshots.
    std::vector<float> parameters;
    juce::String presetPath;

    bool operator== (const State& other) const
    {
        // The sizes are compared first so that memcmp cannot read past the shorter array.
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different.
        const auto same = [] (const std::vector<float>& a, const std::vector<float>& b)
        { return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0; };

        return same (bank, other.bank) && same (parameters, other.parameters) && presetPath == other.presetPath;
    }
};

// GoogleTest prints a State through this operator when a comparison fails; without it the message
// would show raw bytes.
std::ostream& operator<< (std::ostream& os, const State& s)
{
    os << "path " << s.presetPath << ", parameters";

    for (auto v : s.parameters)
        os << ' ' << v;

    os << ", bank";

    for (auto v : s.bank)
        os << ' ' << v;

    return os;
}

/** What a host hears: state changes, and parameter changes with their gestures. */
struct HostRecorder : private juce::AudioProcessorListener
{
    // The recorder is registered for exactly as long as it lives and keeps a reference, so the
    // processor must outlive it. The tests therefore create it after the window, inside the loop
    // body where there is a loop.
    explicit HostRecorder (juce::AudioProcessor& p) :
        processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // A change of parameter 3 is noted as "change 3" inside a gesture and as
        // "change-outside-gesture 3" otherwise. Only the first begins with "change " including the
        // space, which is what the undo test looks for.
        events.add ((inGesture.contains (index) ? "change " : "change-outside-gesture ") + juce::String (index));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { inGesture.addIfNotAlreadyThere (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { inGesture.removeFirstMatchingValue (index); }
    // Only changes of state beyond the parameters are counted; a notice about latency or parameter
    // names alone adds nothing.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { stateChanges += details.nonParameterStateChanged ? 1 : 0; }

    juce::AudioProcessor& processor;
    juce::StringArray events;
    juce::Array<int> inGesture;
    int stateChanges = 0;
};

/** A preset file with every parameter and one pattern of its own. */
void writePreset (const juce::File& file, float gateTime, float swing, const juce::String& gatesOfPattern1, int length)
{
    juce::String steps;

    // One character of the string is read for each step, so it must hold at least kNumSteps
    // characters.
    for (int s = 0; s < korvalith::kNumSteps; ++s)
        steps << "<STEP id=\"" << s << "\" gate=\"" << (gatesOfPattern1[s] == 'x' ? "1.0" : "0.0") << "\"/>";

    file.getParentDirectory().createDirectory();
    // The pattern written has id 0 while PatternNumber is 1: ids in the file count from zero, the
    // parameter counts from one.
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Korvalith product=\"Tervix v3\" version=\"3.1.2\">\n"
                          "  <Parameters><PARAM id=\"GateTime\" value=\""
                          + juce::String (gateTime) + "\"/><PARAM id=\"SequencerSwing\" value=\"" + juce::String (swing)
                          + "\"/><PARAM id=\"PatternNumber\" value=\"1\"/></Parameters>\n"
                            "  <Sequencer><Pattern id=\"0\" length=\""
                          + juce::String (length) + "\">" + steps + "</Pattern></Sequencer>\n</Korvalith>\n");
}

// The members are public because the edits in the case tables are lambdas outside the class that
// receive the fixture by reference.
class UndoTest : public ::testing::Test
{
public:
    void SetUp() override { TERVIX_SKIP_WITHOUT_DISPLAY(); }

    ~UndoTest() override
    {
        // Closing the window here, and not by member destruction, lets the messages it leaves
        // behind run while the temporary home still exists.
        window.reset();
        pumpMessages (20);
    }

    korvalith::Korvalith_Editor& ui() { return window->ui(); }
    EditHistory& history() { return window->processor->history; }

    // Reads the processor and not the editor's display, so a snapshot is right at once, without
    // pumping messages first.
    State state() const
    {
        State s;
        s.bank = window->bankSnapshot();

        // Parameters that are not ranged have no ID to look up a raw value by, so they are left
        // out.
        for (auto* parameter : window->processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                s.parameters.push_back (window->processor->parameters.getRawParameterValue (ranged->getParameterID())->load());

        s.presetPath = window->processor->presetManager.getCurrentPresetPath();
        return s;
    }

    /** A pattern of on and off steps ('x' on), with a length. */
    void fillPattern (int pattern, const char* gates, float length)
    {
        // These writes set up a starting point and leave no undo step; the paste case relies on
        // that when it asserts that nothing can be undone. The string must hold kNumSteps
        // characters.
        for (int s = 0; s < korvalith::kNumSteps; ++s)
            window->setGate (pattern, s, gates[s] == 'x' ? 1.0f : 0.0f);

        window->setLength (pattern, length);
    }

    void clickStep (int row, int step) { window->mouse->click (stepPoint (row, step)); }
    // Steps are 22 units apart and rows 37, starting at x 80 and y 12. Row 1, step 2 gives x = 80
    // + 44 + 10 = 134 and y = 12 + 37 + 9 = 58.
    juce::Point<float> stepPoint (int row, int step) const { return window->canvasPoint (80.0f + 22.0f * (float) step + 10.0f, 12.0f + 37.0f * (float) row + 9.0f); }
    /** A point in a step's box, `below` units under the row's top (a level from its height). */
    juce::Point<float> levelPoint (int row, int step, float below) const { return window->canvasPoint (80.0f + 22.0f * (float) step + 10.0f, 12.0f + 37.0f * (float) row + below); }
    // Six units above the row's top, where a drag sets the length and no gate. Step indexes start
    // at zero, so a drag that ends at step 10 gives length 11.
    juce::Point<float> lengthPoint (int row, int step) const { return window->canvasPoint (80.0f + 22.0f * (float) step + 10.0f, 12.0f + 37.0f * (float) row - 6.0f); }

    void openMenu()
    {
        window->clickCentreOf (ui().getMenuButton());
        // The timer callback is called directly, so the menu need not wait for the timer to run.
        ui().timerCallback();
        ASSERT_TRUE (ui().getMenu().isVisible());
    }

    // Needs the menu open. The middle of the item is computed in the menu's own coordinates, moved
    // by the menu's position and then converted to the window's.
    void pressMenuItem (int item)
    {
        auto& menu = ui().getMenu();
        const auto origin = menu.getPosition().toFloat();
        const auto x = menu.getItemX (item) + menu.getItemWidth (item) / 2.0f;
        window->mouse->click (window->toWindow (origin + juce::Point<float> (x, 19.0f)));
    }

    /** A key as the windowing system hands it to the window: to the focused component first. */
    bool pressKey (int code, juce::ModifierKeys mods)
    {
        // True means that the editor used the key, false that it is left to the host. The focus
        // matters, so a test clicks in the editor before it relies on a key being used.
        return window->editor->getPeer()->handleKeyPress (juce::KeyPress (code, mods, 0));
    }

    juce::String undoTip() { return ui().getUndoButton().getTooltip(); }
    juce::String redoTip() { return ui().getRedoButton().getTooltip(); }

    // Declared before the window so that the temporary home is in place when the first editor is
    // built and is removed after the last one.
    TemporaryHome home;
    std::unique_ptr<WindowedEditor> window = std::make_unique<WindowedEditor>();
};

//==============================================================================
/** One edit as a user makes it, from a prepared state, and the name its step carries. */
struct EditCase
{
    const char* description;
    // The tooltips are built from this: "Undo " or "Redo " followed by the name.
    const char* stepName;
    // Runs before the history is cleared and the host recorder attached, so nothing done here
    // counts as a step or as a notice.
    std::function<void (UndoTest&)> prepare;
    std::function<void (UndoTest&)> edit;
};

class UndoEditTable : public UndoTest
{
public:
    static const char* const asymmetric;
    static constexpr auto shiftPress = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier;

    void runEdit (const EditCase& c) { c.edit (*this); }
};

// Neither reversing the string nor rotating it by one gives it back, so these edits make a visible
// change. It has 32 characters, one for each step that fillPattern reads.
const char* const UndoEditTable::asymmetric = "xx.x...xx.x.x...x..xxx.x...x..x.";

TEST_F (UndoEditTable, EveryEditIsOneStepThatUndoAndRedoTakeBackAndRedoExactly)
{
    // Builds the cases that differ only in the menu item. The item is captured by value, since the
    // returned case outlives this call.
    const auto menuCase = [] (const char* description, const char* name, int item)
    {
        return EditCase { description, name, [] (UndoTest& t)
                          {
                              t.fillPattern (0, asymmetric, 20.0f);
                              t.openMenu(); },
                          [item] (UndoTest& t)
                          { t.pressMenuItem (item); } };
    };

    const std::vector<EditCase> cases {
        { "click on a step", "Step Edit", [] (UndoTest&) {}, [] (UndoTest& t)
          { t.clickStep (0, 3); } },
        { "drag along a row", "Step Edit", [] (UndoTest& t)
          { t.fillPattern (1, asymmetric, 32.0f); },
          [] (UndoTest& t)
          {
        t.window->mouse->press (t.stepPoint (1, 2));

        // The drag passes through each step in turn; all eight steps from 2 to 9 must end up in a
        // single undo step.
        for (int s = 3; s <= 9; ++s)
            t.window->mouse->drag (t.stepPoint (1, s));

        t.window->mouse->release (t.stepPoint (1, 9));
         } },
        { "level drag along a row", "Level Change", [] (UndoTest& t)
          { t.fillPattern (5, asymmetric, 32.0f); },
          [] (UndoTest& t)
          {
              // Shift held from the press on: a fade from 15 % up to 75 % over steps 4 to 10,
              // across on and off steps alike.
              t.window->mouse->press (t.levelPoint (5, 4, 16.0f), shiftPress);

              // Moving up two units a step raises the level by 0.1 each time. Step 6 lies at 16 -
              // 2 * 2 = 12 units, which is the 0.35 checked below.
              for (int s = 5; s <= 10; ++s)
                  t.window->mouse->drag (t.levelPoint (5, s, 16.0f - 2.0f * (float) (s - 4)));

              t.window->mouse->release (t.levelPoint (5, 10, 4.0f));
              ASSERT_EQ (t.window->gate (5, 6), 0.35f) << "levels, not an on/off drag"; } },
        { "length drag", "Length Change", [] (UndoTest&) {}, [] (UndoTest& t)
          {
              // The length passes through intermediate values on its way from step 20 to step 7,
              // and still only the whole drag is one step.
              t.window->mouse->press (t.lengthPoint (2, 20));
              t.window->mouse->drag (t.lengthPoint (2, 12));
              t.window->mouse->drag (t.lengthPoint (2, 7));
              t.window->mouse->release (t.lengthPoint (2, 7)); } },
        { "paste", "Paste", [] (UndoTest& t)
          {
              t.fillPattern (0, asymmetric, 20.0f);
              t.openMenu();
              // Copy and paste act on the pattern that PatternNumber selects. Pattern 2 is still
              // fresh, with every step on, so pasting it over the asymmetric pattern 1 is sure to
              // change something.
              t.window->setParameter (korvalith::kParameter_PatternNumber, 2.0f);
              t.pressMenuItem (Korvalith_Menu::copyItem);
              t.window->setParameter (korvalith::kParameter_PatternNumber, 1.0f);
              ASSERT_FALSE (t.history().canUndo()) << "copying changes nothing"; },
          [] (UndoTest& t)
          { t.pressMenuItem (Korvalith_Menu::pasteItem); } },
        menuCase ("reset", "Reset", Korvalith_Menu::resetItem),
        menuCase ("trim", "Trim", Korvalith_Menu::trimItem),
        menuCase ("invert", "Invert", Korvalith_Menu::invertItem),
        menuCase ("reverse", "Reverse", Korvalith_Menu::reverseItem),
        menuCase ("evolve", "Evolve", Korvalith_Menu::evolveItem),
        menuCase ("randomize", "Randomize", Korvalith_Menu::randomizeItem),
        menuCase ("rotate left", "Rotate Left", Korvalith_Menu::leftItem),
        menuCase ("rotate right", "Rotate Right", Korvalith_Menu::rightItem),
        menuCase ("loop", "Loop", Korvalith_Menu::loopItem),
        { "preset load from the strip", "Load Preset", [] (UndoTest& t)
          {
              // A and B are neighbours in name order, so Next from A loads B.
              const auto folder = juce::File (korvalith::kProductPresetPath).getChildFile ("Factory");
              writePreset (folder.getChildFile ("A.kv"), 10.0f, 30.0f, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.", 16);
              writePreset (folder.getChildFile ("B.kv"), 80.0f, 70.0f, "xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.", 12);
              t.window->processor->presetManager.loadPreset (folder.getChildFile ("A.kv"));
              // These changes after the load make the state differ from what A.kv holds. An undo
              // that merely loaded A again would lose them and fail the comparison.
              t.window->setParameter (korvalith::kParameter_GateLag, 3.0f);
              t.fillPattern (4, asymmetric, 9.0f); },
          [] (UndoTest& t)
          { t.window->clickCentreOf (t.ui().getPresetController().getNextButton()); } },
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        window = std::make_unique<WindowedEditor>();
        // Seeds std::rand, so that an edit drawing from it gives the same result on each run.
        std::srand (7);
        c.prepare (*this);
        pumpMessages (10);
        // What the preparation did is dropped, so the single step expected below can only come
        // from the edit.
        history().clear();
        HostRecorder host (*window->processor);

        const auto before = state();
        runEdit (c);
        const auto after = state();
        // An edit without effect would make the comparisons after undo and redo pass for nothing,
        // so the case stops here.
        ASSERT_FALSE (before == after) << "the edit changed something";
        EXPECT_EQ (host.stateChanges, 1) << "the edit itself told the host once";
        EXPECT_EQ (history().getNumSteps(), 1);
        // The history has its step already; the buttons take it over once the change message is
        // delivered.
        pumpMessages (10);
        EXPECT_TRUE (ui().getUndoButton().isEnabled());
        EXPECT_FALSE (ui().getRedoButton().isEnabled());
        EXPECT_EQ (undoTip(), juce::String ("Undo ") + c.stepName);
        EXPECT_EQ (redoTip(), "Nothing to redo");

        // The buttons.
        host.events.clear();
        window->clickCentreOf (ui().getUndoButton());
        EXPECT_EQ (state(), before);
        EXPECT_EQ (host.stateChanges, 2) << "the undo told the host";
        EXPECT_FALSE (ui().getUndoButton().isEnabled());
        EXPECT_TRUE (ui().getRedoButton().isEnabled());
        EXPECT_EQ (undoTip(), "Nothing to undo");
        EXPECT_EQ (redoTip(), juce::String ("Redo ") + c.stepName);

        // An edit that touches only the patterns leaves this list empty. It is the preset load
        // whose undo sets parameters here.
        for (const auto& event : host.events)
            EXPECT_TRUE (event.startsWith ("change ")) << "every parameter the undo changed, inside a gesture: " << event;

        window->clickCentreOf (ui().getRedoButton());
        EXPECT_EQ (state(), after);
        EXPECT_EQ (host.stateChanges, 3) << "the redo told the host";
        EXPECT_EQ (undoTip(), juce::String ("Undo ") + c.stepName);

        // The keys, once the click above gave the editor the focus: Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z.
        EXPECT_TRUE (pressKey ('z', juce::ModifierKeys::ctrlModifier));
        EXPECT_EQ (state(), before);
        EXPECT_TRUE (pressKey ('y', juce::ModifierKeys::ctrlModifier));
        EXPECT_EQ (state(), after);
        EXPECT_TRUE (pressKey ('z', juce::ModifierKeys::ctrlModifier));
        EXPECT_TRUE (pressKey ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier));
        EXPECT_EQ (state(), after);
        // Three notices came from the edit and the two button clicks, and each of the four keys
        // above adds one.
        EXPECT_EQ (host.stateChanges, 7);

        // Nothing further to redo: the keys are the host's (its own redo), and nothing changes.
        EXPECT_FALSE (pressKey ('y', juce::ModifierKeys::ctrlModifier));
        // Both redo shortcuts are tried, since each must decline when the history has nothing left
        // to redo.
        EXPECT_FALSE (pressKey ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier));
        EXPECT_EQ (state(), after);
        EXPECT_EQ (host.stateChanges, 7);
    }
}

TEST_F (UndoEditTable, UndoingALoadBringsBackThePresetNameAndLeavesLaterEditsToTheirOwnSteps)
{
    const auto folder = juce::File (korvalith::kProductPresetPath).getChildFile ("Factory");
    writePreset (folder.getChildFile ("A.kv"), 10.0f, 30.0f, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.", 16);
    writePreset (folder.getChildFile ("B.kv"), 80.0f, 70.0f, "xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.", 12);
    // Only the path is set and A.kv is not loaded, so the state to return to has A's name with the
    // fresh parameters and patterns. Undo must bring back that state and not the file's contents.
    window->processor->presetManager.setCurrentPresetPath (folder.getChildFile ("A.kv").getFullPathName());
    pumpMessages (10);

    const auto atA = state();
    window->clickCentreOf (ui().getPresetController().getNextButton());
    const auto atB = state();
    clickStep (0, 1);
    const auto atBEdited = state();
    // The load and the click are one step each, which lets the first undo below stop at the
    // freshly loaded B.
    EXPECT_EQ (history().getNumSteps(), 2);
    EXPECT_EQ (undoTip(), "Undo Step Edit");

    window->clickCentreOf (ui().getUndoButton());
    EXPECT_EQ (state(), atB);
    EXPECT_EQ (undoTip(), "Undo Load Preset");
    window->clickCentreOf (ui().getUndoButton());
    EXPECT_EQ (state(), atA);
    pumpMessages (20);
    EXPECT_EQ (ui().getPresetController().getNameButton().getText(), "A");

    // A new edit after an undo drops what could have been redone.
    clickStep (3, 3);
    // Both steps were undone before this click. The new edit replaces them, so one step is left
    // and B can no longer be reached by redo.
    EXPECT_FALSE (history().canRedo());
    EXPECT_EQ (history().getNumSteps(), 1);
    EXPECT_FALSE (state() == atBEdited);
}

TEST_F (UndoEditTable, ALevelDragAfterAClickOnTheSameStepIsAStepOfItsOwn)
{
    const auto fresh = state();
    clickStep (3, 6);
    const auto afterClick = state();
    // Steps of a fresh pattern are on, so a click turns this one off.
    ASSERT_EQ (window->gate (3, 6), 0.0f);

    // A level press on the step the click turned off, dragged on over the next two.
    window->mouse->press (levelPoint (3, 6, 9.0f), shiftPress);
    window->mouse->drag (levelPoint (3, 7, 13.0f));
    window->mouse->drag (levelPoint (3, 8, 5.0f));
    window->mouse->release (levelPoint (3, 8, 5.0f));
    // The levels now cover the step that the click changed. Were the drag merged into the click's
    // step, the count would be 1 and one undo would go back to the fresh state.
    const auto afterLevels = state();
    ASSERT_EQ (window->gate (3, 6), 0.5f);
    ASSERT_EQ (history().getNumSteps(), 2);

    // Attached after both edits, so the counts below come from undo and redo alone.
    HostRecorder host (*window->processor);
    window->clickCentreOf (ui().getUndoButton());
    EXPECT_EQ (state(), afterClick) << "the level drag alone is taken back";
    EXPECT_EQ (host.stateChanges, 1);
    EXPECT_EQ (undoTip(), "Undo Step Edit") << "the click before it";
    EXPECT_TRUE (pressKey ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (state(), fresh);
    EXPECT_EQ (host.stateChanges, 2);

    // Redo runs in the order the edits were made: first the click, then the level drag. With the
    // two undos that makes four notices.
    window->clickCentreOf (ui().getRedoButton());
    EXPECT_EQ (state(), afterClick);
    EXPECT_TRUE (pressKey ('y', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (state(), afterLevels);
    EXPECT_EQ (host.stateChanges, 4);
    EXPECT_FALSE (history().canRedo());
}

//==============================================================================
TEST_F (UndoTest, EditsThatChangeNothingMakeNoStep)
{
    EXPECT_FALSE (ui().getUndoButton().isEnabled());
    EXPECT_FALSE (ui().getRedoButton().isEnabled());
    EXPECT_EQ (undoTip(), "Nothing to undo");
    EXPECT_EQ (redoTip(), "Nothing to redo");

    // Choosing a pattern on its selector box is a parameter gesture, not a bank edit.
    window->mouse->click (window->canvasPoint (46.0f, 12.0f + 37.0f * 3.0f + 9.0f));
    // The box lies left of the steps, in row 3. Rows count from zero and the parameter from one,
    // hence 4.
    EXPECT_EQ (window->parameterValue (korvalith::kParameter_PatternNumber), 4.0f);

    // A length drag that ends where it began, and a menu item that changes nothing.
    window->mouse->press (lengthPoint (0, 31));
    // The drag goes from length 32 to 11 and back. Whether there is a step depends on the start
    // and end of the gesture, not on what it passed through.
    window->mouse->drag (lengthPoint (0, 10));
    window->mouse->drag (lengthPoint (0, 31));
    window->mouse->release (lengthPoint (0, 31));
    openMenu();
    pressMenuItem (Korvalith_Menu::copyItem);
    pressMenuItem (Korvalith_Menu::resetItem); // every step of a fresh pattern is on already

    // A preset load that is turned away.
    const auto other = juce::File (korvalith::kProductPresetPath).getChildFile ("Factory/Other.kv");
    other.getParentDirectory().createDirectory();
    // The product attribute names a different product, which is why the load is refused.
    other.replaceWithText ("<Korvalith product=\"Something Else\"/>");
    // The presenter is replaced by one that does nothing, so the refusal puts up no message during
    // the test.
    window->processor->presetManager.alertPresenter = [] (const juce::String&, const juce::String&) {};
    window->processor->presetManager.setCurrentPresetPath (other.getFullPathName());
    // Other.kv is the one file written to this folder, so Next comes round to it and its load is
    // refused.
    window->clickCentreOf (ui().getPresetController().getNextButton());

    pumpMessages (20);
    // One count covers everything above: the selector click, the length drag, copy, reset and the
    // refused load.
    EXPECT_EQ (history().getNumSteps(), 0);
    EXPECT_FALSE (ui().getUndoButton().isEnabled());

    // Pressing the disabled buttons does nothing; the keys go on to the host's own undo.
    const auto before = state();
    window->clickCentreOf (ui().getUndoButton());
    EXPECT_FALSE (pressKey ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (pressKey ('y', juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (pressKey ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (state(), before);
}

TEST_F (UndoTest, ChangesFromTheHostAreNoStepsAndARestoreClearsTheHistory)
{
    clickStep (0, 0);
    clickStep (0, 1);
    const auto afterClicks = state();
    ASSERT_EQ (history().getNumSteps(), 2);

    // Automation and a program change: no step, and the steps stay.
    window->setParameter (korvalith::kParameter_GateTime, 25.0f);
    // The program change is made by the host's own call, not by an edit in the editor, so the two
    // steps and their name must survive it.
    window->processor->setCurrentProgram (0);
    EXPECT_EQ (history().getNumSteps(), 2);
    EXPECT_EQ (undoTip(), "Undo Step Edit");

    // Undoing a canvas step leaves the automated parameter where the host put it.
    const auto automatedTime = window->parameterValue (korvalith::kParameter_GateTime);
    // Only the second click is taken back: step 1 is on again and step 0 stays off.
    window->clickCentreOf (ui().getUndoButton());
    EXPECT_EQ (window->gate (0, 1), 1.0f);
    EXPECT_EQ (window->gate (0, 0), 0.0f);
    EXPECT_EQ (window->parameterValue (korvalith::kParameter_GateTime), automatedTime);
    window->clickCentreOf (ui().getRedoButton());
    // Only the banks are compared. The snapshot was taken before the gate time was automated, so
    // the full states would differ.
    EXPECT_EQ (state().bank, afterClicks.bank);

    // A restore of a saved state: no step of its own, and nothing before it can be undone.
    juce::MemoryBlock saved;
    window->processor->getStateInformation (saved);
    clickStep (1, 1);
    // The click on row 1 came after the save, so the restore replaces it as well as clearing all
    // three steps.
    window->processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (history().getNumSteps(), 0);
    EXPECT_FALSE (history().canRedo());
    // The history is empty as soon as the restore returns, but the buttons learn of it only
    // through a message.
    pumpMessages (20);
    EXPECT_FALSE (ui().getUndoButton().isEnabled()) << "the buttons follow the change message";
    EXPECT_EQ (undoTip(), "Nothing to undo");

    // A restore from another thread, while a press is held: the press that ends after it makes
    // no step (what it began from belongs to the document before).
    window->mouse->press (stepPoint (2, 5));
    std::thread restorer ([&]
                          { window->processor->setStateInformation (saved.getData(), (int) saved.getSize()); });
    // Joined before the release, so the whole restore falls between press and release and the
    // buffer it reads by reference is used by one thread at a time.
    restorer.join();
    window->mouse->release (stepPoint (2, 5));
    EXPECT_EQ (history().getNumSteps(), 0);

    // A document the plug-in turns away changes nothing, so it clears nothing either.
    clickStep (2, 6);
    const char junk[] = "not a state";
    // The clicked step has to survive this call, so the history may be cleared only once a
    // document has been accepted.
    window->processor->setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (history().getNumSteps(), 1);
}

TEST_F (UndoTest, TheHistoryOutlivesTheEditorAndIsNotSaved)
{
    // The saved documents are kept as bytes: the one after undo must equal this one, and the one
    // after redo must equal the one after the edit.
    juce::MemoryBlock fresh;
    window->processor->getStateInformation (fresh);

    clickStep (5, 5);
    const auto edited = state();
    juce::MemoryBlock afterEdit;
    window->processor->getStateInformation (afterEdit);

    // Closing ends the editor but not the processor, which owns the history, so the reopened
    // editor finds the step still there.
    window->close();
    window->open();
    EXPECT_TRUE (ui().getUndoButton().isEnabled()) << "a reopened editor shows the steps at once";
    EXPECT_EQ (undoTip(), "Undo Step Edit");
    window->clickCentreOf (ui().getUndoButton());
    EXPECT_EQ (window->gate (5, 5), 1.0f);

    // The state document holds the patterns only, never what could be undone.
    juce::MemoryBlock afterUndo;
    window->processor->getStateInformation (afterUndo);
    // A redo is pending at this moment, so equal bytes show that the history leaves no trace in
    // the document.
    EXPECT_EQ (afterUndo, fresh);
    window->clickCentreOf (ui().getRedoButton());
    EXPECT_EQ (state(), edited);
    juce::MemoryBlock afterRedo;
    window->processor->getStateInformation (afterRedo);
    EXPECT_EQ (afterRedo, afterEdit);
}

TEST_F (UndoTest, KeysTheEditorDoesNotUseGoOnToTheHost)
{
    clickStep (0, 0);
    // Keys go to the focused component first. Without the focus, a key reported as unused would
    // say nothing about the editor.
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &ui());
    const auto edited = state();

    // Unused: reported to the window as not used (and sent on to the window of a host that holds
    // the editor's, which this top-level test window has none of).
    for (const auto& key : { juce::KeyPress ('z'), juce::KeyPress ('y'), juce::KeyPress (' '), juce::KeyPress ('x', juce::ModifierKeys::ctrlModifier, 0), juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0), juce::KeyPress ('z', juce::ModifierKeys::altModifier | juce::ModifierKeys::ctrlModifier, 0), juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0), juce::KeyPress (juce::KeyPress::deleteKey), juce::KeyPress (juce::KeyPress::F1Key) })
    {
        // A step is there to be undone throughout, so a plain z, or Ctrl+Alt+Z, wrongly taken for
        // undo would show in the state.
        EXPECT_FALSE (window->editor->getPeer()->handleKeyPress (key)) << key.getTextDescription();
        EXPECT_EQ (state(), edited) << key.getTextDescription();
    }

    // What would reach a host's window for them: the key symbols of the windowing system.
    const std::pair<juce::KeyPress, unsigned long> symbols[] {
        { juce::KeyPress ('a'), 0x61 },
        { juce::KeyPress ('S', juce::ModifierKeys::ctrlModifier, 0), 0x53 },
        { juce::KeyPress (' '), 0x20 },
        { juce::KeyPress (0xe9), 0xe9 },
        { juce::KeyPress (0x20ac), 0x10020ac },
        { juce::KeyPress (juce::KeyPress::F5Key), 0xffc2 },
        { juce::KeyPress (juce::KeyPress::leftKey), 0xff51 },
        { juce::KeyPress (juce::KeyPress::deleteKey), 0xffff },
        { juce::KeyPress (juce::KeyPress::returnKey), 0xff0d },
        { juce::KeyPress (juce::KeyPress::tabKey), 0xff09 },
        { juce::KeyPress (juce::KeyPress::escapeKey), 0xff1b },
        { juce::KeyPress (juce::KeyPress::backspaceKey), 0xff08 },
        { juce::KeyPress (0x01), 0 }
    };

    // A character up to 0xff is its own symbol, and the one beyond gets 0x1000000 added: 0x20ac
    // becomes 0x10020ac. Special keys have symbols of their own, and a control character without
    // one gives 0.
    for (const auto& [key, symbol] : symbols)
        EXPECT_EQ (korvalith::keySymbolFor (key), symbol) << key.getTextDescription();

    // Used: upper-case codes as some keyboards report them work too.
    EXPECT_TRUE (pressKey ('Z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (window->gate (0, 0), 1.0f);
}

//==============================================================================
TEST_F (UndoTest, DepthAndMemoryAreBounded)
{
    auto& bank = window->processor->patternBank;
    // Never reset, so the later batches of edits go on from where the first ones stopped.
    int made = 0;

    // Each edit writes a value no edit wrote before.
    const auto edit = [&] (int i)
    {
        // The edit is bracketed by this object: it is made before the bank is written, and end()
        // returns true when the change became a step.
        EditHistory::Edit step (history(), "Edit " + juce::String (i), korvalith::EditScope::patterns);
        // The position runs down the 8 rows and then on to the next step: i = 17 gives row 1, step
        // 2. Dividing the count by a power of two keeps it exact as a float, so each edit really
        // changes its element.
        bank[(size_t) korvalith::gateIndex (i % 8, (i / 8) % 32)].store ((float) ++made / 65536.0f);
        ASSERT_TRUE (step.end()) << i;
    };

    constexpr int steps = EditHistory::maxSteps;
    static_assert (steps >= 100);

    // states[n] is the state after n edits, with states[0] the one before the first.
    std::vector<State> states { state() };

    // Three times the allowed depth, so the oldest two thirds of the steps must have been dropped.
    for (int i = 0; i < 3 * steps; ++i)
    {
        edit (i);
        states.push_back (state());
    }

    EXPECT_EQ (history().getNumSteps(), steps);
    const auto heldAtDepth = history().getStoredBytes();
    // The bound allows each step two snapshots and 512 further bytes for its name and bookkeeping.
    EXPECT_LT (heldAtDepth, (size_t) steps * 2 * (sizeof (korvalith::EditSnapshot) + 256)) << "two snapshots a step, no more";

    // Exactly the newest `steps` steps can be undone, each back to the state before it.
    for (int k = 0; k < steps; ++k)
    {
        // With a depth of 100, the first round expects "Edit 299" and the state after 299 edits,
        // the last "Edit 200" and the state after 200.
        ASSERT_EQ (history().getUndoName(), "Edit " + juce::String (3 * steps - 1 - k));
        ASSERT_TRUE (history().undo());
        ASSERT_EQ (state(), states[(size_t) (3 * steps - 1 - k)]);
    }

    EXPECT_FALSE (history().undo());
    // The refused undo changes nothing: the state stays at the oldest one that a kept step can
    // return to.
    EXPECT_EQ (state(), states[(size_t) (2 * steps)]);

    for (int k = 0; k < steps; ++k)
        ASSERT_TRUE (history().redo());

    EXPECT_EQ (state(), states.back());

    // Thousands of further edits hold no more memory than a full history does.
    const auto heapBefore = mallinfo2().uordblks;

    for (int i = 0; i < 5000; ++i)
        edit (i);

    // glibc's count of allocated bytes in use, which also sees memory that the history's own count
    // might miss.
    const auto heapAfter = mallinfo2().uordblks;
    EXPECT_EQ (history().getNumSteps(), steps);
    EXPECT_LT (history().getStoredBytes(), heldAtDepth + (size_t) steps * 4) << "only the names grew, by a digit";
    // The margin covers incidental allocations but not a leak for each edit: 16 bytes left behind
    // 5000 times would be 80000, more than the 65536 allowed.
    EXPECT_LT (heapAfter, heapBefore + 64 * 1024) << "heap grew from " << heapBefore << " to " << heapAfter;
}

//==============================================================================
/** The bank as it should be: the fresh bank with some elements changed. */
struct ExpectedState
{
    // Listed as differences from the fresh bank, so an empty list means that nothing painted is
    // left.
    std::vector<std::pair<int, float>> changes; // bank index, value
    const char* undoTip;
    const char* redoTip;
};

std::pair<int, float> off (int row, int step) { return { korvalith::gateIndex (row, step), 0.0f }; }
std::pair<int, float> level (int row, int step, float value) { return { korvalith::gateIndex (row, step), value }; }
// Lengths are kept in the same bank as the gates and as floats, hence the conversion.
std::pair<int, float> lengthOf (int row, int length) { return { korvalith::lengthIndex (row), (float) length }; }

/** Presses, drags and keys while a press is held, then its release; then an undo and a redo. */
struct HeldCase
{
    const char* description;
    std::function<void (UndoTest&)> act;
    // Counted from the first press up to and including the release. A key that ends the held edit
    // and undoes it is expected to tell the host once, not twice.
    int hostToldDuringAct;
    // Steps that have been undone but can still be redone count too, so this can be 1 while there
    // is nothing to undo.
    int steps;
    ExpectedState afterRelease, afterUndo, afterRedo;
};

TEST_F (UndoTest, AnUndoOrRedoWhileAPressIsHeldEndsThatEditFirstAndLosesNothingPainted)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shiftPress = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier;
    // Drags along row 0 only and neither presses nor releases, so the button must already be held.
    const auto paint = [] (UndoTest& t, std::initializer_list<int> steps)
    {
        for (auto step : steps)
            t.window->mouse->drag (t.stepPoint (0, step));
    };

    const std::vector<HeldCase> cases {
        { "Ctrl+Z while painting, then painting on", [&] (UndoTest& t)
          {
              // Steps 2 to 4 are painted and taken back by the key. The drag then goes on as a new
              // edit with 5 and 6, which also drops the redo of the first part, leaving one step.
              t.window->mouse->press (t.stepPoint (0, 2));
              paint (t, { 3, 4 });
              EXPECT_TRUE (t.pressKey ('z', ctrl));
              EXPECT_EQ (t.window->gate (0, 3), 1.0f) << "what the press painted so far is taken back at once";
              paint (t, { 5, 6 });
              t.window->mouse->release (t.stepPoint (0, 6)); },
          2,
          1,
          { { off (0, 5), off (0, 6) }, "Undo Step Edit", "Nothing to redo" },
          { {}, "Nothing to undo", "Redo Step Edit" },
          { { off (0, 5), off (0, 6) }, "Undo Step Edit", "Nothing to redo" } },
        { "Ctrl+Z while painting, then the release", [&] (UndoTest& t)
          {
              // Nothing is painted after the key, so the release makes no step and the undone part
              // can still be redone.
              t.window->mouse->press (t.stepPoint (0, 2));
              paint (t, { 3, 4 });
              EXPECT_TRUE (t.pressKey ('z', ctrl));
              t.window->mouse->release (t.stepPoint (0, 4)); },
          1,
          1,
          { {}, "Nothing to undo", "Redo Step Edit" },
          { {}, "Nothing to undo", "Redo Step Edit" },
          { { off (0, 2), off (0, 3), off (0, 4) }, "Undo Step Edit", "Nothing to redo" } },
        { "Ctrl+Z, then Ctrl+Y while painting, then painting on", [&] (UndoTest& t)
          {
              // The key splits one press into two steps: 2 and 3, kept by undo and redo, then 4
              // and 5. The undo after the release takes back only the second pair.
              t.window->mouse->press (t.stepPoint (0, 2));
              paint (t, { 3 });
              EXPECT_TRUE (t.pressKey ('z', ctrl));
              EXPECT_TRUE (t.pressKey ('y', ctrl));
              paint (t, { 4, 5 });
              t.window->mouse->release (t.stepPoint (0, 5)); },
          3,
          2,
          { { off (0, 2), off (0, 3), off (0, 4), off (0, 5) }, "Undo Step Edit", "Nothing to redo" },
          { { off (0, 2), off (0, 3) }, "Undo Step Edit", "Redo Step Edit" },
          { { off (0, 2), off (0, 3), off (0, 4), off (0, 5) }, "Undo Step Edit", "Nothing to redo" } },
        { "two Ctrl+Z while painting: the press so far, then the click before it", [&] (UndoTest& t)
          {
              // The first key undoes the press and the second the earlier click. Redo brings them
              // back oldest first, so step 10 returns while the press still waits to be redone.
              t.clickStep (0, 10);
              t.window->mouse->press (t.stepPoint (0, 2));
              paint (t, { 3 });
              EXPECT_TRUE (t.pressKey ('z', ctrl));
              EXPECT_TRUE (t.pressKey ('z', ctrl));
              t.window->mouse->release (t.stepPoint (0, 3)); },
          3,
          2,
          { {}, "Nothing to undo", "Redo Step Edit" },
          { {}, "Nothing to undo", "Redo Step Edit" },
          { { off (0, 10) }, "Undo Step Edit", "Redo Step Edit" } },
        { "Ctrl+Y with nothing to redo while dragging a length", [&] (UndoTest& t)
          {
              // The key finds nothing to redo but still ends the edit in hand, at length 16. The
              // rest of the drag is a second step down to length 11, so undo returns to 16 and not
              // to 32.
              t.window->mouse->press (t.lengthPoint (0, 20));
              t.window->mouse->drag (t.lengthPoint (0, 15));
              EXPECT_FALSE (t.pressKey ('y', ctrl)) << "nothing to redo: the key is the host's";
              t.window->mouse->drag (t.lengthPoint (0, 10));
              t.window->mouse->release (t.lengthPoint (0, 10)); },
          2,
          2,
          { { lengthOf (0, 11) }, "Undo Length Change", "Nothing to redo" },
          { { lengthOf (0, 16) }, "Undo Length Change", "Redo Length Change" },
          { { lengthOf (0, 11) }, "Undo Length Change", "Nothing to redo" } },
        { "Ctrl+Z while setting levels, then setting on", [&] (UndoTest& t)
          {
              // Nine units under the row's top is level 0.5. Steps 4 and 5 are taken back by the
              // key, and only step 6, set after it, remains.
              t.window->mouse->press (t.levelPoint (0, 4, 9.0f), shiftPress);
              t.window->mouse->drag (t.levelPoint (0, 5, 9.0f));
              EXPECT_TRUE (t.pressKey ('z', ctrl));
              t.window->mouse->drag (t.levelPoint (0, 6, 9.0f));
              t.window->mouse->release (t.levelPoint (0, 6, 9.0f)); },
          2,
          1,
          { { level (0, 6, 0.5f) }, "Undo Level Change", "Nothing to redo" },
          { {}, "Nothing to undo", "Redo Level Change" },
          { { level (0, 6, 0.5f) }, "Undo Level Change", "Nothing to redo" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        window = std::make_unique<WindowedEditor>();
        pumpMessages (10);
        const auto fresh = window->bankSnapshot();
        HostRecorder host (*window->processor);

        // Builds the whole expected bank from the fresh one, so an element changed by mistake
        // fails as surely as one that is missing.
        const auto expect = [&] (const ExpectedState& e, const char* when)
        {
            auto bank = fresh;

            for (const auto& [index, value] : e.changes)
                bank[(size_t) index] = value;

            EXPECT_EQ (window->bankSnapshot(), bank) << when;
            EXPECT_EQ (undoTip(), e.undoTip) << when;
            EXPECT_EQ (redoTip(), e.redoTip) << when;
        };

        c.act (*this);
        expect (c.afterRelease, "after the release");
        EXPECT_EQ (history().getNumSteps(), c.steps);
        EXPECT_EQ (host.stateChanges, c.hostToldDuringAct) << "once for each edit, undo and redo";

        host.stateChanges = 0;
        // In two of the cases everything was undone during the press already. This undo then
        // returns false, and the host must hear nothing of it.
        const auto undone = history().undo();
        expect (c.afterUndo, "after an undo");
        EXPECT_EQ (host.stateChanges, undone ? 1 : 0);

        host.stateChanges = 0;
        // Each case leaves something to redo at this point, whether undone just now or while the
        // press was held.
        ASSERT_TRUE (history().redo());
        expect (c.afterRedo, "after a redo");
        EXPECT_EQ (host.stateChanges, 1);
    }
}

TEST_F (UndoTest, EachUndoAndRedoTellsTheHostOnceInEveryEdition)
{
    const auto folder = juce::File (korvalith::kProductPresetPath).getChildFile ("Factory");
    writePreset (folder.getChildFile ("A.kv"), 10.0f, 30.0f, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.", 16);
    writePreset (folder.getChildFile ("B.kv"), 80.0f, 70.0f, "xxx.xxx.xxx.xxx.xxx.xxx.xxx.xxx.", 12);

    for (const auto format : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_Undefined })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (format));
        // A new window for each wrapper type, so the history and the preset start afresh and only
        // the format differs.
        window = openEditorAs (format);
        window->processor->presetManager.setCurrentPresetPath (folder.getChildFile ("A.kv").getFullPathName());
        pumpMessages (10);
        HostRecorder host (*window->processor);

        // A preset load (every parameter it sets changes), then a step click.
        window->clickCentreOf (ui().getPresetController().getNextButton());
        EXPECT_EQ (host.stateChanges, 1);
        clickStep (0, 0);
        EXPECT_EQ (host.stateChanges, 2);

        // Each undo and redo, by button or key, once; the load's parameters included.
        const std::function<void()> actions[] {
            // In order: undo the click, undo the load, redo the load, redo the click, then undo
            // both again. Buttons and keys take turns, and the load's parameters are changed three
            // times.
            [&]
            { window->clickCentreOf (ui().getUndoButton()); },
            [&]
            { EXPECT_TRUE (pressKey ('z', juce::ModifierKeys::ctrlModifier)); },
            [&]
            { EXPECT_TRUE (pressKey ('y', juce::ModifierKeys::ctrlModifier)); },
            [&]
            { window->clickCentreOf (ui().getRedoButton()); },
            [&]
            { EXPECT_TRUE (pressKey ('z', juce::ModifierKeys::ctrlModifier)); },
            [&]
            { EXPECT_TRUE (pressKey ('z', juce::ModifierKeys::ctrlModifier)); },
        };

        for (const auto& action : actions)
        {
            host.stateChanges = 0;
            action();
            // Pumped before counting, so that a second notice arriving late through a message
            // would be caught too.
            pumpMessages (10);
            EXPECT_EQ (host.stateChanges, 1);
        }

        // The last action undid the load, so the preset is back at A.
        EXPECT_EQ (window->processor->presetManager.getCurrentPresetName(), "A");
    }
}
} // namespace
