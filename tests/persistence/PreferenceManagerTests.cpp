#include "PersistenceTestSupport.h"

#include "core/ProductConstants.h"
#include "persistence/PreferenceManager.h"

#include <limits>

using namespace korvalith;
using namespace persistencetest;

namespace
{
juce::File userSettingsFile()
{
    return temporaryHome().getChildFile ("Korvalith/Tervix v3/Tervix v3.settings");
}

struct PreferenceFixture : ::testing::Test
{
    // Every test starts without a settings file, so a value saved by an earlier test cannot be
    // read here.
    void SetUp() override { clearProgramHome(); }
};
} // namespace

TEST_F (PreferenceFixture, FirstSaveCreatesTheFileWithTheWidenedFloat)
{
    PreferenceManager preferences (kManufacturer, kProductName);
    EXPECT_FALSE (userSettingsFile().exists()); // nothing is opened at construction

    // Reading a missing preference returns the default given and does not create the file.
    EXPECT_EQ (preferences.getPreference ("EditorScale", 1.0), 1.0);
    EXPECT_FALSE (userSettingsFile().exists());

    preferences.setPreference ("EditorScale", (double) 1.1f);
    ASSERT_TRUE (userSettingsFile().existsAsFile()); // written at once, not 3 s later

    // The file is parsed directly, so the stored format is checked apart from the manager's own
    // reading.
    const auto xml = juce::parseXML (userSettingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    const auto* value = xml->getChildByAttribute ("name", "EditorScale");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getTagName(), "VALUE");
    // 1.1f has no exact binary form; widened to a double it prints as this and not as 1.1.
    EXPECT_EQ (value->getStringAttribute ("val"), "1.100000023841858");

    EXPECT_EQ (preferences.getPreference ("EditorScale", 1.0), (double) 1.1f);

    // A later instance reads the saved value; one that had loaded the file before keeps its
    // own copy.
    PreferenceManager second (kManufacturer, kProductName);
    EXPECT_EQ (second.getPreference ("EditorScale", 1.0), (double) 1.1f);
    second.setPreference ("EditorScale", 1.5);
    EXPECT_EQ (preferences.getPreference ("EditorScale", 1.0), (double) 1.1f);
    EXPECT_EQ (PreferenceManager (kManufacturer, kProductName).getPreference ("EditorScale", 1.0), 1.5);
}

TEST_F (PreferenceFixture, UnparsableFileIsNeverOverwritten)
{
    // Cut off before the tag closes, so it is not XML although the value can be seen in it.
    const juce::String damaged = "<PROPERTIES><VALUE name=\"EditorScale\" val=\"1.7\"";
    ASSERT_TRUE (userSettingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (userSettingsFile().replaceWithText (damaged));

    {
        // The scope ends the manager's life before the file is compared, so a write from its
        // destructor would be noticed as well.
        PreferenceManager preferences (kManufacturer, kProductName);
        EXPECT_EQ (preferences.getPreference ("EditorScale", 1.0), 1.0);
        preferences.setPreference ("EditorScale", 1.5);
        // The new value is not kept in memory either: the default still comes back.
        EXPECT_EQ (preferences.getPreference ("EditorScale", 1.0), 1.0);
    }

    EXPECT_EQ (userSettingsFile().loadFileAsString(), damaged);
}

TEST_F (PreferenceFixture, AllUsersFileIsTheFallback)
{
    PreferenceManager preferences (kManufacturer, kProductName);
    auto& properties = preferences.getApplicationProperties();
    auto* user = properties.getUserSettings();
    ASSERT_NE (user, nullptr);

    EXPECT_EQ (user->getFile(), userSettingsFile());
    // With false, the all-users settings are returned even if their file is read-only, and not the
    // user's in their place.
    auto* common = properties.getCommonSettings (false);
    ASSERT_NE (common, nullptr);
    EXPECT_EQ (common->getFile().getFullPathName(), "/var/Korvalith/Tervix v3/Tervix v3.settings");
    EXPECT_EQ (user->getFallbackPropertySet(), common);

    // The real all-users file is never written by a test: an in-memory stand-in takes its
    // place as the fallback to show the order of lookup.
    juce::PropertySet allUsers;
    allUsers.setValue ("EditorScale", 1.3);
    user->setFallbackPropertySet (&allUsers);

    EXPECT_EQ (preferences.getPreference ("EditorScale", 1.0), 1.3);
    // The write goes to the user's set, whose own value then hides the 1.3 of the fallback.
    preferences.setPreference ("EditorScale", 1.6);
    EXPECT_EQ (preferences.getPreference ("EditorScale", 1.0), 1.6);
    EXPECT_EQ (preferences.getPreference ("Missing", 0.9), 0.9);

    // The user settings hold a plain pointer to the fallback, and allUsers is destroyed before the
    // manager, so the pointer must be put back first.
    user->setFallbackPropertySet (common);
}

TEST_F (PreferenceFixture, ValuesWithOverlongExponentsReadAsTheValuesTheyStandFor)
{
    // The framework's number reader overflows on these exponents (the sanitizers stop there).
    ASSERT_TRUE (userSettingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (userSettingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"EditorScale\" val=\"1e3011111111\"/>"
                                                     "<VALUE name=\"AudioView\" val=\"-2e-99999999999\"/></PROPERTIES>"));

    PreferenceManager preferences (kManufacturer, kProductName);
    EXPECT_EQ (preferences.getPreference ("EditorScale", 1.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ (preferences.getPreference ("AudioView", 1.0), 0.0);
    EXPECT_EQ (preferences.getPreference ("Missing", 0.9), 0.9);
}
