/*
 * Reads XML from memory, text, a binary state envelope or a preset file into the framework's
 * element tree, using expat as the parser. Every reader strips its own wrapping and ends in
 * parseDocumentBytes(), which runs a builder made for that one document. The builder keeps a stack
 * of open elements and hands each one to its parent when it closes; the last to close is the root.
 * Input that cannot be read, nests too deeply or declares a document type gives a null pointer,
 * never a partial tree.
 */
#include "DocumentText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <expat.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace korvalith
{
namespace
{
    /** Builds the framework's element tree from expat's events. The tree keeps what the
        framework's own parser would give for the same document: attributes in their order,
        a text element for each run of text that is not only white space (comments inside a
        run do not split it) and one for each character-data section.
    */
    class TreeBuilder
    {
    public:
        // An encoding named here takes precedence over the one in the document's own declaration.
        TreeBuilder() :
            parser (XML_ParserCreate ("UTF-8"))
        {
            if (parser == nullptr)
                return;

            // Expat keeps this raw pointer for its callbacks, so the builder must stay at its
            // address; copying is deleted below.
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetCharacterDataHandler (parser, characterData);
            XML_SetCdataSectionHandler (parser, startCdata, endCdata);
            XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        }

        ~TreeBuilder()
        {
            if (parser != nullptr)
                XML_ParserFree (parser);
        }

        TreeBuilder (const TreeBuilder&) = delete;
        TreeBuilder& operator= (const TreeBuilder&) = delete;

        std::unique_ptr<juce::XmlElement> parse (const char* bytes, int numBytes)
        {
            // The whole document goes in as one final piece, so an element left open at the end is
            // an error. The tree is moved out, which makes a builder good for one parse.
            if (parser == nullptr || XML_Parse (parser, bytes, numBytes, XML_TRUE) != XML_STATUS_OK || refused)
                return {};

            return std::move (root);
        }

    private:
        /** An element whose end tag has not been read yet, with the children read so far. */
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            // Collected apart from the element, because appending to the framework's linked list
            // of children walks it to its end each time.
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        XML_Parser parser;
        std::vector<OpenElement> open;
        std::unique_ptr<juce::XmlElement> root;
        // Expat may deliver one run of text in several pieces, so they are joined here until a tag
        // or a section boundary ends the run.
        std::string text;
        bool textIsBlank = true;
        bool inCdata = false;
        bool refused = false;

        static TreeBuilder& builderOf (void* userData) { return *static_cast<TreeBuilder*> (userData); }

        static juce::String stringOf (const XML_Char* utf8) { return juce::String::fromUTF8 (utf8); }

        void refuse()
        {
            refused = true;
            // XML_FALSE makes the stop final, so the parse fails and cannot be resumed.
            XML_StopParser (parser, XML_FALSE);
        }

        void addChild (std::unique_ptr<juce::XmlElement> child)
        {
            // With nothing open the child is the root, of which a well-formed document has exactly
            // one.
            if (open.empty())
                root = std::move (child);
            else
                open.back().children.push_back (std::move (child));
        }

        void endText (bool keepBlank)
        {
            // Drops the line breaks and indentation between tags, while a character-data section
            // keeps its blanks. An empty section adds nothing, as there is no text to keep.
            if (! text.empty() && (keepBlank || ! textIsBlank))
                addChild (std::unique_ptr<juce::XmlElement> (
                    juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), (int) text.size()))));

            text.clear();
            textIsBlank = true;
        }

        // Once refused, the tree is not touched again: expat may still deliver an event or two
        // (the end of an empty element refused at its start, for one).
        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& builder = builderOf (userData);

            if (builder.refused)
                return;

            // Ends the text before this tag first, so that it becomes an earlier sibling: text,
            // element, text gives three children in that order.
            builder.endText (false);

            // Checked before the push, so the stack never holds more than kMaxDocumentDepth
            // elements.
            if ((int) builder.open.size() >= kMaxDocumentDepth)
            {
                builder.refuse();
                return;
            }

            auto element = std::make_unique<juce::XmlElement> (stringOf (name));

            // Expat passes names and values alternately in one array closed by a null pointer,
            // hence the step of 2.
            for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
                element->setAttribute (juce::Identifier (stringOf (attribute[0])), stringOf (attribute[1]));

            builder.open.push_back ({ std::move (element), {} });
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            auto& builder = builderOf (userData);

            if (builder.refused || builder.open.empty())
                return;

            builder.endText (false);

            // Taken off the stack before it is added, so that addChild() finds the parent on top,
            // or an empty stack for the root.
            auto closed = std::move (builder.open.back());
            builder.open.pop_back();

            // Prepending from the last child keeps the whole tree linear to build.
            for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                closed.element->prependChildElement (child->release());

            builder.addChild (std::move (closed.element));
        }

        static void XMLCALL characterData (void* userData, const XML_Char* data, int length)
        {
            auto& builder = builderOf (userData);

            if (builder.refused)
                return;

            builder.text.append (data, (size_t) length);

            // Stops at the first character that is not white space. Sections skip the scan because
            // endCdata() keeps their text anyway.
            if (! builder.inCdata)
                for (int i = 0; i < length && builder.textIsBlank; ++i)
                    builder.textIsBlank = juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) data[i]);
        }

        static void XMLCALL startCdata (void* userData)
        {
            auto& builder = builderOf (userData);
            builder.endText (false);
            builder.inCdata = true;
        }

        static void XMLCALL endCdata (void* userData)
        {
            auto& builder = builderOf (userData);
            builder.inCdata = false;
            builder.endText (true);
        }

        static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            // Expat reports the declaration before reading its internal subset, so entities
            // declared there are never expanded.
            builderOf (userData).refuse();
        }
    };
} // namespace

