#include "PersistenceTestSupport.h"

#include "core/ProductConstants.h"
#include "persistence/PatternDocument.h"

#include <cmath>
#include <limits>

using namespace korvalith;
using namespace persistencetest;

namespace
{
// Builds the expected text by hand instead of through the XML classes, so a change in attribute
// order, number format or spacing shows up as a failure. Parameters stand in alphabetical order of
// their ids, and values carry a decimal point while pattern and step ids do not.
juce::String freshDocumentText()
{
    juce::String text;
    // One space, not a line break, separates the XML declaration from the root, and the preset
    // path is stored with its tilde unexpanded.
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
         << "<Korvalith presetPath=\"~/.local/share/Korvalith/Tervix v3/Presets/Factory/Default.kv\">"
         << "<Parameters>"
         << "<PARAM id=\"GateIntensity\" value=\"100.0\"/>"
         << "<PARAM id=\"GateLag\" value=\"5.0\"/>"
         << "<PARAM id=\"GateTie\" value=\"0.0\"/>"
         << "<PARAM id=\"GateTime\" value=\"100.0\"/>"
         << "<PARAM id=\"PatternNumber\" value=\"1.0\"/>"
         << "<PARAM id=\"SequencerRateDenom\" value=\"16.0\"/>"
         << "<PARAM id=\"SequencerRateNum\" value=\"1.0\"/>"
         << "<PARAM id=\"SequencerSwing\" value=\"50.0\"/>"
         << "</Parameters><Sequencer>";

    // Eight patterns of 32 steps give 256 STEP elements, each with its gate fully on, and step ids
    // restart at 0 in every pattern.
    for (int p = 0; p < 8; ++p)
    {
        text << "<Pattern id=\"" << p << "\" length=\"32.0\">";

        for (int s = 0; s < 32; ++s)
            text << "<STEP id=\"" << s << "\" gate=\"1.0\"/>";

        text << "</Pattern>";
    }

    return text << "</Sequencer></Korvalith>";
}

// Reads four bytes with the lowest first, whatever the byte order of the machine. Nothing checks
// the range, so the block must hold at least offset + 4 bytes.
juce::uint32 wordAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// The counterpart of wordAt, used to falsify header fields in place. It never grows the block, so
// the four bytes must already exist.
void setWordAt (juce::MemoryBlock& block, size_t offset, juce::uint32 value)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData()) + offset;

    // Writes the lowest byte first: 300 is 0x12C and becomes 2C 01 00 00, while -20 cast to
    // unsigned becomes EC FF FF FF.
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (value >> (8 * i));
}

/** Parses a document's text, lets a function change the tree, and wraps it again. */
juce::MemoryBlock edited (const juce::MemoryBlock& document, const std::function<void (juce::XmlElement&)>& edit)
{
    // The input has to be well-formed, because the tree is dereferenced right after the assertion.
    // Documents that must not parse are made with withText instead.
    auto root = juce::parseXML (textOf (document));
    jassert (root != nullptr);
    edit (*root);
    juce::MemoryBlock result;
    // Writes a new header too, so the length field matches the edited text and a test sees only
    // the effect of the edit.
    juce::AudioProcessor::copyXmlToBinary (*root, result);
    return result;
}

// Edits the text without parsing it, so the result can be something no XML tree could produce,
// such as a truncated document or a repeated attribute. The envelope stays valid around it.
juce::MemoryBlock withText (const juce::MemoryBlock& document, const std::function<juce::String (juce::String)>& edit)
{
    return envelope (edit (textOf (document)));
}

// Cuts from the opening tag through the end of the closing tag. The tag must be present and its
// opening form must have no attributes, since the search is for the bare name in angle brackets.
juce::String withoutElement (const juce::String& text, const juce::String& tag)
{
    const auto start = text.indexOf ("<" + tag + ">");
    // The 3 covers the two characters before the name and the one after it: for Sequencer, 9 + 3 =
    // 12 characters are skipped.
    const auto end = text.indexOf ("</" + tag + ">") + tag.length() + 3;
    return text.substring (0, start) + text.substring (end);
}

// Nothing here creates a file at this path; it only has to differ from the path a new processor
// starts with.
const juce::String sourcePath = "/presets/somewhere/Source Preset.kv";

