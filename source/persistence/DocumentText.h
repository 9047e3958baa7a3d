#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace korvalith
{
/** Deepest element nesting accepted in a state document or preset file. The plug-in's own
    documents are four levels deep; the framework's parser recurses once per level, so
    texts nested far deeper are refused before they are parsed.
*/
constexpr int kMaxDocumentDepth = 64;

/** True when the framework's parser can read the text safely: it would descend no deeper
    than maxDepth elements, it would not go round in circles (as it does on a processing
    instruction followed by text inside an element), and the text holds no document type
    declaration and no entity
    references other than the five named ones and numeric ones (the plug-in never writes
    either; a declaration's entities can pull in other files and expand into new elements).
*/
bool isSafeToParse (const juce::String& text, int maxDepth);

/** Parses a whole XML text into its document element; nullptr when the text does not parse
    or is not safe to parse (see isSafeToParse).
*/
std::unique_ptr<juce::XmlElement> parseDocumentText (const juce::String& text);

/** Decodes UTF-8 bytes into a string; bytes that are not valid UTF-8 (a damaged or cut
    sequence) give an empty string, which no reader can then run past.
*/
juce::String decodeUtf8 (const void* data, size_t numBytes);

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
    nullptr when it cannot be read, is not valid UTF-8 or does not parse.
*/
std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file);
} // namespace korvalith
