#include "persistence/FactoryPresetFolder.h"

#include "PersistenceTestSupport.h"

#include <set>

namespace
{
using namespace korvalith;

struct Trees
{
    Trees()
    {
        persistencetest::clearProgramHome();
    }

    void put (const juce::File& file) const
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
    }

    juce::File base = persistencetest::temporaryHome();
    juce::File user = base.getChildFile ("user/Presets");
    juce::File system = base.getChildFile ("system/Presets");
};

TEST (FactoryPresetFolder, APathTheUsersFactoryFolderLacksStandsForTheSystemsFileOfThatName)
{
    const Trees trees;
    const auto& user = trees.user;
    const auto& system = trees.system;
    trees.put (system.getChildFile ("Factory/A.kv"));
    trees.put (system.getChildFile ("Factory/Sub/B.kv"));
    trees.put (system.getChildFile ("User/C.kv"));
    trees.put (user.getChildFile ("Factory/D.kv"));
    trees.put (user.getChildFile ("Factory/A.kv").getSiblingFile ("E.kv"));

    const struct
    {
        juce::File preset, resolved;
        const char* why;
    } cases[] = {
        { user.getChildFile ("Factory/A.kv"), system.getChildFile ("Factory/A.kv"), "the user's factory folder lacks it" },
        { user.getChildFile ("Factory/Sub/B.kv"), system.getChildFile ("Factory/Sub/B.kv"), "at the same place below the folder" },
        { user.getChildFile ("Factory/D.kv"), user.getChildFile ("Factory/D.kv"), "the user's own file" },
        { user.getChildFile ("Factory/Gone.kv"), user.getChildFile ("Factory/Gone.kv"), "in neither folder" },
        { user.getChildFile ("User/C.kv"), user.getChildFile ("User/C.kv"), "only the factory folder" },
        { trees.base.getChildFile ("A.kv"), trees.base.getChildFile ("A.kv"), "outside the trees" },
        { system.getChildFile ("Factory/A.kv"), system.getChildFile ("Factory/A.kv"), "a system file is itself" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolveFactoryPreset (c.preset, user, system), c.resolved) << c.why;

    // Once the user has a file of that name, it wins.
    trees.put (user.getChildFile ("Factory/A.kv"));
    EXPECT_EQ (resolveFactoryPreset (user.getChildFile ("Factory/A.kv"), user, system), user.getChildFile ("Factory/A.kv"));

    EXPECT_EQ (userCounterpartOf (system.getChildFile ("Factory/A.kv"), user, system), user.getChildFile ("Factory/A.kv"));
    EXPECT_EQ (userCounterpartOf (trees.base.getChildFile ("A.kv"), user, system), trees.base.getChildFile ("A.kv"));
}

TEST (FactoryPresetFolder, TheBankIsBothFoldersEachNameOnceInTheUsersFolder)
{
    const Trees trees;
    const auto& user = trees.user;
    const auto& system = trees.system;
    const auto names = [] (const juce::Array<juce::File>& files)
    {
        std::set<juce::String> result;

        for (const auto& file : files)
            result.insert (file.getFullPathName());

        return result;
    };
    const auto inUserFactory = [&] (std::initializer_list<const char*> list)
    {
        std::set<juce::String> result;

        for (auto name : list)
            result.insert (user.getChildFile ("Factory").getChildFile (name).getFullPathName());

        return result;
    };

    EXPECT_TRUE (listFactoryBank (user, system).isEmpty()) << "neither folder";

    for (auto name : { "A.kv", "B.kv", "b.kv", "Notes.txt", "Upper.KV" })
        trees.put (system.getChildFile ("Factory").getChildFile (name));

    trees.put (system.getChildFile ("Factory/Sub/Deep.kv"));
    EXPECT_EQ (names (listFactoryBank (user, system)), inUserFactory ({ "A.kv", "B.kv", "b.kv" }));

    ASSERT_TRUE (user.getChildFile ("Factory").createDirectory());
    EXPECT_EQ (names (listFactoryBank (user, system)), inUserFactory ({ "A.kv", "B.kv", "b.kv" })) << "an empty folder of the user's hides nothing";

    trees.put (user.getChildFile ("Factory/B.kv"));
    trees.put (user.getChildFile ("Factory/Own.kv"));
    EXPECT_EQ (names (listFactoryBank (user, system)), inUserFactory ({ "A.kv", "B.kv", "b.kv", "Own.kv" })) << "each name once";

    for (const auto& [preset, inBank] : { std::pair { user.getChildFile ("Factory/A.kv"), true },
                                          { system.getChildFile ("Factory/A.kv"), true },
                                          { user.getChildFile ("Factory/Sub/A.kv"), false },
                                          { user.getChildFile ("User/A.kv"), false },
                                          { trees.base.getChildFile ("Factory/A.kv"), false } })
        EXPECT_EQ (isInFactoryBank (preset, user, system), inBank) << preset.getFullPathName();
}
} // namespace
