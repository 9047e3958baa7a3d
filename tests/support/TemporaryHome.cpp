#include "support/TemporaryHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testsupport
{
namespace
{
    /** HOME for the whole program: set during static initialisation, ahead of main and of anything
        that might look at it, and removed at exit.
    */
    struct ProgramHome
    {
        ProgramHome() :
            path (makeTemporaryFolder ("tervix-test-home"))
        {
            if (path.empty())
            {
                // Never fall back to the real home folder.
                std::fputs ("could not create a temporary home folder\n", stderr);
                std::abort();
            }

            ::setenv ("HOME", path.c_str(), 1);
        }

        ~ProgramHome()
        {
            std::error_code ignored;
            std::filesystem::remove_all (path, ignored);
        }

        std::string path;
    };

    ProgramHome& theProgramHome()
    {
        static ProgramHome home;
        return home;
    }

    [[maybe_unused]] const auto& homeAtStart = theProgramHome();
} // namespace

std::string makeTemporaryFolder (const std::string& prefix)
{
    std::error_code error;
    auto pattern = (std::filesystem::temp_directory_path (error) / (prefix + "-XXXXXX")).string();

    if (error || ::mkdtemp (pattern.data()) == nullptr)
        return {};

    return pattern;
}

const std::string& programHome()
{
    return theProgramHome().path;
}

void clearProgramHome()
{
    std::error_code ignored;

    for (const auto& entry : std::filesystem::directory_iterator (programHome(), ignored))
        std::filesystem::remove_all (entry.path(), ignored);
}

ScopedTemporaryHome::ScopedTemporaryHome() :
    folder (makeTemporaryFolder ("tervix-scoped-home"))
{
    if (const auto* previous = std::getenv ("HOME"))
        previousHome = previous;

    // Never the real home folder: a path that cannot exist when the folder could not be made.
    ::setenv ("HOME", folder.empty() ? "/nonexistent/tervix-test-home" : folder.c_str(), 1);
}

ScopedTemporaryHome::~ScopedTemporaryHome()
{
    ::setenv ("HOME", previousHome.c_str(), 1);

    if (! folder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }
}
} // namespace testsupport
