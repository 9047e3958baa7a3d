/*
 * Checks how preset paths are translated between the user's preset tree and the system's, in both
 * directions. The steps of the test build on each other: folders are created one by one, and the
 * same path is resolved again after each.
 */
#include "persistence/FactoryPresetFolder.h"

#include "PersistenceTestSupport.h"

namespace
{
using namespace korvalith;

TEST (FactoryPresetFolder, APathInTheUsersMissingFactoryFolderStandsForTheSystemsFile)
{
    persistencetest::clearProgramHome();
    const auto base = persistencetest::temporaryHome();
    const auto user = base.getChildFile ("user/Presets");
    const auto system = base.getChildFile ("system/Presets");
    // This file is never created, so the results below depend on which Factory folders exist and
    // not on the preset itself.
    const auto inUserFactory = user.getChildFile ("Factory/Sub/A.kv");

    // Neither tree: every path is itself.
    EXPECT_EQ (resolveFactoryPreset (inUserFactory, user, system), inUserFactory);

    ASSERT_TRUE (system.getChildFile ("Factory").createDirectory());
    EXPECT_EQ (resolveFactoryPreset (inUserFactory, user, system), system.getChildFile ("Factory/Sub/A.kv"));
    EXPECT_EQ (resolveFactoryPreset (user.getChildFile ("User/A.kv"), user, system), user.getChildFile ("User/A.kv")) << "only the factory folder";
    EXPECT_EQ (resolveFactoryPreset (base.getChildFile ("A.kv"), user, system), base.getChildFile ("A.kv"));

    // The user's own factory folder, even an empty one, comes first.
    ASSERT_TRUE (user.getChildFile ("Factory").createDirectory());
    EXPECT_EQ (resolveFactoryPreset (inUserFactory, user, system), inUserFactory);

    // The way back: a path in the system's factory folder becomes the user's, and a path outside
    // it comes back unchanged.
    EXPECT_EQ (userCounterpartOf (system.getChildFile ("Factory/A.kv"), user, system), user.getChildFile ("Factory/A.kv"));
    EXPECT_EQ (userCounterpartOf (base.getChildFile ("A.kv"), user, system), base.getChildFile ("A.kv"));
}
} // namespace
