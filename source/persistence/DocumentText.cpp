#include "DocumentText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <limits>

namespace korvalith
{
namespace
{
    using Text = juce::String::CharPointerType;

    /** Follows a text the way the framework's XML parser reads it, without building anything,
        to learn how deep the parser would descend. The parser recurses once per element level
        and has no limit of its own, so a text nested thousands of levels deep would exhaust the
        stack of whatever thread parses it.

        The walk matches the parser step by step (the same white-space and comment skipping, the
        same attribute loop, the same places where a damaged tag ends an element). Where the
        parser would do something this walk cannot follow exactly, the text is refused: a
        document type declaration (whose entities can pull in other files and expand into new
        elements) and entity references other than the five named ones and numeric ones. The
        plug-in never writes either.
    */
    class ParserDescent
    {
    public:
        ParserDescent (const juce::String& text, int maxDepthToAllow) :
            input (text.getCharPointer()), maxDepth (maxDepthToAllow)
        {
        }

        /** True when the parser would stay within the depth limit and the text uses nothing
            the walk refuses.
        */
        bool isAcceptable()
        {
            skipGaps();

            if (startsWith ("<?xml"))
            {
                const auto headerEnd = input.indexOf (juce::CharPointer_ASCII ("?>"));

                if (headerEnd < 0)
                    return true; // the parser gives up on the header

                input += headerEnd + 2;
                skipGaps();
            }

            if (startsWith ("<!DOCTYPE"))
                return false;

            auto depth = 0;

            if (readElementStart() != Element::open)
                return ! refused;

            depth = 1;

            while (depth > 0 && ! outOfData && ! refused)
            {
                switch (readNextChild())
                {
                    case Child::opened:
                        if (++depth > maxDepth)
                            return false;
                        break;

                    case Child::closed:
                        --depth;
                        break;

                    case Child::other:
                        break;
                }
            }

            return ! refused;
        }

    private:
        enum class Element
        {
            none,   // no element: the parser ends the enclosing element here
            closed, // an element without a child list
            open    // an element whose children follow
        };

        enum class Child
        {
            opened,
            closed,
            other
        };

        Text input;
        const int maxDepth;
        bool outOfData = false;
        bool refused = false;

        bool startsWith (const char* prefix) const noexcept
        {
            auto text = input;

            for (; *prefix != 0; ++prefix, ++text)
                if (*text != (juce::juce_wchar) (unsigned char) *prefix)
                    return false;

            return true;
        }

        static bool isIdentifierChar (juce::juce_wchar c) noexcept
        {
            static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

            if ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
                return (legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;

            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
        }

        Text endOfToken (Text text) const noexcept
        {
            while (isIdentifierChar (*text))
                ++text;

            return text;
        }

        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();

            if (c == 0)
            {
                outOfData = true;
                --input;
            }

            return c;
        }

        /** White space, comments and processing instructions between tokens. */
        void skipGaps() noexcept
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    return;
                }

                if (*input != '<')
                    return;

                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                    if (closeComment < 0)
                    {
                        outOfData = true;
                        return;
                    }

                    input += closeComment + 3;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;
                    const auto closeBracket = input.indexOf (juce::CharPointer_ASCII ("?>"));

                    if (closeBracket < 0)
                    {
                        outOfData = true;
                        return;
                    }

                    input += closeBracket + 2;
                    continue;
                }

