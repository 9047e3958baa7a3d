// Replays the given files, and every file below the given folders, as the private data of a
// state through the built VST3 module (see PrivateDataHarness.h). Exits non-zero on any failed
// check. Unloads the module before it returns, as a host does. Its address space is capped as
// the wrapper tests' is (PrivateData.h).
//
//     tervix_fuzz_private_data_replay PATH...
//     tervix_fuzz_private_data_replay --write-seeds FOLDER

#include "PrivateDataHarness.h"

#include "PrivateData.h"
#include "support/DisplayRecord.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Also false when stat fails, so collectFiles lists a path that does not exist as a file.
bool isFolder (const std::string& path)
{
    struct stat info
    {
    };
    return stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

// Walks folders depth first and appends to files, so one list gathers the results of several
// calls.
void collectFiles (const std::string& path, std::vector<std::string>& files)
{
    if (! isFolder (path))
    {
        files.push_back (path);
        return;
    }

    if (auto* folder = opendir (path.c_str()))
    {
        // Skipping names with a leading dot leaves out hidden files and also "." and "..", which
        // would make the recursion endless.
        while (auto* entry = readdir (folder))
            if (entry->d_name[0] != '.')
                collectFiles (path + "/" + entry->d_name, files);

        closedir (folder);
    }
}
} // namespace

int main (int argc, char* argv[])
{
    testsupport::useDisplayOfTheFixture (TERVIX_TEST_DISPLAY_FILE);

    // A tree reader that asks for tens of gigabytes fails the input, and not the machine.
    korvalith::test::capAddressSpaceAt8GB();

    if (argc == 3 && std::string (argv[1]) == "--write-seeds")
    {
        const auto seeds = korvalith::fuzz::makePrivateDataSeeds();
        mkdir (argv[2], 0755);

        for (const auto& [name, content] : seeds)
            std::ofstream (std::string (argv[2]) + "/" + name, std::ios::binary)
                .write (reinterpret_cast<const char*> (content.data()), (std::streamsize) content.size());

        std::cout << seeds.size() << " seeds written to " << argv[2] << std::endl;
        korvalith::fuzz::releasePrivateDataHarness();
        return seeds.empty() ? 1 : 0;
    }

    std::vector<std::string> files;

    for (int i = 1; i < argc; ++i)
        collectFiles (argv[i], files);

    std::sort (files.begin(), files.end());
    auto failures = 0;

    for (const auto& file : files)
    {
        std::ifstream stream (file, std::ios::binary);
        const std::vector<std::uint8_t> content ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
        const auto failure = korvalith::fuzz::runPrivateDataInput (content.data(), content.size());

        if (! failure.empty())
        {
            ++failures;
            std::cerr << file << ": " << failure << std::endl;
        }
    }

    korvalith::fuzz::releasePrivateDataHarness();
    std::cout << files.size() << " private data inputs replayed through the module, " << failures << " failed" << std::endl;
    return ! files.empty() && failures == 0 ? 0 : 1;
}