/** A processor whose parameters, bank and preset path all differ from a fresh one's. */
struct SourceAndTarget : ::testing::Test
{
    void SetUp() override
    {
        // The source must be fully set up before its state is taken, because sourceDocument is a
        // snapshot that later changes to the source would not reach.
        setDistinctiveParameters (source);
        writeBank (source.patternBank, distinctiveBank (1));
        source.presetManager.setCurrentPresetPath (sourcePath);
        sourceDocument = stateOf (source);
        // Another seed than the source's 1, so a value that was restored can be told from one that
        // was kept. The target's parameters and path stay at their defaults.
        writeBank (target.patternBank, distinctiveBank (17));
        // Lets messages queued by the setup be delivered now, so that a counter attached later in
        // a test does not count them.
        pumpMessages (20);
    }

    KorvalithTemplateAudioProcessor source;
    KorvalithTemplateAudioProcessor target;
    juce::MemoryBlock sourceDocument;
};
} // namespace

TEST (StateDocument, FreshInstanceWritesTheExactDocument)
{
    KorvalithTemplateAudioProcessor processor;
    const auto document = stateOf (processor);

    // The header and the final zero take nine bytes, so a larger block is needed before the fixed
    // offsets below can be read.
    ASSERT_GT (document.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (document.getData()), 4), "VC2!");
    EXPECT_EQ (wordAt (document, 0), 0x21324356u);
    // The length field counts the text alone: the total size less eight header bytes and the
    // terminating zero.
    EXPECT_EQ (wordAt (document, 4), (juce::uint32) document.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (document.getData())[document.getSize() - 1], 0);
    EXPECT_EQ (textOf (document), freshDocumentText());
}

TEST (StateDocument, WritingReplacesTheBlocksContent)
{
    KorvalithTemplateAudioProcessor processor;
    // Starts with a block far larger than the document. Comparing whole blocks fails if old bytes
    // remain at the end or the document is appended.
    juce::MemoryBlock block (100000, true);
    processor.getStateInformation (block);
    EXPECT_EQ (block, stateOf (processor));
}

TEST (StateDocument, ParameterChangedAMomentAgoIsWrittenWithItsNewValue)
{
    // The framework copies parameter values into its tree only on a timer; no message is
    // dispatched between the change and the save here.
    KorvalithTemplateAudioProcessor processor;
    setParameter (processor, "GateTime", 37.5f);
    setParameter (processor, "SequencerRateDenom", 7.0f);
    const auto text = textOf (stateOf (processor));

    EXPECT_TRUE (text.contains ("<PARAM id=\"GateTime\" value=\"37.5\"/>")) << text.substring (0, 700);
    EXPECT_TRUE (text.contains ("<PARAM id=\"SequencerRateDenom\" value=\"7.0\"/>"));
}

TEST_F (SourceAndTarget, WriteThenReadRestoresEveryValueExactly)
{
    ChangeCounter changes (target.presetManager);
    restore (target, sourceDocument);

    const auto expected = readBank (source.patternBank);
    const auto restored = readBank (target.patternBank);

    // Compares bit patterns, which is stricter than float equality: 0.0 and -0.0 would count as
    // different.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE (sameBits (restored[i], expected[i])) << "element " << i << ": " << restored[i] << " vs " << expected[i];

    EXPECT_EQ (readParameters (target), readParameters (source));
    EXPECT_EQ (target.presetManager.getCurrentPresetPath(), sourcePath);

    // The notification is counted only after messages have run, and one restore must give exactly
    // one, however many values it changed.
    pumpMessages();
    EXPECT_EQ (changes.count, 1);

    // And the restored instance writes the same document again.
    EXPECT_EQ (stateOf (target), sourceDocument);
}

namespace
{
// What the bank should hold after a restore: the target's values, the source's, or the source's
// with one gate left at the target's value.
enum class Patterns
{
    unchanged,
    applied,
    appliedButStep7OfPattern0
};

struct ReverseById
{
    // Sorts by descending id: for ids 3 and 5 the result is 5 - 3 = 2, which is positive, so 3
    // goes after 5. Ids run from 0 to 31, so the subtraction cannot overflow.
    static int compareElements (const juce::XmlElement* a, const juce::XmlElement* b)
    {
        return b->getIntAttribute ("id") - a->getIntAttribute ("id");
    }
};

// One altered document and its expected outcome. The damage function gets the intact source
// document and returns a new block, leaving the shared one untouched. A false flag means that part
// keeps the value the receiving processor already had.
struct FailureCase
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock&)> damage;
    bool parametersApplied;
    bool pathApplied;
    Patterns patterns;
};

