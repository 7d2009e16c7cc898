/*
 * Writes detail answers for a title into the store. Each save method wraps a closure that
 * runImport runs in a background save context. The closure finds the stored title, fetches or
 * creates its video group and units, and deletes units the answer no longer lists. File paths of
 * deleted versions are collected during the write. They are removed, and notifications posted,
 * only after the save succeeds, and then the completion receives the result. A closure that
 * returns false rolls back, so no partial answer is kept.
 */
#include "Managers/DataManager+Details.h"

#include <algorithm>
#include <cctype>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/QualityEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Lenient.h"
#include "Foundation/NSFileManager.h"
#include "Helpers/LinkFormatter.h"

namespace {

using json = nlohmann::json;
using Context = std::shared_ptr<NSManagedObjectContext>;
using RemovedFiles = std::vector<DataManagerDetails::RemovedFile>;
// Writes one answer into the background context; false when the answer cannot
// be stored (then it has written nothing).
using ImportBody = std::function<bool(const Context&, RemovedFiles&)>;

// Shared by both blocks of one save: the write sets it, and the completion reads it.
struct ImportState {
    bool stored = false;
    RemovedFiles removedFiles;
};

void runImport(ImportBody body, DataManagerDetails::DetailImportCompletion completion) {
    auto state = std::make_shared<ImportState>();
    MagicalRecord::saveWithBlock(
        [state, body = std::move(body)](const Context& localContext) {
            // A refused answer is rolled back, so any edits made before the refusal are not saved.
            state->stored = body(localContext, state->removedFiles);
            if (!state->stored) localContext->rollback();
        },
        [state, completion = std::move(completion)](bool saved, std::optional<NSError>) {
            // Success needs both a stored answer and a successful save; either failing leaves the
            // files on disk.
            const bool success = saved && state->stored;
            if (success) {
                // Files of deleted versions go only once their rows are gone.
                std::vector<ArtworkStatusInfo> removed;
                // Each removed file's status is collected so one call posts all removal
                // notifications.
                for (const auto& file : state->removedFiles) {
                    NSFileManager::defaultManager().removeItemAtPath(file.path);
                    removed.push_back(file.info);
                }
                DataManagerDownloads::postRemoveNotifications(removed);
            }
            if (completion) completion(success);
        });
}

const json& member(const json& object, std::string_view key) { return lenient::member(object, key); }

std::optional<std::string> text(const json& object, std::string_view key) {
    return lenient::stringValue(member(object, key));
}

// The type is given by the caller: 0 from the movie save, 1 from the show save, 2 from the artist
// save. With no id there is no lookup.
std::shared_ptr<ArtworkEntity> storedTitle(std::optional<std::int64_t> remoteId, int type, const Context& context) {
    if (!remoteId) return nullptr;
    return fetchOneObjectWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == *remoteId && NSKeyPath("type") == type,
                                                      context);
}

// Number and artwork are set after the fetch so that a newly created group carries the keys it was
// looked up by.
std::shared_ptr<VideoGroupEntity> groupOf(const std::shared_ptr<ArtworkEntity>& title, std::int64_t number,
                                          const Context& context) {
    auto group = fetchOrCreateOneObjectWithPredicate<VideoGroupEntity>(
        NSKeyPath("artwork") == title && NSKeyPath("number") == number, context);
    group->setNumber(number);
    group->setArtwork(title);
    return group;
}

// Matches by object ID, not pointer, because fetched objects and relation members may be different
// instances.
void removeFrom(std::vector<std::shared_ptr<VideoUnitEntity>>& leftovers,
                const std::shared_ptr<VideoUnitEntity>& unit) {
    leftovers.erase(std::remove_if(leftovers.begin(), leftovers.end(),
                                   [&](const auto& u) { return u->objectID() == unit->objectID(); }),
                    leftovers.end());
}

void deleteLeftovers(const std::vector<std::shared_ptr<VideoUnitEntity>>& leftovers, const Context& context,
                     RemovedFiles& removedFiles) {
    for (const auto& unit : leftovers) DataManagerDetails::deleteVideoUnit(unit, context, removedFiles);
}

// The versions of a unit from an array of LanguageInfo; versions missing from
// it are switched off, never deleted.
void importLanguages(const std::shared_ptr<VideoUnitEntity>& unit, const json& languageInfos, const Context& context) {
    // Starts from every current version; each one named in the answer is removed, and the rest are
    // switched off.
    auto leftovers = unit->languages();
    if (languageInfos.is_array()) {
        for (const auto& info : languageInfos) {
            if (!info.is_object()) continue;
            const auto id = lenient::integerValue(member(info, "id"));
            auto language = fetchOrCreateOneObjectWithPredicate<LanguageEntity>(
                NSKeyPath("videoUnit") == unit && NSKeyPath("remoteId") == id, context);
            language->setRemoteId(id);
            language->setName(text(info, "lang"));
            language->setIsActive(lenient::boolValue(member(info, "active")));
            language->setVkLink(LinkFormatter::vkLinkFromLanguageInfo(info, unit));
            language->setVideoUnit(unit);
            leftovers.erase(std::remove_if(leftovers.begin(), leftovers.end(),
                                           [&](const auto& l) { return l->objectID() == language->objectID(); }),
                            leftovers.end());
        }
    }
    // Switched off rather than deleted, so a downloaded file keeps its row.
    for (const auto& language : leftovers) language->setIsActive(false);
}