                return;
            }
        }

        static int countDigits (Text text, bool hexadecimal) noexcept
        {
            auto count = 0;

            while (hexadecimal ? juce::CharacterFunctions::getHexDigitValue (*text) >= 0
                               : (*text >= '0' && *text <= '9'))
            {
                ++text;
                ++count;
            }

            return count;
        }

        /** An entity reference at the input: passes over the named and numeric ones the
            framework writes, refuses every other.
        */
        void readEntity() noexcept
        {
            ++input; // the ampersand

            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = (int) std::strlen (name);

                if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                {
                    input += length;
                    return;
                }
            }

            if (*input == '#')
            {
                const auto hexadecimal = input[1] == 'x' || input[1] == 'X';
                const auto digitsStart = input + (hexadecimal ? 2 : 1);
                const auto digits = countDigits (digitsStart, hexadecimal);

                if (digits >= 1 && digits <= (hexadecimal ? 8 : 12) && digitsStart[digits] == ';')
                {
                    input = digitsStart + (digits + 1);
                    return;
                }
            }

            refused = true;
        }

        void readQuotedString() noexcept
        {
            const auto quote = readNextChar();

            while (! outOfData && ! refused)
            {
                const auto c = readNextChar();

                if (c == quote)
                    return;

                --input;

                if (c == '&')
                {
                    readEntity();
                    continue;
                }

                for (;;)
                {
                    const auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        return;
                    }

                    ++input;
                }
            }
        }

        /** A start tag at the input (after the parser's gap skipping), up to where the parser
            either descends into its children or leaves the element.
        */
        Element readElementStart() noexcept
        {
            skipGaps();

            if (outOfData || *input != '<')
                return Element::none;

            ++input;
            auto nameEnd = endOfToken (input);

            if (nameEnd == input)
            {
                skipGaps();
                nameEnd = endOfToken (input);

                if (nameEnd == input)
                    return Element::none;
            }

            input = nameEnd;

            for (;;)
            {
                skipGaps();
                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Element::closed;
                }

                if (c == '>')
                {
                    ++input;
                    return Element::open;
                }

                if (! isIdentifierChar (c))
                    return Element::closed;

                input = endOfToken (input);
                skipGaps();

                if (readNextChar() != '=')
                    return Element::closed;

                skipGaps();
                const auto nextChar = *input;

                if (nextChar != '"' && nextChar != '\'')
                    return Element::closed;

                readQuotedString();

                if (refused)
                    return Element::closed;
            }
        }

        /** The parser reads a run of text again from its start each time round its child
            loop. When the run ends at a processing instruction that is followed by more text,
            the parser skips the instruction to find that text, goes back to the start of the
            run, stops at the instruction again, and never gets any further.
        */
        bool isStuckAtInstruction() noexcept
        {
            const auto runEnd = input;
            const auto wasOutOfData = outOfData;
            skipGaps();
            const auto stuck = ! outOfData && *input != '<';
            input = runEnd;
            outOfData = wasOutOfData;
            return stuck;
        }

        /** One turn of the parser's child loop inside an open element. */
        Child readNextChild() noexcept
        {
            const auto beforeGap = input;
            skipGaps();

            if (outOfData)
                return Child::other;

            if (*input == '<')
            {
                const auto c1 = input[1];

                if (c1 == '/')
                {
                    const auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                    if (closeTag >= 0)
                        input += closeTag + 1;

                    return Child::closed;
                }

                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;
                    const auto end = input.indexOf (juce::CharPointer_ASCII ("]]>"));

                    if (end < 0)
                        outOfData = true;
                    else
                        input += end + 3;

                    return Child::other;
                }

                switch (readElementStart())
                {
                    case Element::none:
                        return Child::closed;
                    case Element::open:
                        return Child::opened;
                    case Element::closed:
                        return Child::other;
                }

                return Child::other;
            }

            // A run of text, up to the next tag; comments inside it are passed over.
            input = beforeGap;

            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                        if (closeComment < 0)
                        {
                            outOfData = true;
                            return Child::other;
                        }

                        input += closeComment + 3;
                        continue;
                    }

                    if (input[1] == '?' && isStuckAtInstruction())
                        refused = true;

                    return Child::other;
                }

                if (c == 0)
                {
                    outOfData = true;
                    return Child::other;
                }

                if (c == '&')
                {
                    readEntity();

                    if (refused)
                        return Child::other;

                    continue;
                }

                ++input;
            }
        }
    };
} // namespace

bool isSafeToParse (const juce::String& documentText, int maxDepth)
{
    return ParserDescent (documentText, maxDepth).isAcceptable();
}

std::unique_ptr<juce::XmlElement> parseDocumentText (const juce::String& text)
{
    if (text.isEmpty() || ! isSafeToParse (text, kMaxDocumentDepth))
        return {};

    // The framework's parser takes a closing tag cut off at the end of the text ("</Pat") for
    // a complete one and closes every open element with it, so a document cut short inside its
    // last tags would read as whole and be half applied. A whole document ends with '>'.
    if (! text.trimEnd().endsWithChar ('>'))
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

juce::String decodeUtf8 (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // The framework keeps UTF-8 bytes as they are and later steps over a character by its
    // first byte alone, so a damaged sequence could carry its readers past the end of the
    // text. Text that is not valid UTF-8 is not decoded at all.
    const auto* bytes = static_cast<const char*> (data);

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return {};

    return juce::String::fromUTF8 (bytes, (int) numBytes);
}

std::unique_ptr<juce::XmlElement> parseStateEnvelope (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != magicNumber)
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textLength <= 0)
        return {};

    const auto numBytes = juce::jmin (textLength, sizeInBytes - 8);
    return parseDocumentText (decodeUtf8 (juce::addBytesToPointer (data, 8), (size_t) numBytes));
}

void writeStateEnvelope (const juce::XmlElement& document, juce::MemoryBlock& destination)
{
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
        content.append ("\0\0\0\0", 4);
        return parseDocumentText (juce::String::createStringFromData (content.getData(), (int) size));
    }

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        return parseDocumentText (decodeUtf8 (bytes + 3, size - 3));

    return parseDocumentText (decodeUtf8 (bytes, size));
}
} // namespace korvalith
