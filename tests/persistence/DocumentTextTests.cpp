#include "PersistenceTestSupport.h"

#include "persistence/DocumentText.h"

#include <cstring>

using namespace korvalith;
using namespace persistencetest;

namespace
{
/** A text whose elements nest `depth` levels deep, each level written with some filler
    that a careless depth count could mistake for closing tags.
*/
juce::String nested (int depth, const char* opening, const char* closing = "</a>")
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += opening;

    for (int i = 0; i < depth; ++i)
        text += closing;

    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

juce::String singleLineTextOf (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace

TEST (DocumentText, DeeplyNestedTextsAreRefused)
{
    // Fifty thousand levels would exhaust the stack of the recursive code that frees and
    // writes the element tree.
    constexpr int deep = 50000;

    const char* openings[] = {
        "<a>",
        "<a x=\"1\">",
        "<a x='/>'>",
        "<a><!-- </a> -->",
        "<a><![CDATA[</a>]]>",
        "<a><?pi </a> ?>",
        "<a>text &amp; &#60;/a&gt;",
        "<a\n\t>",
    };

    for (const auto* opening : openings)
    {
        SCOPED_TRACE (opening);
        EXPECT_EQ (parseDocumentText (nested (deep, opening)), nullptr);
        EXPECT_EQ (parseDocumentText (nested (kMaxDocumentDepth + 1, opening)), nullptr);
        EXPECT_NE (parseDocumentText (nested (kMaxDocumentDepth, opening)), nullptr);
    }

    // The deepest element empty: refused at its start tag, though expat still reports its end.
    const auto withEmptyInnermost = [] (int depth)
    {
        const auto outer = nested (depth - 1, "<a>");
        const auto firstClosing = 3 * (depth - 1);
        return outer.substring (0, firstClosing) + "<a/>" + outer.substring (firstClosing);
    };

    EXPECT_EQ (parseDocumentText (withEmptyInnermost (kMaxDocumentDepth + 1)), nullptr);
    EXPECT_NE (parseDocumentText (withEmptyInnermost (kMaxDocumentDepth)), nullptr);

    // Siblings do not add up to depth.
    std::string wide ("<r>");

    for (int i = 0; i < 5000; ++i)
        wide += "<a x=\"" + std::to_string (i) + "\"/><b></b>";

    const auto wideDocument = parseDocumentText (juce::String (wide + "</r>"));
    ASSERT_NE (wideDocument, nullptr);
    EXPECT_EQ (wideDocument->getNumChildElements(), 10000);
    EXPECT_EQ (wideDocument->getChildElement (9998)->getStringAttribute ("x"), "4999");
}

TEST (DocumentText, RefusesWhatThePluginNeverWrites)
{
    const char* refused[] = {
        "<!DOCTYPE Korvalith [<!ENTITY e \"x\">]><Korvalith/>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE Korvalith SYSTEM \"/etc/hostname\"><Korvalith/>",
        "<!DOCTYPE Korvalith><Korvalith/>",
        "<Korvalith presetPath=\"&unknown;\"/>",
        "<Korvalith presetPath=\"Tom & Jerry\"/>",
        "<Korvalith>&<a><a>;</Korvalith>",
        "<Korvalith presetPath=\"&#12ab;\"/>",
        "",
        "   ",
    };

    for (const auto* text : refused)
        EXPECT_EQ (parseDocumentText (text), nullptr) << text;

    const auto accepted = parseDocumentText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
                                             "<Korvalith presetPath=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x41;\"><Sequencer/></Korvalith>");
    ASSERT_NE (accepted, nullptr);
    EXPECT_EQ (accepted->getStringAttribute ("presetPath"), "&<>\"'\nA");
}

TEST (DocumentText, WellFormedDocumentsGiveTheTreeTheFrameworksParserGives)
{
    // The framework's own parser is the reference for text it reads correctly.
    const char* documents[] = {
        "<Korvalith/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvalith presetPath=\"/p.kv\" version=\"3.1.2\">\n  <PARAM id=\"a\" value=\"0.5\"/>\n  <PARAM id=\"b\" value=\"-1e-3\"/>\n</Korvalith>\n",
        "<r z=\"1\" a=\"2\" m='3'><c/><b/><a/></r>",
        "<r>text &amp; more<!-- c -->after<b/>tail &#x20AC;</r>",
        "<r>  \n\t <b/>  </r>",
        "<r>line\r\nnext\rlast</r>",
        "<r><![CDATA[<not a tag> & ]]><![CDATA[ ]]><b/></r>",
        "<?pi before?><!-- c --><r><?pi inside?><b/></r><!-- after --><?pi after?>\n",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xc3\xbc\xe2\x82\xac\xf0\x9f\x8e\xb9\"/>",
        "<ns:r xmlns:ns=\"urn:x\" ns:a=\"1\" a.b-c_d=\"2\"><_x/></ns:r>",
        "<r a=\"&#9;&#13;&#10;\">\xc3\xbc</r   >",
    };

    for (const auto* document : documents)
    {
        const auto text = juce::String::fromUTF8 (document);
        const auto reference = juce::parseXML (text);
        const auto parsed = parseDocumentText (text);
        ASSERT_NE (reference, nullptr) << document;
        ASSERT_NE (parsed, nullptr) << document;
        EXPECT_EQ (singleLineTextOf (*parsed), singleLineTextOf (*reference)) << document;
        EXPECT_TRUE (parsed->isEquivalentTo (reference.get(), false)) << document;
    }

    // Text around a processing instruction inside an element: the framework's parser never
    // returns from it; it is well-formed and is read as one run of text.
    const auto instructionInText = parseDocumentText ("<Korvalith>text<?pi x?>more</Korvalith>");
    ASSERT_NE (instructionInText, nullptr);
    EXPECT_EQ (instructionInText->getAllSubText(), "textmore");
}

TEST (DocumentText, MalformedTextIsRefusedWhole)
{
    // Each of these the framework's parser takes in whole or in part (an element, its first
    // attribute, the text up to the damage); none is XML, so none is read at all.
    const char* malformed[] = {
        "<Korvalith presetPath=\"/a.kv\" presetPath=\"/b.kv\"/>", // an attribute repeated
        "<Korvalith><Sequencer></Pattern></Korvalith>",           // an end tag of another element
        "<Korvalith presetPath=/a.kv><Sequencer/></Korvalith>",   // a value without quotes
        "<Korvalith presetPath=\"</a>\"/>",                       // '<' inside a value
        "<Korvalith presetPath=\"&AMP;\"/>",                      // an entity name in capitals
        "<Korvalith presetPath=\"&#0;\"/>",                       // a reference to a character XML has not
        "<Korvalith>\x01</Korvalith>",                            // a control character
        "<Korvalith/>trailing<a>",                                // text after the document element
        "<Korvalith/><Korvalith/>",                               // a second document element
        "< Korvalith/>",                                          // a space before the name
        "<1Korvalith/>",                                          // a name starting with a digit
        "<Korvalith <!-- c --> presetPath=\"/a.kv\"/>",           // a comment inside a tag
        "<Korvalith></Korvalith presetPath=\"/a.kv\">",           // an attribute on an end tag
        "\n<?xml version=\"1.0\"?><Korvalith/>",                  // a declaration that is not first
    };

    for (const auto* text : malformed)
        EXPECT_EQ (parseDocumentText (juce::String::fromUTF8 (text)), nullptr) << text;
}

TEST (DocumentText, PresetPathWithEveryKindOfCharacterSurvivesASave)
{
    KorvalithTemplateAudioProcessor source;
    KorvalithTemplateAudioProcessor target;
    const juce::String path = juce::CharPointer_UTF8 ("/home/j\xc3\xbcrgen/Tom & Jerry <1> \"q\" 'a'\ttab\nline/\xe2\x82\xac.kv");

    source.presetManager.setCurrentPresetPath (path);
    restore (target, stateOf (source));
    EXPECT_EQ (target.presetManager.getCurrentPresetPath(), path);
}

TEST (DocumentText, TextThatIsNotValidUtf8IsRefused)
{
    // The framework steps over a character by its first byte alone; a damaged sequence next
    // to the end of the text would carry a reader past it.
    const char* damaged[] = {
        "<Korvalith presetPath=\"/x/\xc3",          // cut inside a character
        "<Korvalith presetPath=\"\xff\xff\xff\"/>", // bytes that never start a character
        "<Korvalith presetPath=\"\xe2\x82\"/>",     // a character short of one byte
        "<Korvalith presetPath=\"\x80\"/>",         // a lone continuation byte
        "<Korvalith presetPath=\"\xed\xa0\x80\"/>", // half of a surrogate pair
        "<Korvalith presetPath=\"\xc0\xaf\"/>",     // an overlong form of '/'
    };

    for (const auto* text : damaged)
    {
        const auto length = std::strlen (text);
        EXPECT_EQ (parseDocumentBytes (text, length), nullptr) << text;

        juce::MemoryBlock document;
        document.append ("VC2!", 4);
        const auto field = (juce::uint32) length;
        document.append (&field, 4);
        document.append (text, length);
        EXPECT_EQ (parseStateEnvelope (document.getData(), (int) document.getSize()), nullptr);
    }

    const auto valid = juce::CharPointer_UTF8 ("/h/j\xc3\xbcrgen/\xe2\x82\xac \xf0\x9f\x8e\xb9.kv");
    const auto text = "<Korvalith presetPath=\"" + std::string (valid.getAddress()) + "\"/>";
    const auto parsed = parseDocumentBytes (text.data(), text.size());
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("presetPath"), juce::String (valid));
}

TEST (DocumentText, TheTextEndsAtTheFirstZeroByte)
{
    // Hosts hand back the envelope with or without the framework's closing zero byte counted.
    const char text[] = "<Korvalith presetPath=\"/a.kv\"/>\0<garbage";
    const auto parsed = parseDocumentBytes (text, sizeof (text));
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("presetPath"), "/a.kv");
    EXPECT_EQ (parseDocumentBytes (text, 0), nullptr);
    EXPECT_EQ (parseDocumentBytes ("\0<Korvalith/>", 13), nullptr);
}