// Joins ids with commas, skipping values that are neither strings nor numbers. Example: ["12", 34,
// true] gives "12,34". An empty array gives an empty string, and a non-array gives nothing.
std::optional<std::string> recommendedText(const json& recommend) {
    if (!recommend.is_array()) return std::nullopt;
    std::string out;
    bool first = true;
    for (const auto& id : recommend) {
        std::string part;
        if (id.is_string())
            part = id.get<std::string>();
        else if (id.is_number_integer() || id.is_number_unsigned())
            part = id.dump();
        else if (id.is_number_float())
            part = std::to_string(lenient::longLongValue(id));  // saturates far out of range
        else
            continue;
        out += (first ? "" : ",") + part;
        first = false;
    }
    return out;
}

// Accepts plain decimal strings without a leading zero: "0" and "12" pass, while "07", "" and "-1"
// do not.
bool isDecimalIndex(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }) &&
           (s.size() == 1 || s.front() != '0');
}

// The "titles" entry for an episode named by its member name in "thumbs".
const json& episodeTitle(const json& titles, const std::string& name) {
    // A static null, so a reference can always be returned.
    static const json none;
    if (titles.is_object()) return member(titles, name);
    // At most nine digits keeps stoul far below overflow and avoids its exception.
    if (titles.is_array() && isDecimalIndex(name) && name.size() < 10) {
        const auto index = static_cast<std::size_t>(std::stoul(name));
        if (index < titles.size()) return titles[index];
    }
    return none;
}

}  // namespace

// Collects each version's file path and status before deleting, so the files can be removed once
// the save has succeeded. Qualities go first, then versions, then the unit.
void DataManagerDetails::deleteVideoUnit(const std::shared_ptr<VideoUnitEntity>& unit, const Context& context,
                                         RemovedFiles& removedFiles) {
    if (!unit || !context) return;
    for (const auto& language : unit->languages()) {
        if (auto path = language->downloadedVideoPath()) {
            if (auto info = ArtworkStatusInfo::ofLanguage(*language)) removedFiles.push_back({*path, *info});
        }
        for (const auto& quality : language->qualities()) context->deleteObject(quality);
        context->deleteObject(language);
    }
    context->deleteObject(unit);
}

void DataManagerDetails::saveMovieDetails(std::optional<std::int64_t> movieId, const json& movieInfo,
                                          DetailImportCompletion completionBlock) {
    runImport(
        [movieId, movieInfo](const Context& context, RemovedFiles& removedFiles) {
            // At least one known key must be present, and "langs", if present, must be an array;
            // otherwise nothing is written.
            if (!movieInfo.is_object()) return false;
            static constexpr const char* kKeys[] = {"description", "imdb_rating", "recommend", "trailer", "langs"};
            if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return movieInfo.contains(k); }))
                return false;
            const auto& langs = member(movieInfo, "langs");
            if (movieInfo.contains("langs") && !langs.is_array()) return false;
            auto title = storedTitle(movieId, 0, context);
            if (!title) return false;

            title->setDesc(text(movieInfo, "description"));
            title->setImdbRating(lenient::floatValue(member(movieInfo, "imdb_rating")));
            title->setRecommended(recommendedText(member(movieInfo, "recommend")));
            title->setTrailerId(text(movieInfo, "trailer"));

            // A movie always has one group numbered 0 with one unit numbered 0; any other units in
            // that group are deleted.
            auto group = groupOf(title, 0, context);
            auto leftovers = group->videoUnits();
            auto unit = fetchOrCreateOneObjectWithPredicate<VideoUnitEntity>(
                NSKeyPath("videoGroup") == group && NSKeyPath("number") == 0, context);
            unit->setVideoGroup(group);
            unit->setNumber(0);
            removeFrom(leftovers, unit);
            deleteLeftovers(leftovers, context, removedFiles);
            if (unit->languagesStored() != true) unit->setLanguagesStored(true);
            // When "langs" is absent, the null value skips the loop and every existing version is
            // switched off.
            importLanguages(unit, langs, context);
            return true;
        },
        std::move(completionBlock));
}

