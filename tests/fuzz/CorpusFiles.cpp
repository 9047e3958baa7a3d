/*
 * Turns command-line arguments into a list of files: a file is taken as it stands, a directory is
 * searched with its subfolders.
 */
#include "CorpusFiles.h"

namespace korvalith::fuzz
{
juce::Array<juce::File> corpusFiles (int argc, const char* const argv[], int firstArgument)
{
    juce::Array<juce::File> files;

    for (int i = firstArgument; i < argc; ++i)
    {
        const auto argument = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);

        if (argument.existsAsFile())
        {
            files.add (argument);
            continue;
        }

        juce::Array<juce::File> below;

        for (const auto& entry : juce::RangedDirectoryIterator (argument, true, "*", juce::File::findFiles))
            below.add (entry.getFile());

        // Sorted within each directory, so the order does not depend on the file system.
        below.sort();
        files.addArray (below);
    }

    return files;
}
} // namespace korvalith::fuzz
