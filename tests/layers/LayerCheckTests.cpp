// Holds the layers of the program: reads every #include line of the project's own sources
// and checks it against the table in layers.txt beside this file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Table patterns, source paths and violation texts are all relative to this folder.
const fs::path projectRoot { TERVIX_SOURCE_DIR };

// One line of the table. readTable keeps a row only when it has a pattern, while layers may stay
// empty.
struct Row
{
    std::string pattern;             // relative to the project root
    std::vector<std::string> layers; // what it may include, or "*"
};

// Turns each line into a row: the first word is the pattern, the other words are layers. A file
// that can't be opened gives an empty table, which the first test refuses.
std::vector<Row> readTable (const fs::path& file)
{
    std::vector<Row> rows;
    std::ifstream in (file);
    std::string line;

    while (std::getline (in, line))
    {
        // Without a '#', find returns npos and substr keeps the whole line.
        std::istringstream words (line.substr (0, line.find ('#')));
        Row row;

        if (! (words >> row.pattern))
            continue;

        // A pattern with no layers after it is still a row: its files may include only headers
        // that layerOf gives no layer.
        for (std::string layer; words >> layer;)
            row.layers.push_back (layer);

        rows.push_back (row);
    }

    return rows;
}

bool matches (const std::string& pattern, const std::string& text)
{
    // '*' matches any run of characters other than '/'.
    if (pattern.empty())
        return text.empty();

    if (pattern[0] == '*')
    {
        // Tries every length for the run, from none up to the whole rest of the text, hence the
        // <=.
        for (size_t skip = 0; skip <= text.size(); ++skip)
        {
            if (matches (pattern.substr (1), text.substr (skip)))
                return true;

            // Checked after the attempt above, so the rest of the pattern may itself begin at this
            // slash, but the run can't swallow it.
            if (skip < text.size() && text[skip] == '/')
                return false;
        }

        return false;
    }

    return ! text.empty() && pattern[0] == text[0] && matches (pattern.substr (1), text.substr (1));
}

/** The row that holds for a file (relative to the project root): the longest pattern that
    is the file's folder, one of its parent folders, or matches the file itself.
*/
const Row* rowFor (const std::vector<Row>& table, const std::string& file)
{
    // Points into the table, so the table must outlive the result. It stays null when no row
    // holds.
    const Row* best = nullptr;

    for (const auto& row : table)
    {
        // The added slash keeps "source/core" from covering "source/core2/A.h".
        const auto isFolder = file.compare (0, row.pattern.size() + 1, row.pattern + "/") == 0;

        // Only a strictly longer pattern replaces the best one, so of two equally long patterns
        // the earlier row wins.
        if ((isFolder || matches (row.pattern, file)) && (best == nullptr || row.pattern.size() > best->pattern.size()))
            best = &row;
    }

    return best;
}

/** The layer an included header belongs to, or an empty string for headers open to all. A
    quoted name is looked for beside the including file, then in source/.
*/
std::string layerOf (const std::string& includingFile, const std::string& header, bool quoted)
{
    if (! quoted)
    {
        // With a start position of 0, rfind can only match at the beginning, which makes this a
        // prefix test. Other angle-bracket headers, such as juce_audio_basics or the standard
        // library, get no layer.
        for (const char* module : { "juce_graphics/", "juce_gui_basics/", "juce_gui_extra/", "juce_opengl/" })
            if (header.rfind (module, 0) == 0)
                return "gui";

        return {};
    }

    // The first base that has the file decides, so a header beside the including file hides one of
    // the same name in source/.
    for (const auto& base : { (projectRoot / includingFile).parent_path(), projectRoot / "source" })
    {
        // Folds the ".." steps away: "../widgets/Korvalith_Fonts.h" seen from source/core becomes
        // source/widgets/Korvalith_Fonts.h, whose layer is widgets.
        const auto found = (base / header).lexically_normal();

        if (! fs::exists (found))
            continue;

        const auto relative = found.lexically_relative (projectRoot / "source");

        // A header outside source/, such as a test helper, has a relative path that begins with
        // "..".
        if (relative.empty() || *relative.begin() == "..")
            return {};

        // Only headers in a folder of source/ belong to a layer.
        return std::distance (relative.begin(), relative.end()) > 1 ? relative.begin()->string() : std::string();
    }

    return {}; // a generated header (the embedded typeface)
}

// One include line: file is relative to the project root, and header is the name as written,
// without its quotes or brackets.
struct Include
{
    std::string file;
    int line;
    std::string header;
    bool quoted;
};

