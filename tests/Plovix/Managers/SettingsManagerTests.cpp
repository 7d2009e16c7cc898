/*
 * Tests the settings manager and the version check against the fixture-backed server client.
 * saveAndApplySettings takes a settings document, drops its nulls, stores it in the user defaults
 * and reports whether it was taken through its block before returning. restart() then checks what
 * a new launch reads back. A document whose srv is not a usable web root is refused whole and
 * leaves the stored one in place. Each accepted document asks the alerts manager to sync and
 * compares its version with the bundle's, which can raise one update prompt whose Update button
 * opens the root's current path.
 */
#include <gtest/gtest.h>

#include "Foundation/NSUserDefaults.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/SettingsManager.h"
#include "Managers/VersionAnalyzer.h"
#include "Plovix/Managers/ServerTestSupport.h"

namespace {

class SettingsManagerTest : public ServerClientTest {
protected:
    nlohmann::json document(const std::string& version = "3.9") {
        // srv names the fixture server so built URLs reach it, and the default version equals the
        // bundle's 3.9 written by the fixture, so no prompt appears.
        return {{"srv", server.baseURL()}, {"version", version}, {"iphone_network", "admob"}};
    }
};

TEST_F(SettingsManagerTest, ADocumentIsStoredWholeAndOutlivesTheRun) {
    // Before any document is saved, nothing counts as received, the settings are null and there is
    // no root.
    EXPECT_FALSE(SettingsManager::settingsRecived());
    EXPECT_TRUE(SettingsManager::shared()->settings().is_null());
    EXPECT_FALSE(SettingsManager::shared()->settingsServerURL());

    bool result = false;
    SettingsManager::shared()->saveAndApplySettings(document(), [&](bool ok) { result = ok; });
    EXPECT_TRUE(result) << "the block runs before the method returns";
    EXPECT_TRUE(SettingsManager::settingsRecived());
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().objectForKey("kSettingsStorageUpdatedKey"), document());

    restart();  // a launch without network
    EXPECT_TRUE(SettingsManager::settingsRecived());
    // adsSettings hands back the whole stored document.
    EXPECT_EQ(SettingsManager::shared()->adsSettings(), document());
    EXPECT_EQ(SettingsManager::shared()->settingsServerURL(), server.baseURL());

    SettingsManager::shared()->saveAndApplySettings(document(), nullptr);  // a nil block is fine
    EXPECT_EQ(SettingsManager::shared()->adsSettings(), document());
}