// A bad header, unparsable text or a wrong root name leaves everything as it was, while a missing
// section or path leaves only that part unchanged. The root name is case-sensitive, but the names
// of its two sections are not. A length field that is too large is tolerated. So is a missing
// final zero: the size is then one less, and the bytes after the header are exactly the length
// stated.
const FailureCase failureCases[] = {
    { "eight bytes only", [] (const juce::MemoryBlock& d)
      { return juce::MemoryBlock (d.getData(), 8); },
      false,
      false,
      Patterns::unchanged },
    { "empty", [] (const juce::MemoryBlock&)
      { return juce::MemoryBlock(); },
      false,
      false,
      Patterns::unchanged },
    { "wrong magic number", [] (const juce::MemoryBlock& d)
      { auto b = d; setWordAt (b, 0, 0x21324357); return b; },
      false,
      false,
      Patterns::unchanged },
    { "zero length", [] (const juce::MemoryBlock& d)
      { auto b = d; setWordAt (b, 4, 0); return b; },
      false,
      false,
      Patterns::unchanged },
    { "negative length", [] (const juce::MemoryBlock& d)
      { auto b = d; setWordAt (b, 4, (juce::uint32) -20); return b; },
      false,
      false,
      Patterns::unchanged },
    { "length field cutting into the text", [] (const juce::MemoryBlock& d)
      { auto b = d; setWordAt (b, 4, 300); return b; },
      false,
      false,
      Patterns::unchanged },
    { "text that does not parse", [] (const juce::MemoryBlock& d)
      { return withText (d, [] (juce::String t)
                         { return t.dropLastCharacters (40); }); },
      false,
      false,
      Patterns::unchanged },
    { "text cut inside its closing tags", [] (const juce::MemoryBlock& d)
      { return withText (d, [] (juce::String t)
                         { return t.upToLastOccurrenceOf ("</Pattern>", false, false) + "</Pat"; }); },
      false,
      false,
      Patterns::unchanged },
    { "root of another name", [] (const juce::MemoryBlock& d)
      { return edited (d, [] (juce::XmlElement& e)
                       { e.setTagName ("Koralith"); }); },
      false,
      false,
      Patterns::unchanged },
    { "root cased differently", [] (const juce::MemoryBlock& d)
      { return edited (d, [] (juce::XmlElement& e)
                       { e.setTagName ("korvalith"); }); },
      false,
      false,
      Patterns::unchanged },
    { "no Parameters", [] (const juce::MemoryBlock& d)
      { return withText (d, [] (juce::String t)
                         { return withoutElement (t, "Parameters"); }); },
      false,
      true,
      Patterns::applied },
    { "no Sequencer", [] (const juce::MemoryBlock& d)
      { return withText (d, [] (juce::String t)
                         { return withoutElement (t, "Sequencer"); }); },
      true,
      true,
      Patterns::unchanged },
    { "sequencer in lower case", [] (const juce::MemoryBlock& d)
      { return edited (d, [] (juce::XmlElement& e)
                       { e.getChildByName ("Sequencer")->setTagName ("sequencer"); }); },
      true,
      true,
      Patterns::applied },
    { "parameters in lower case", [] (const juce::MemoryBlock& d)
      { return edited (d, [] (juce::XmlElement& e)
                       { e.getChildByName ("Parameters")->setTagName ("PARAMETERS"); }); },
      true,
      true,
      Patterns::applied },
    { "empty presetPath", [] (const juce::MemoryBlock& d)
      { return edited (d, [] (juce::XmlElement& e)
                       { e.setAttribute ("presetPath", ""); }); },
      true,
      false,
      Patterns::applied },
    { "no presetPath", [] (const juce::MemoryBlock& d)
      { return edited (d, [] (juce::XmlElement& e)
                       { e.removeAttribute ("presetPath"); }); },
      true,
      false,
      Patterns::applied },
    { "steps shuffled, pattern ids scrambled",
      [] (const juce::MemoryBlock& d)
      {
    return edited (d, [] (juce::XmlElement& root)
                   {
              int p = 0;

              for (auto* pattern : root.getChildByName ("Sequencer")->getChildIterator())
              {
                  // The ids 0 to 7 become 7 to 0 while the elements stay in place. The expected
                  // bank is still the source's, so patterns are matched by position and their ids
                  // are ignored.
                  pattern->setAttribute ("id", 7 - p++);
                  ReverseById reverse;
                  // Steps are treated the other way round: their order is reversed but their ids
                  // are kept, and each gate must still land on the step its id names.
                  pattern->sortChildElements (reverse, true);
              } });
     },
      true,
      true,
      Patterns::applied },
    { "step id 07 does not name step 7",
      [] (const juce::MemoryBlock& d)
      { return edited (d, [] (juce::XmlElement& e)
                       { e.getChildByName ("Sequencer")->getChildElement (0)->getChildElement (7)->setAttribute ("id", "07"); }); },
      true,
      true,
      Patterns::appliedButStep7OfPattern0 },
    { "step id 7.0 does not name step 7",
      [] (const juce::MemoryBlock& d)
      { return edited (d, [] (juce::XmlElement& e)
                       { e.getChildByName ("Sequencer")->getChildElement (0)->getChildElement (7)->setAttribute ("id", "7.0"); }); },
      true,
      true,
      Patterns::appliedButStep7OfPattern0 },
    { "length field larger than the data", [] (const juce::MemoryBlock& d)
      { auto b = d; setWordAt (b, 4, (juce::uint32) d.getSize() + 5000); return b; },
      true,
      true,
      Patterns::applied },
    { "no zero byte at the end", [] (const juce::MemoryBlock& d)
      { return juce::MemoryBlock (d.getData(), d.getSize() - 1); },
      true,
      true,
      Patterns::applied },
};
} // namespace