void DataManagerDetails::saveShowDetails(std::optional<std::int64_t> showId, std::optional<std::int64_t> seasonNumber,
                                         const json& showInfo, DetailImportCompletion completionBlock) {
    runImport(
        [showId, seasonNumber, showInfo](const Context& context, RemovedFiles& removedFiles) {
            // Without a season number there is no group to write into, so the answer is refused.
            if (!showInfo.is_object() || !seasonNumber) return false;
            const auto& thumbs = member(showInfo, "thumbs");
            if (!thumbs.is_object() && !thumbs.is_array()) return false;
            auto title = storedTitle(showId, 1, context);
            if (!title) return false;

            auto banner = text(showInfo, "banner");
            // Falls back to "banner_2" when "banner" is missing or empty.
            title->setBannerURL(banner && !banner->empty() ? banner : text(showInfo, "banner_2"));
            title->setDesc(text(showInfo, "description"));

            // Episode number (the member name) -> picture; an array counts from 0.
            std::vector<std::pair<std::string, const json*>> episodes;
            if (thumbs.is_object()) {
                // Object members keep their names as episode numbers, while array items are named
                // "0", "1" and so on.
                for (auto it = thumbs.begin(); it != thumbs.end(); ++it) episodes.emplace_back(it.key(), &it.value());
            } else {
                for (std::size_t i = 0; i < thumbs.size(); ++i) episodes.emplace_back(std::to_string(i), &thumbs[i]);
            }
            const auto& titles = member(showInfo, "titles");

            auto group = groupOf(title, *seasonNumber, context);
            auto leftovers = group->videoUnits();
            // One unit per episode number. Units of the season not named in "thumbs" are deleted
            // afterwards.
            for (const auto& [name, picture] : episodes) {
                const auto number = lenient::integerValue(name);
                auto unit = fetchOrCreateOneObjectWithPredicate<VideoUnitEntity>(
                    NSKeyPath("videoGroup") == group && NSKeyPath("number") == number, context);
                unit->setVideoGroup(group);
                unit->setTitle(lenient::stringValue(episodeTitle(titles, name)));
                unit->setNumber(number);
                unit->setThumbURL(lenient::stringValue(*picture));
                removeFrom(leftovers, unit);
            }
            deleteLeftovers(leftovers, context, removedFiles);
            return true;
        },
        std::move(completionBlock));
}

void DataManagerDetails::saveArtistDetails(std::optional<std::int64_t> artistId, std::int64_t videoGroup,
                                           const json& artistInfo, DetailImportCompletion completionBlock) {
    runImport(
        [artistId, videoGroup, artistInfo](const Context& context, RemovedFiles& removedFiles) {
            // Only a "videos" array is accepted; non-object items in it are skipped.
            if (!artistInfo.is_object()) return false;
            const auto& videos = member(artistInfo, "videos");
            if (!videos.is_array()) return false;
            auto title = storedTitle(artistId, 2, context);
            if (!title) return false;

            title->setBannerURL(text(artistInfo, "banner"));
            auto group = groupOf(title, videoGroup, context);
            auto leftovers = group->videoUnits();
            for (const auto& video : videos) {
                if (!video.is_object()) continue;
                const auto id = lenient::integerValue(member(video, "id"));
                auto unit = fetchOrCreateOneObjectWithPredicate<VideoUnitEntity>(
                    NSKeyPath("videoGroup") == group && NSKeyPath("remoteId") == id, context);
                unit->setVideoGroup(group);
                unit->setRemoteId(id);
                unit->setTitle(text(video, "name"));
                unit->setThumbURL(text(video, "pic"));
                unit->setYear(lenient::integerValue(member(video, "year")));
                if (unit->languagesStored() != true) unit->setLanguagesStored(true);

                // Each video gets a single English version keyed by the video's own id; any other
                // versions of the unit are switched off.
                auto language = fetchOrCreateOneObjectWithPredicate<LanguageEntity>(
                    NSKeyPath("videoUnit") == unit && NSKeyPath("remoteId") == id, context);
                language->setRemoteId(id);
                language->setName(std::string("en"));
                language->setIsActive(true);
                language->setVkLink(text(video, "link"));
                language->setVideoUnit(unit);
                for (const auto& other : unit->languages())
                    if (other->objectID() != language->objectID()) other->setIsActive(false);
                removeFrom(leftovers, unit);
            }
            deleteLeftovers(leftovers, context, removedFiles);
            return true;
        },
        std::move(completionBlock));
}

void DataManagerDetails::saveEpisodeDetails(const std::shared_ptr<VideoUnitEntity>& episode, const json& details,
                                            DetailImportCompletion completionBlock) {
    // A non-array reports false and an empty array reports true, both synchronously and without
    // touching the store.
    if (!details.is_array() || details.empty()) {
        if (completionBlock) completionBlock(details.is_array());
        return;
    }
    if (!episode) {
        // A missing episode reports false asynchronously on the main queue.
        if (completionBlock) dispatch_async(dispatch_get_main_queue(), [completionBlock] { completionBlock(false); });
        return;
    }
    // Only the object ID crosses into the background context, where the unit is fetched again.
    const auto episodeID = episode->objectID();
    runImport(
        [episodeID, details](const Context& context, RemovedFiles&) {
            auto unit = std::dynamic_pointer_cast<VideoUnitEntity>(context->objectWithID(episodeID));
            // A unit deleted since the request was made refuses the answer.
            if (!unit || unit->isDeleted()) return false;
            if (unit->languagesStored() != true) unit->setLanguagesStored(true);
            importLanguages(unit, details, context);
            return true;
        },
        std::move(completionBlock));
}