TEST_F(SettingsManagerTest, NullsAreDroppedBeforeStoring) {
    nlohmann::json doc = document();
    doc["fullscreen_interval"] = nullptr;
    // Nulls are removed at every depth, from objects and from arrays, and the stored copy is
    // stripped too, as the restart shows.
    doc["nested"] = {{"a", nullptr}, {"b", {1, nullptr, 2}}};
    bool result = false;
    SettingsManager::shared()->saveAndApplySettings(doc, [&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    nlohmann::json expected = document();
    expected["nested"] = {{"b", {1, 2}}};
    EXPECT_EQ(SettingsManager::shared()->settings(), expected);
    restart();
    EXPECT_EQ(SettingsManager::shared()->settings(), expected);
}

TEST_F(SettingsManagerTest, ADocumentWithoutAWebServerRootChangesNothing) {
    SettingsManager::shared()->saveAndApplySettings(document(), nullptr);
    int syncs = 0;
    SettingsManager::setNotificationsSyncHandler([&] { ++syncs; });
    const std::string host = "http://127.0.0.1";
    const auto longest = host + "/" + std::string(kMaxServerRootLength - host.size() - 1, 'a');
    // Refused roots include non-web schemes, values that are not strings, roots over the limit,
    // whitespace and control characters, non-ASCII bytes, #, quotes, angle brackets, backslash,
    // braces, |, ^, backquote and DEL.
    for (nlohmann::json srv : {nlohmann::json("javascript:alert(1)"),
                               nlohmann::json("file:///etc"),
                               nlohmann::json(nullptr),
                               nlohmann::json::object(),
                               nlohmann::json(longest + "a"),
                               nlohmann::json(host + "/" + std::string(7'000'000, 'x')),
                               nlohmann::json(host + "/a b"),
                               nlohmann::json(host + "/a\tb"),
                               nlohmann::json(host + std::string("/a\0b", 4)),
                               nlohmann::json(host + "/a\nb"),
                               nlohmann::json(host + "/\xD0\xB0"),
                               nlohmann::json(host + "/a#b"),
                               nlohmann::json(host + "/a\"b"),
                               nlohmann::json(host + "/<a>"),
                               nlohmann::json(host + "/a\\b"),
                               nlohmann::json(host + "/{a}"),
                               nlohmann::json(host + "/a|b"),
                               nlohmann::json(host + "/a^b"),
                               nlohmann::json(host + "/a`b"),
                               nlohmann::json(host + "/a\x7f")}) {
        SCOPED_TRACE(srv.dump());
        nlohmann::json doc = {{"srv", srv}, {"version", "99"}};
        std::optional<bool> result;
        SettingsManager::shared()->saveAndApplySettings(doc, [&](bool ok) { result = ok; });
        // The optional is engaged only if the block ran before the call returned, so this also
        // checks that a refusal is reported at once.
        EXPECT_EQ(result, false);
    }
    // Each refused document names version 99, newer than the bundle's, yet no sync is asked and no
    // prompt is shown, so a refused document goes no further.
    EXPECT_EQ(syncs, 0);
    EXPECT_TRUE(visibleAlerts().empty());
    EXPECT_EQ(SettingsManager::shared()->settingsServerURL(), server.baseURL());
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().objectForKey(kSettingsStoreKey), document());

    // The longest root taken, with every character a URL carries as it stands.
    const std::string root = "https://u:p@127.0.0.1:8080/a-b_c.d~e!$&'()*+,;=:@%20/x?q=1";
    bool accepted = false;
    SettingsManager::shared()->saveAndApplySettings({{"srv", longest}}, [&](bool ok) { accepted = ok; });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(SettingsManager::shared()->settingsServerURL(), longest);
    SettingsManager::shared()->saveAndApplySettings({{"srv", root}}, [&](bool ok) { accepted = ok; });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(DataSynchronizer::shared()->actualURLforPath("current"), root + "/current");
}

TEST_F(SettingsManagerTest, AStoredRootThatIsNotUsableReadsAsNone) {
    // A root stored by an older run is held to the rule of a new one.
    for (const std::string& root :
         {"http://127.0.0.1/" + std::string(kMaxServerRootLength, 'a'), std::string("http://127.0.0.1/a b")}) {
        // Writing the defaults directly skips the check made on save.
        NSUserDefaults::standardUserDefaults().setObject({{"srv", root}}, kSettingsStoreKey);
        restart();
        EXPECT_TRUE(SettingsManager::settingsRecived());
        // A document still counts as received, but its root is read as none, so no URL is built
        // from it.
        EXPECT_FALSE(SettingsManager::shared()->settingsServerURL());
        EXPECT_FALSE(DataSynchronizer::shared()->actualURLforPath("current"));
    }
}

TEST_F(SettingsManagerTest, ValuesAreReadLeniently) {
    nlohmann::json doc = document();
    doc.update({{"fullscreen_enabled", 1},
                {"applift", nullptr},
                {"click_please", {{"x", 1}}},
                {"fullscreen_interval", "2.5"},
                {"revmob_app_id", 7}});
    SettingsManager::shared()->saveAndApplySettings(doc, nullptr);
    auto& s = *SettingsManager::shared();
    // A number counts as a bool, while null, an object or a missing key give false.
    EXPECT_TRUE(s.boolForKey("fullscreen_enabled"));
    EXPECT_FALSE(s.boolForKey("applift"));
    EXPECT_FALSE(s.boolForKey("click_please"));
    EXPECT_FALSE(s.boolForKey("missing"));
    // A numeric string is parsed, a non-numeric value gives 0, and a string is returned only for
    // string values, so 7 gives none.
    EXPECT_DOUBLE_EQ(s.doubleForKey("fullscreen_interval"), 2.5);
    EXPECT_DOUBLE_EQ(s.doubleForKey("click_please"), 0);
    EXPECT_EQ(s.stringForKey("iphone_network"), "admob");
    EXPECT_FALSE(s.stringForKey("revmob_app_id"));
}

TEST_F(SettingsManagerTest, EveryArrivalAsksTheAlertsManagerToSync) {
    int syncs = 0;
    SettingsManager::setNotificationsSyncHandler([&] { ++syncs; });
    SettingsManager::shared()->saveAndApplySettings(document(), nullptr);
    // The same document saved twice still asks for two syncs.
    SettingsManager::shared()->saveAndApplySettings(document(), nullptr);
    EXPECT_EQ(syncs, 2);
}

// ---- Version check ----------------------------------------------------------------

TEST(VersionAnalyzerCompare, RunsOfDigitsCompareByValue) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Runs of digits compare by value, so 3.10 is newer than 3.9 and 007 equals 7; a version that
    // is a prefix of another is older, and letters compare as characters.
    for (const Case& c : std::vector<Case>{{"3.9", "3.10", -1},
                                           {"3.10", "3.9", 1},
                                           {"3.10", "3.10", 0},
                                           {"3.0.1", "3.0.1", 0},
                                           {"3.0", "3.0.1", -1},
                                           {"10", "9", 1},
                                           {"007", "7", 0},
                                           {"3.0a", "3.0b", -1},
                                           {"", "1", -1}}) {
        EXPECT_EQ(VersionAnalyzer::compareNumeric(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST_F(SettingsManagerTest, ANewerServerBuildPromptsOnceUntilAnswered) {
    writeBundle("3.9");
    SettingsManager::shared()->saveAndApplySettings(document("3.10"), nullptr);
    ASSERT_EQ(visibleAlerts().size(), 1u);
    auto alert = visibleAlerts()[0];
    EXPECT_EQ(alert->title(), "Plovix");
    EXPECT_EQ(alert->message(), "The new version of the Plovix is available!");
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Update");
    // The analyzer is the alert's delegate, which is how the button taps reach it.
    EXPECT_EQ(alert->delegate(), SettingsManager::shared()->versionAnalyzer());

    SettingsManager::shared()->saveAndApplySettings(document("3.11"), nullptr);
    // While a prompt is shown, a still newer document does not add another.
    EXPECT_EQ(visibleAlerts().size(), 1u) << "a prompt on screen is never doubled";

    alert->tapButtonAtIndex(0);  // Cancel
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(visibleAlerts().empty());
    // Cancel clears the visible flag, which lets the next newer document prompt again.
    EXPECT_FALSE(SettingsManager::shared()->versionAnalyzer()->updateAlertIsVisible());

    SettingsManager::shared()->saveAndApplySettings(document("3.10"), nullptr);
    ASSERT_EQ(visibleAlerts().size(), 1u);
    visibleAlerts()[0]->tapButtonAtIndex(1);  // Update
    // Update opens the root's current path through the application, as both the fixture's handler
    // and the application's own request list record.
    EXPECT_EQ(opened, std::vector<std::string>{server.baseURL() + "/current"});
    EXPECT_EQ(UIApplication::sharedApplication()->openURLRequests(),
              std::vector<std::string>{server.baseURL() + "/current"});
}

TEST_F(SettingsManagerTest, AnEqualOrOlderBuildOrNoUsableVersionNeverPrompts) {
    writeBundle("3.10");
    // 3.9 is older and 3.10 is equal, while a number, null and an array are not taken as a
    // version; each document is still accepted.
    for (nlohmann::json version : {nlohmann::json("3.9"), nlohmann::json("3.10"), nlohmann::json(4),
                                   nlohmann::json(nullptr), nlohmann::json::array()}) {
        nlohmann::json doc = document();
        doc["version"] = version;
        bool result = false;
        SettingsManager::shared()->saveAndApplySettings(doc, [&](bool ok) { result = ok; });
        EXPECT_TRUE(result);
    }
    nlohmann::json noVersion = document();
    noVersion.erase("version");
    SettingsManager::shared()->saveAndApplySettings(noVersion, nullptr);
    EXPECT_TRUE(visibleAlerts().empty());
}

}  // namespace