TEST_F (SourceAndTarget, DamagedAndUnusualDocuments)
{
    // The fixture's target is only read here, as the record of what an untouched processor holds;
    // the restores go into a new processor for each case.
    const auto targetBank = readBank (target.patternBank);
    const auto targetParameters = readParameters (target);
    const auto targetPath = target.presetManager.getCurrentPresetPath();
    const auto sourceBank = readBank (source.patternBank);

    // If the two sides shared these values, kept and restored could not be told apart and the
    // cases would pass without proving anything.
    ASSERT_NE (targetBank, sourceBank);
    ASSERT_NE (targetParameters, readParameters (source));
    // The cases with a misspelled step id depend on this single gate, so it needs its own check;
    // banks can differ as a whole and still agree here.
    ASSERT_NE (targetBank[(size_t) gateIndex (0, 7)], sourceBank[(size_t) gateIndex (0, 7)]);

    for (const auto& testCase : failureCases)
    {
        SCOPED_TRACE (testCase.name);

        // A new processor per case keeps one restore from supplying values that the next case
        // expects to find unchanged.
        KorvalithTemplateAudioProcessor fresh;
        writeBank (fresh.patternBank, targetBank);
        // Must come before the counter is attached, or messages from the setup could be counted as
        // part of the restore.
        pumpMessages (10);
        ChangeCounter changes (fresh.presetManager);

        restore (fresh, testCase.damage (sourceDocument));

        EXPECT_EQ (readParameters (fresh), testCase.parametersApplied ? readParameters (source) : targetParameters);
        EXPECT_EQ (fresh.presetManager.getCurrentPresetPath(), testCase.pathApplied ? sourcePath : targetPath);

        auto expectedBank = testCase.patterns == Patterns::unchanged ? targetBank : sourceBank;

        // An id of 07 or 7.0 is not accepted for step 7, so that gate keeps its earlier value
        // while the rest of the bank follows the source.
        if (testCase.patterns == Patterns::appliedButStep7OfPattern0)
            expectedBank[(size_t) gateIndex (0, 7)] = targetBank[(size_t) gateIndex (0, 7)];

        EXPECT_EQ (readBank (fresh.patternBank), expectedBank);

        pumpMessages (30);
        // Notification follows the preset path and not the other data: without a path, parameters
        // and patterns are restored but no change is announced.
        EXPECT_EQ (changes.count, testCase.pathApplied ? 1 : 0);

        // A document read with a parameter tree in another letter case is written back with
        // the framework's spelling.
        EXPECT_TRUE (textOf (stateOf (fresh)).contains ("<Parameters><PARAM"));
    }
}

