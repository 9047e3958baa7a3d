/*
 * Turns a list of presets into an LV2 bundle folder: one Turtle description per preset, plus a
 * manifest that links to them. Both texts take the preset's URI from the same call, so they
 * describe the same subject. Names are escaped in two ways, with percent codes inside URIs and
 * with backslashes inside quoted strings.
 */
#include "Lv2PresetBundle.h"

namespace korvalith::factory
{
namespace
{
    const char* const kPrefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

    /** A name as it stands in a Turtle string: backslashes and quotes escaped. */
    juce::String quoted (const juce::String& text)
    {
        // Backslashes must be doubled first, or the ones added in front of quotes would be doubled
        // too.
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    juce::String escapedName (const juce::String& presetName)
    {
        return juce::URL::addEscapeChars (presetName, false);
    }
} // namespace

juce::String getLv2PresetURI (const juce::String& pluginURI, const juce::String& presetName)
{
    // A Turtle URI cannot contain a space, so "Swung 16ths" ends it as
    // ":factory-preset:Swung%2016ths".
    return pluginURI + ":factory-preset:" + escapedName (presetName);
}

bool writeLv2PresetBundle (const juce::File& bundle, const juce::String& pluginURI, const std::vector<Lv2Preset>& presets)
{
    bundle.deleteRecursively();

    if (! bundle.createDirectory())
        return false;

    // The LV2 wrapper keeps the whole state as one string under this key.
    const auto stateKey = pluginURI + ":StateString";
    juce::String manifest (kPrefixes);

    for (const auto& preset : presets)
    {
        const auto uri = getLv2PresetURI (pluginURI, preset.name);
        const auto fileName = escapedName (preset.name) + ".ttl";

        manifest << "<" << uri << ">\n"
                 << "\ta pset:Preset ;\n"
                 << "\tlv2:appliesTo <" << pluginURI << "> ;\n"
                 << "\trdfs:seeAlso <" << fileName << "> .\n\n";

        // toBase64Encoding writes JUCE's own form, the byte count, a dot and the data, which needs
        // fromBase64Encoding to read it back.
        juce::String description (kPrefixes);
        description << "<" << uri << ">\n"
                    << "\ta pset:Preset ;\n"
                    << "\tlv2:appliesTo <" << pluginURI << "> ;\n"
                    << "\trdfs:label " << quoted (preset.name) << " ;\n"
                    << "\tstate:state [\n"
                    << "\t\t<" << stateKey << "> " << quoted (preset.stateDocument.toBase64Encoding()) << "\n"
                    << "\t] .\n";

        // The manifest links by URI to "Swung%2016ths.ttl"; the file on disk carries the decoded
        // name, "Swung 16ths.ttl".
        if (! bundle.getChildFile (juce::URL::removeEscapeChars (fileName)).replaceWithText (description))
            return false;
    }

    // Written last, so a manifest exists only once every description it links to is complete.
    return bundle.getChildFile ("manifest.ttl").replaceWithText (manifest);
}
} // namespace korvalith::factory
