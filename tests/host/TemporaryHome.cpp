#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
/** Points HOME at a fresh temporary folder before anything runs, so that neither the tests,
    the plug-in instances they make nor the tools they start ever touch the real home folder.
*/
struct TemporaryHome
{
    TemporaryHome()
    {
        char pattern[] = "/tmp/tervix-host-tests-XXXXXX";

        if (const auto* folder = mkdtemp (pattern))
        {
            path = folder;
            setenv ("HOME", folder, 1);
        }
    }

    ~TemporaryHome()
    {
        if (! path.empty())
            juce::File (path).deleteRecursively();
    }

    std::string path;
};

const TemporaryHome temporaryHome;
} // namespace
