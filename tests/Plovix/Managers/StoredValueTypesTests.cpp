// Every user-defaults key of the application, holding a value of another type
// than the one it is written with (a damaged or foreign preferences file):
// after a restart the value reads as if the key were missing.
#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "Categories/NSBundle+AppInfo.h"
#include "Categories/UIDevice+Additions.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/CleanupManager.h"
#include "Managers/FilterManager.h"
#include "Managers/NewsManager.h"
#include "Managers/NotificationsManager.h"
#include "Managers/SettingsManager.h"
#include "Managers/TurboModeManager.h"
#include "Managers/UpdateCacheManager.h"
#include "Managers/UpdatesManager.h"
#include "ManagersTestSupport.h"
#include "UIKit/NetworkInterfaces.h"

namespace {

using json = nlohmann::json;

// The eight kinds a stored value can take; kindName's name table and kAllKinds both follow this
// declaration order, so a new kind needs an entry in each.
enum class ValueType { Text, Integer, Real, Boolean, Array, Dictionary, Date, Data };

// Builds one sample value per kind, all around 12, so that for example the text "12" and the
// integer 12 differ only in type; Date and Data go through NSUserDefaults helpers to get their
// stored form.
json valueOf(ValueType kind) {
    switch (kind) {
        case ValueType::Text:
            return "12";
        case ValueType::Integer:
            return 12;
        case ValueType::Real:
            return 12.5;
        case ValueType::Boolean:
            return true;
        case ValueType::Array:
            return json::array({"12", 12});
        case ValueType::Dictionary:
            return {{"12", "12"}};
        case ValueType::Date:
            return NSUserDefaults::dateValue(NSDate(1'400'000'000.0));
        case ValueType::Data:
            return NSUserDefaults::dataValue("12");
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return nullptr;
}

const std::vector<ValueType> kAllKinds = {ValueType::Text,  ValueType::Integer,    ValueType::Real, ValueType::Boolean,
                                          ValueType::Array, ValueType::Dictionary, ValueType::Date, ValueType::Data};
// A key listed with this set counts integer, real and boolean as its own type, so it is only fed
// the five other kinds.
const std::set<ValueType> kNumbers = {ValueType::Integer, ValueType::Real, ValueType::Boolean};

// Indexes the table by the enumerator's position, e.g. Date (6) gives "date"; the name only labels
// the trace.
std::string kindName(ValueType kind) {
    static const char* names[] = {"text", "integer", "real", "boolean", "array", "dictionary", "date", "data"};
    return names[static_cast<int>(kind)];
}

// Gives the probes the bundle's version string, which the modification-date probe stores so that
// the version is not what decides the result.
class StoredValueTypesTest : public ManagersTest {
protected:
    std::string appVersion() const { return ::appVersion(NSBundle::mainBundle()); }
};

// Each key is tried with every kind outside its written set: a Text key such as the movie sorting
// key is tried seven times, a key written with kNumbers five times.
TEST_F(StoredValueTypesTest, AValueOfAnotherTypeUnderAnyKeyReadsAsMissing) {
    struct Key {
        std::string key;
        std::set<ValueType> written;  // the types the key is written with
        // True when the application behaves as with no value stored.
        std::function<bool(const json& stored)> readsAsMissing;
    };
    // Fetches the standard instance on each call instead of holding a reference, so each probe
    // sees the instance created after resetStandardUserDefaults.
    auto defaults = []() -> NSUserDefaults& { return NSUserDefaults::standardUserDefaults(); };
    // Sort, year and genre keys are built per artwork type by keyForType; one type per filter is
    // tried.
    const std::string movieSorting = FilterManager::keyForType(kSortSelectionForTypeKey, ArtworkTypeMovie);
    const std::string showYear = FilterManager::keyForType(kYearSelectionForTypeKey, ArtworkTypeTVShow);
    const std::string musicGenre = FilterManager::keyForType(kGenreSelectionForTypeKey, ArtworkTypeMusic);
    const std::vector<Key> keys = {
        {std::string(kSettingsStoreKey),
         {ValueType::Dictionary},
         [](const json&) {
             // Missing settings means all three at once: none received, null settings and no
             // server URL.
             return !SettingsManager::settingsRecived() && SettingsManager::shared()->settings().is_null() &&
                    !SettingsManager::shared()->settingsServerURL();
         }},
        {std::string(kDBModifiedDateStoreKey),
         {ValueType::Text},
         [&](const json& stored) {
             // With the version stored, only a missing date asks for the archive.
             defaults().setString(appVersion(), kAppVersionStoreKey);
             // Stays empty unless analyzeModificationDate calls back.
             std::optional<std::string> result;
             // The foreign value, dumped as JSON text, becomes the Last-Modified header.
             UpdatesManager::init()->analyzeModificationDate(HTTPHeaders{{"Last-Modified", stored.dump()}},
                                                             [&](std::optional<std::string> r) { result = r; });
             // A nullopt result compares unequal to the string, so a callback that never comes
             // fails the probe.
             return result == stored.dump();
         }},
        {std::string(kAppVersionStoreKey),
         {ValueType::Text},
         [&](const json&) { return UpdatesManager::init()->shouldRunFirst100Feature(); }},
        {std::string(kMovieUpdatesStorageKey),
         {ValueType::Data},
         [](const json&) { return NewsManager::shared()->restoreUpdatesForArtworkType(ArtworkTypeMovie).empty(); }},
        {std::string(kShowUpdatesStorageKey),
         {ValueType::Data},
         [](const json&) { return NewsManager::shared()->restoreUpdatesForArtworkType(ArtworkTypeTVShow).empty(); }},
        {std::string(kMovieUpdatesBadgeCounterStorageKey), kNumbers,
         [](const json&) { return NewsManager::shared()->storedMoviesBadgeCounter() == 0; }},
        {std::string(kShowUpdatesBadgeCounterStorageKey), kNumbers,
         [](const json&) { return NewsManager::shared()->storedUpdatesBadgeCounter() == 0; }},
        {std::string(kUpdatesBadgeCounterStorageKey), kNumbers,
         [&](const json&) { return defaults().integerForKey(kUpdatesBadgeCounterStorageKey) == 0; }},
        {std::string(kNotificationsStorageKey),
         {ValueType::Data},
         [](const json&) { return NotificationsManager::managerWithChangesBlock(nullptr)->notifications().empty(); }},
        {std::string(kLastCleanupCheckDate),
         {ValueType::Date},
         [this](const json&) {
             // Passes when cleanup logs its finish line within runUntil's wait; the log was
             // cleared before the probe, so an earlier run's line cannot count.
             CleanupManager::shared()->cleanup();
             return runUntil([&] { return log.contains("[CleanupManager] Finish cleaning..."); });
         }},
        {std::string(kMoviesUpdatesKey),
         {ValueType::Dictionary},
         [](const json&) {
             // The key must read as empty both ways: the movie is due for an update and not marked
             // as updated.
             return UpdateCacheManager::needUpdateForMovieId(12) && !UpdateCacheManager::movieWasUpdated(12);
         }},
        {std::string(kTVShowUpdatesKey),
         {ValueType::Dictionary},
         [](const json&) { return !UpdateCacheManager::tvShowWasUpdated(12, 1); }},
        {std::string(kArtistUpdatesKey),
         {ValueType::Dictionary},
         [](const json&) { return !UpdateCacheManager::artistInfoWasUpdated(12, 1); }},
        {std::string(kYearsDataSetStoreKey),
         {ValueType::Array},
         [](const json&) { return FilterManager::shared()->yearsList() == std::vector<std::string>{"All"}; }},
        {std::string(kGenresDataSetStoreKey),
         {ValueType::Array},
         [](const json&) { return FilterManager::shared()->genresList() == std::vector<std::string>{"All"}; }},
        {movieSorting,
         {ValueType::Text},
         [](const json&) {
             // With no usable stored choice, the movie sorting expected is by rating.
             return FilterManager::shared()->getSortingForArtworkType(ArtworkTypeMovie) == kArtworkSortByRating;
         }},
        {showYear,
         {ValueType::Text},
         [](const json&) { return FilterManager::shared()->getYearFilterForArtworkType(ArtworkTypeTVShow) == "All"; }},
        {musicGenre,
         {ValueType::Text},
         [](const json&) { return FilterManager::shared()->getGenreFilterForArtworkType(ArtworkTypeMusic) == "All"; }},
        {std::string(kTurboModeEnabledKey), kNumbers,
         [](const json&) { return !TurboModeManager::shared()->turboModeEnabled(); }},
        {std::string(kTurboModeHintShowedKey), kNumbers,
         [](const json&) { return TurboModeManager::shared()->shouldShowTurboModeHint(); }},
        {std::string(kDeviceIdentifierFallbackKey),
         {ValueType::Text},
         [&](const json&) {
             // Without a hardware address a new install identifier is made and kept.
             NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{});
             // Whatever the identifier call prints to stdout is captured and dropped.
             testing::internal::CaptureStdout();
             const auto id = uniqueDeviceIdentifier(*UIDevice::currentDevice());
             testing::internal::GetCapturedStdout();
             // Puts the real interface table back (nullopt) so later keys do not run without
             // hardware addresses.
             NetworkInterfaces::setTableForTesting(std::nullopt);
             auto stored = defaults().stringForKey(kDeviceIdentifierFallbackKey);
             // Only lengths are checked: 32 characters for the returned id and for the kept
             // fallback.
             return id.size() == 32 && stored && stored->size() == 32;
         }},
    };
    for (const auto& key : keys) {
        for (ValueType kind : kAllKinds) {
            // Skips the kinds the key is written with, which would read as stored values.
            if (key.written.contains(kind)) continue;
            // Labels any failure with key and kind, e.g. "... holding date".
            SCOPED_TRACE(key.key + " holding " + kindName(kind));
            // A file holding only this value, read by a fresh start.
            MagicalRecord::cleanUp();
            // The defaults file is removed and the standard instance reset between two restarts,
            // so the second restart reads a file holding this one key only.
            restart();
            std::filesystem::remove(defaults().path());
            NSUserDefaults::resetStandardUserDefaults();
            defaults().setObject(valueOf(kind), key.key);
            restart();
            openStore();
            // Cleared so the cleanup probe sees only lines from its own run.
            log.clear();
            // The sample is rebuilt because the modification-date probe compares its result with
            // the stored value's text.
            EXPECT_TRUE(key.readsAsMissing(valueOf(kind)));
        }
    }
}

}  // namespace
