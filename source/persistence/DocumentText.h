#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace korvalith
{
/** Deepest element nesting accepted in a state document or preset file. The plug-in's own
    documents are four levels deep; the element tree is freed and written out recursively,
    so texts nested far deeper are refused while they are read.
*/
constexpr int kMaxDocumentDepth = 64;

/** Parses UTF-8 bytes holding a whole XML document into its document element, with expat.
    The bytes end at the first zero byte, if any. nullptr when the text is not well-formed
    XML (expat also refuses bytes that are not valid UTF-8 and entity references other than
    the predefined and numeric ones), holds a document type declaration (the plug-in never
    writes one; its entities could pull in other files) or nests deeper than
    kMaxDocumentDepth.
*/
std::unique_ptr<juce::XmlElement> parseDocumentBytes (const void* data, size_t numBytes);

/** Parses a whole XML text into its document element, as parseDocumentBytes does. */
std::unique_ptr<juce::XmlElement> parseDocumentText (const juce::String& text);

/** Unwraps the framework's binary envelope of a state document (magic number, length field,
    text, zero byte) and parses the text. nullptr for anything too short, with another magic
    number, with a length of zero or less, or whose text does not parse. A length larger than
    the data present is cut to the data present.
*/
std::unique_ptr<juce::XmlElement> parseStateEnvelope (const void* data, int sizeInBytes);

/** Writes a document element into the framework's binary envelope, single-line form,
    replacing the destination's content.
*/
void writeStateEnvelope (const juce::XmlElement& document, juce::MemoryBlock& destination);

/** Reads a whole preset file (byte-order marks honoured, UTF-8 otherwise) and parses it;
    nullptr when it cannot be read or does not parse.
*/
std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file);
} // namespace korvalith