// Reads the text line by line without evaluating conditions, so an include inside an inactive #if
// counts too.
std::vector<Include> readIncludes (const std::string& file)
{
    // The first group keeps the opening delimiter, which tells quoted from angle-bracket names,
    // and the second the name.
    static const std::regex includeLine (R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> includes;
    std::ifstream in (projectRoot / file);
    std::string text;
    std::smatch match;

    for (int number = 1; std::getline (in, text); ++number)
        if (std::regex_search (text, match, includeLine))
            includes.push_back ({ file, number, match[2].str(), match[1].str() == "\"" });

    return includes;
}

/** Every violation as "file:line: ..." text. */
std::vector<std::string> violationsOf (const std::vector<Row>& table, const std::vector<Include>& includes)
{
    std::vector<std::string> violations;

    for (const auto& include : includes)
    {
        const auto* row = rowFor (table, include.file);

        // This entry is added for each include of the file, so one uncovered file can be reported
        // several times.
        if (row == nullptr)
        {
            violations.push_back (include.file + ": no row of the layer table holds for this file");
            continue;
        }

        const auto layer = layerOf (include.file, include.header, include.quoted);
        const auto& allowed = row->layers;

        // No layer means open to all, and "*" in the row permits every layer.
        if (layer.empty() || std::find (allowed.begin(), allowed.end(), "*") != allowed.end() || std::find (allowed.begin(), allowed.end(), layer) != allowed.end())
            continue;

        violations.push_back (include.file + ":" + std::to_string (include.line) + ": includes " + include.header + " (" + layer + "), which " + row->pattern + " may not include");
    }

    return violations;
}

std::vector<std::string> projectSources()
{
    std::vector<std::string> files;

    for (const char* folder : { "source", "tests", "tools", "benchmarks" })
        for (const auto& entry : fs::recursive_directory_iterator (projectRoot / folder))
        {
            const auto extension = entry.path().extension();

            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
                files.push_back (entry.path().lexically_relative (projectRoot).string());
        }

    // Directory iteration has no fixed order, so sorting keeps the failure list the same from run
    // to run.
    std::sort (files.begin(), files.end());
    return files;
}

std::vector<Row> projectTable()
{
    return readTable (projectRoot / "tests" / "layers" / "layers.txt");
}
} // namespace

TEST (Layers, EveryIncludeOfTheProjectKeepsToTheTable)
{
    const auto table = projectTable();
    ASSERT_FALSE (table.empty());

    std::vector<Include> includes;

    for (const auto& file : projectSources())
        for (const auto& include : readIncludes (file))
            includes.push_back (include);

    // The check reads the tree it is meant to hold.
    ASSERT_GT (includes.size(), 400u);
    // violationsOf finds nothing in an empty list, so a scan that missed the sources would pass.
    // The minimum count and this one known include rule that out.
    ASSERT_TRUE (std::any_of (includes.begin(), includes.end(), [] (const Include& i)
                              { return i.file == "source/editor/Korvalith_Editor.h" && i.header == "widgets/Korvalith_Slider.h"; }));

    for (const auto& violation : violationsOf (table, includes))
        ADD_FAILURE() << violation;
}

// Feeds made-up includes to the real table. The including files aren't opened, but layerOf looks
// the quoted headers up on disk: if a refused header is moved or renamed, it loses its layer and
// its case fails here.
TEST (Layers, TheTableRefusesWrongWayIncludes)
{
    struct Case
    {
        const char* file;
        const char* header;
        bool quoted;
        bool allowed;
    };

    // PresetManager.h and PresetController.h share a folder but differ on widgets, so these cases
    // need a row more specific than the folder's.
    const Case cases[] = {
        { "source/core/StepClock.cpp", "editor/Korvalith_Editor.h", true, false },
        { "source/core/GateSequencerEngine.h", "persistence/PresetManager.h", true, false },
        { "source/core/ParameterSet.h", "widgets/Korvalith_Colours.h", true, false },
        { "source/core/StepClock.h", "juce_gui_basics/juce_gui_basics.h", false, false },
        { "source/core/StepClock.h", "juce_graphics/juce_graphics.h", false, false },
        { "source/core/StepClock.h", "../widgets/Korvalith_Fonts.h", true, false },
        { "source/core/StepClock.h", "juce_audio_basics/juce_audio_basics.h", false, true },
        { "source/core/StepClock.h", "PatternBank.h", true, true },
        { "source/core/PluginProcessor.cpp", "editor/PluginEditor.h", true, true },
        { "source/widgets/Korvalith_Slider.h", "editor/Korvalith_Canvas.h", true, false },
        { "source/widgets/Korvalith_Slider.h", "persistence/PresetManager.h", true, false },
        { "source/widgets/Korvalith_Slider.h", "core/PatternBank.h", true, true },
        { "source/persistence/PresetManager.h", "widgets/Korvalith_TextButton.h", true, false },
        { "source/persistence/PresetManager.h", "editor/Korvalith_Menu.h", true, false },
        { "source/persistence/PresetController.h", "widgets/Korvalith_TextButton.h", true, true },
        { "source/persistence/PresetController.h", "editor/Korvalith_Menu.h", true, false },
        { "source/editor/Korvalith_Editor.h", "persistence/PresetController.h", true, true },
        { "source/editor/Korvalith_Editor.h", "core/PluginProcessor.h", true, true },
        { "tests/core/ProcessorShellTests.cpp", "editor/PluginEditor.h", true, true },
    };

    const auto table = projectTable();

    for (const auto& c : cases)
    {
        const auto violations = violationsOf (table, { { c.file, 7, c.header, c.quoted } });
        EXPECT_EQ (violations.empty(), c.allowed) << c.file << " -> " << c.header;

        if (! violations.empty())
        {
            EXPECT_EQ (violations.front().rfind (std::string (c.file) + ":7: includes " + c.header, 0), 0u) << violations.front();
        }
    }

    // A file no row covers is reported too.
    EXPECT_FALSE (violationsOf (table, { { "resources/Stray.h", 1, "editor/Korvalith_Menu.h", true } }).empty());
}