TEST_F (SourceAndTarget, RestoringNeverReadsThePresetFile)
{
    // A real preset file, with other patterns and parameters, sits at the document's path.
    const auto presetFile = temporaryHome().getChildFile ("Elsewhere/Other.kv");
    ASSERT_TRUE (presetFile.getParentDirectory().createDirectory());

    // The file gets a third set of values, unlike both source and target, so loading it would show
    // in the bank and in GateLag.
    KorvalithTemplateAudioProcessor other;
    writeBank (other.patternBank, distinctiveBank (9));
    setParameter (other, "GateLag", 2.0f);
    ASSERT_TRUE (writePresetFile (other.presetManager, presetFile));

    // Only the path changes. Patterns and parameters in the document remain the source's, and
    // those are what the target must end up with.
    const auto document = edited (sourceDocument, [&] (juce::XmlElement& e)
                                  { e.setAttribute ("presetPath", presetFile.getFullPathName()); });
    restore (target, document);

    EXPECT_EQ (target.presetManager.getCurrentPresetPath(), presetFile.getFullPathName());
    EXPECT_EQ (readBank (target.patternBank), readBank (source.patternBank));
    EXPECT_EQ (readParameters (target), readParameters (source));
}

namespace
{
// An attribute's text and the exact float the bank must hold after it has been restored.
struct StoredValueCase
{
    const char* text; // nullptr: the attribute is missing
    float stored;
};
} // namespace

TEST_F (SourceAndTarget, RestoredLengthsAreBroughtIntoRangeAndNonFiniteGatesSilenced)
{
    const StoredValueCase lengths[] = {
        { "32.0", 32.0f },
        { "7.0", 7.0f },
        { "1.0", 1.0f },
        { "12.5", 12.5f },
        { nullptr, 1.0f },
        { "0.0", 1.0f },
        { "-3.0", 1.0f },
        { "100.0", 32.0f },
        { "nan", 32.0f },
        { "inf", 32.0f },
        { "-inf", 1.0f },
        { "1.0e300", 32.0f },
        { "abc", 1.0f },
        { "5abc", 5.0f },
        { "1e3011111111", 32.0f },
        { " -2.5E+00000000000000000300", 1.0f },
        { "3e-99999999999", 1.0f },
    };

    const StoredValueCase gates[] = {
        { "1.0", 1.0f },
        { "0.0", 0.0f },
        { "-0.5", -0.5f },
        { "0.25", 0.25f },
        { "250.0", 250.0f },
        { nullptr, 0.0f },
        { "nan", 0.0f },
        { "inf", 0.0f },
        { "-inf", 0.0f },
        { "1.0e300", 0.0f },
        { "-1.0e300", 0.0f },
        { "abc", 0.0f },
        { "-7.5e3011111111", 0.0f },
        { "2e-99999999999", 0.0f },
        { "0.5e0000000000000001", 5.0f },
    };

    auto document = [&] (const StoredValueCase& length, const StoredValueCase& gate)
    {
        return edited (sourceDocument, [&] (juce::XmlElement& root)
                       {
            auto* pattern = root.getChildByName ("Sequencer")->getChildElement (2);
            auto* step = pattern->getChildElement (5);

            if (length.text != nullptr)
                pattern->setAttribute ("length", length.text);
            else
                pattern->removeAttribute ("length");

            if (gate.text != nullptr)
                step->setAttribute ("gate", gate.text);
            else
                step->removeAttribute ("gate"); });
    };

    for (const auto& length : lengths)
    {
        SCOPED_TRACE (length.text != nullptr ? length.text : "missing length");
        restore (target, document (length, gates[0]));
        EXPECT_TRUE (sameBits (target.patternBank[(size_t) lengthIndex (2)].load(), length.stored)) << target.patternBank[2].load();
    }

    for (const auto& gate : gates)
    {
        SCOPED_TRACE (gate.text != nullptr ? gate.text : "missing gate");
        restore (target, document (lengths[0], gate));
        EXPECT_TRUE (sameBits (target.patternBank[(size_t) gateIndex (2, 5)].load(), gate.stored)) << target.patternBank[(size_t) gateIndex (2, 5)].load();
    }
}