std::unique_ptr<juce::XmlElement> parseDocumentBytes (const void* data, size_t numBytes)
{
    if (data == nullptr)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    // Ends the text at the first zero byte, if there is one, so a terminator or padding inside the
    // given size does not reach expat, which would reject it.
    const auto length = ::strnlen (bytes, numBytes);

    // XML_Parse takes its length as an int, so anything longer is refused instead of being cut by
    // the cast.
    if (length == 0 || length > (size_t) std::numeric_limits<int>::max())
        return {};

    return TreeBuilder().parse (bytes, (int) length);
}

std::unique_ptr<juce::XmlElement> parseDocumentText (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return parseDocumentBytes (utf8, std::strlen (utf8));
}

std::unique_ptr<juce::XmlElement> parseStateEnvelope (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicNumber = 0x21324356;

    // The header is 8 bytes, a magic number and a text length, both little-endian; at least one
    // byte of text must follow.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != magicNumber)
        return {};

    // A stored length of 2^31 or more turns negative in the cast and is refused below.
    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textLength <= 0)
        return {};

    // The stored length is not relied on beyond the data: in a block of 108 bytes, a length of 200
    // reads 100 bytes and a length of 60 reads 60.
    const auto numBytes = juce::jmin (textLength, sizeInBytes - 8);
    return parseDocumentBytes (juce::addBytesToPointer (data, 8), (size_t) numBytes);
}

void writeStateEnvelope (const juce::XmlElement& document, juce::MemoryBlock& destination)
{
    // The framework writes the same 8-byte header that parseStateEnvelope() expects.
    juce::AudioProcessor::copyXmlToBinary (document, destination);
}

std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file)
{
    juce::MemoryBlock content;

    if (! file.existsAsFile() || ! file.loadFileAsData (content) || content.getSize() == 0)
        return {};

    const auto size = content.getSize();
    const auto* bytes = static_cast<const char*> (content.getData());

    // Files written as UTF-16 carry a byte-order mark; everything else is read as UTF-8.
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        // Gives the UTF-16 text a terminator; the size passed on still excludes it. Appending can
        // move the block, so its address is fetched again and bytes is no longer used.
        content.append ("\0\0\0\0", 4);
        return parseDocumentText (juce::String::createStringFromData (content.getData(), (int) size));
    }

    // Skips the three bytes of the mark. A file holding nothing else leaves a length of 0, which
    // gives a null pointer.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        return parseDocumentBytes (bytes + 3, size - 3);

    return parseDocumentBytes (bytes, size);
}
} // namespace korvalith
