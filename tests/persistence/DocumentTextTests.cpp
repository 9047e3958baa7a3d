#include "PersistenceTestSupport.h"

#include "persistence/DocumentText.h"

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
} // namespace

TEST (DocumentText, DeeplyNestedTextsAreRefusedBeforeTheyReachTheParser)
{
    // Fifty thousand levels would exhaust the stack of the framework's recursive parser.
    constexpr int deep = 50000;

    const char* openings[] = {
        "<a>",
        "< a>",
        "<a x=\"1\">",
        "<a x='/>'>",
        "<a x=\"</a>\">",
        "<a><!-- </a> -->",
        "<a><![CDATA[</a>]]>",
        "<a><?pi </a> ?>",
        "<a>text &amp; &#60;/a&gt;",
        "<a <!-- > -->>",
        "<a\n\t>",
    };

    for (const auto* opening : openings)
    {
        SCOPED_TRACE (opening);
        EXPECT_FALSE (isSafeToParse (nested (deep, opening), kMaxDocumentDepth));
        EXPECT_EQ (parseDocumentText (nested (deep, opening)), nullptr);
        EXPECT_FALSE (isSafeToParse (nested (kMaxDocumentDepth + 1, opening), kMaxDocumentDepth));
        EXPECT_TRUE (isSafeToParse (nested (kMaxDocumentDepth, opening), kMaxDocumentDepth));
    }

    // Siblings do not add up to depth.
    std::string wide ("<r>");

    for (int i = 0; i < 5000; ++i)
        wide += "<a x=\"" + std::to_string (i) + "\"/><b></b>";

    EXPECT_NE (parseDocumentText (juce::String (wide + "</r>")), nullptr);
}

TEST (DocumentText, RefusesWhatThePluginNeverWrites)
{
    const char* refused[] = {
        "<!DOCTYPE Korvalith [<!ENTITY e \"x\">]><Korvalith/>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE Korvalith SYSTEM \"/etc/hostname\"><Korvalith/>",
        "<Korvalith presetPath=\"&unknown;\"/>",
        "<Korvalith presetPath=\"Tom & Jerry\"/>",
        "<Korvalith>&<a><a>;</Korvalith>",
        "<Korvalith presetPath=\"&#12ab;\"/>",
    };

    for (const auto* text : refused)
        EXPECT_EQ (parseDocumentText (text), nullptr) << text;

    // The framework's parser never returns from these: a processing instruction followed by
    // text inside an element.
    for (const auto* text : { "<Korvalith><?pi?>text</Korvalith>", "<Korvalith> <!-- c --> <?pi?> text</Korvalith>", "<Korvalith>text<?pi x?>more</Korvalith>" })
        EXPECT_EQ (parseDocumentText (text), nullptr) << text;

    for (const auto* text : { "<Korvalith><?pi?><Sequencer/></Korvalith>", "<Korvalith><?pi?></Korvalith>" })
        EXPECT_NE (parseDocumentText (text), nullptr) << text;

    const auto accepted = parseDocumentText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
                                             "<Korvalith presetPath=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x41;&AMP;\"><Sequencer/></Korvalith>");
    ASSERT_NE (accepted, nullptr);
    EXPECT_EQ (accepted->getStringAttribute ("presetPath"), "&<>\"'\nA&");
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
    // to the end of the text would carry the parser past it.
    const char* damaged[] = {
        "<Korvalith presetPath=\"/x/\xc3",          // cut inside a character
        "<Korvalith presetPath=\"\xff\xff\xff\"/>", // bytes that never start a character
        "<Korvalith presetPath=\"\xe2\x82\"/>",     // a character short of one byte
        "<Korvalith presetPath=\"\x80\"/>",         // a lone continuation byte
    };

    for (const auto* text : damaged)
    {
        const auto length = std::strlen (text);
        EXPECT_TRUE (decodeUtf8 (text, length).isEmpty()) << text;

        juce::MemoryBlock document;
        document.append ("VC2!", 4);
        const auto field = (juce::uint32) length;
        document.append (&field, 4);
        document.append (text, length);
        EXPECT_EQ (parseStateEnvelope (document.getData(), (int) document.getSize()), nullptr);
    }

    const auto valid = juce::CharPointer_UTF8 ("/h/j\xc3\xbcrgen/\xe2\x82\xac \xf0\x9f\x8e\xb9.kv");
    EXPECT_EQ (decodeUtf8 (valid.getAddress(), std::strlen (valid.getAddress())), juce::String (valid));
}