TEST_F (SourceAndTarget, ParameterValuesWithOverlongExponentsReadAsTheValuesTheyStandFor)
{
    // The framework's number reader overflows on exponents like these (the sanitizers stop the
    // test there); they stand for infinities and zeros, which the parameters bring into range.
    const auto document = edited (sourceDocument, [] (juce::XmlElement& root)
                                  {
        for (auto* parameter : root.getChildByName ("Parameters")->getChildIterator())
        {
            const auto id = parameter->getStringAttribute ("id");

            if (id == "GateTime")
                parameter->setAttribute ("value", "1e3011111111");
            else if (id == "GateLag")
                parameter->setAttribute ("value", " -4.5E+9999999999999");
            else if (id == "SequencerSwing")
                parameter->setAttribute ("value", "7e-99999999999");
        } });

    restore (target, document);

    auto normalised = [&] (const char* id)
    { return target.presetManager.parameters.getParameter (id)->getValue(); };
    auto* swing = target.presetManager.parameters.getParameter ("SequencerSwing");
    EXPECT_FLOAT_EQ (normalised ("GateTime"), 1.0f);
    EXPECT_FLOAT_EQ (normalised ("GateLag"), 0.0f);
    EXPECT_FLOAT_EQ (normalised ("SequencerSwing"), swing->convertTo0to1 (0.0f));
}

TEST_F (SourceAndTarget, MissingPatternsAndStepsKeepTheirValues)
{
    const auto document = edited (sourceDocument, [] (juce::XmlElement& root)
                                  {
        auto* sequencer = root.getChildByName ("Sequencer");

        // Removing child 3 moves the later ones down, so the same index is used until patterns 0,
        // 1 and 2 remain. Passing true also deletes the removed element.
        while (sequencer->getNumChildElements() > 3)
            sequencer->removeChildElement (sequencer->getChildElement (3), true);

        auto* pattern = sequencer->getChildElement (1);

        // Leaves steps 0 to 9 in pattern 1 but keeps its length attribute, so the length must
        // still be restored although most gates are not.
        while (pattern->getNumChildElements() > 10)
            pattern->removeChildElement (pattern->getChildElement (10), true); });

    // Has to be read before the restore, since these are the values that absent elements must
    // leave in place.
    const auto before = readBank (target.patternBank);
    const auto sourceBank = readBank (source.patternBank);
    restore (target, document);
    const auto after = readBank (target.patternBank);

    for (int p = 0; p < kNumPatterns; ++p)
    {
        const auto patternPresent = p < 3;
        EXPECT_EQ (after[(size_t) lengthIndex (p)], patternPresent ? sourceBank[(size_t) lengthIndex (p)] : before[(size_t) lengthIndex (p)]) << p;

        for (int s = 0; s < kNumSteps; ++s)
        {
            // In pattern 1, step 9 comes from the source and step 10 keeps its old gate; pattern 2
            // is complete, and from pattern 3 on nothing changes. An absent element thus differs
            // from a present one lacking its attribute, which resets the value.
            const auto stepPresent = patternPresent && (p != 1 || s < 10);
            const auto index = (size_t) gateIndex (p, s);
            EXPECT_TRUE (sameBits (after[index], stepPresent ? sourceBank[index] : before[index])) << p << "/" << s;
        }
    }
}

TEST (StateDocument, RepeatedAttributeRefusesTheWholeDocument)
{
    // Not well-formed: nothing of it is read, not even the parts before the damage.
    KorvalithTemplateAudioProcessor processor;
    const auto held = textOf (stateOf (processor));
    // A valid change placed ahead of the damage. If reading stopped at the error but kept what
    // came before, GateLag would be 9 instead of 5.
    auto text = held.replace ("<PARAM id=\"GateLag\" value=\"5.0\"/>", "<PARAM id=\"GateLag\" value=\"9.0\"/>");
    // The repeated attribute is inserted as text, because setting an attribute on an XML element
    // replaces the existing one.
    text = text.replace ("<PARAM id=\"GateTie\" value=\"0.0\"/>", "<PARAM id=\"GateTie\" value=\"1.0\" value=\"0.0\"/>");
    // Catches the case where neither replacement matched, which would leave the document unaltered
    // and the checks below meaningless.
    ASSERT_NE (text, held);
    restore (processor, envelope (text));

    EXPECT_EQ (processor.parameters.getRawParameterValue ("GateTie")->load(), 0.0f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("GateLag")->load(), 5.0f);
    EXPECT_EQ (textOf (stateOf (processor)), held);

    // Without the repeat the same document is read.
    restore (processor, envelope (text.replace ("value=\"1.0\" value=\"0.0\"", "value=\"1.0\"")));
    EXPECT_EQ (processor.parameters.getRawParameterValue ("GateTie")->load(), 1.0f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("GateLag")->load(), 9.0f);
}
