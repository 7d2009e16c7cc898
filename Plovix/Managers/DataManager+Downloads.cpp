/*
 * Keeps the store side of the download queue and of downloaded files. ArtworkStatusInfo turns a
 * language version into the {"type", "id"} dictionary and back, using the type of the title the
 * version's unit belongs to. Writing a record, deleting one and finishing a download all work on
 * the default context and end in saveDownloadChanges. That function saves through to the file, and
 * when the save fails it drops or refreshes the objects it was given. Removing files runs in a
 * background save that finds each version with languageWithStatusInfo.
 */
#include "Managers/DataManager+Downloads.h"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/DownloadEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/QualityEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "CoreData/MagicalRecord.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"

namespace {
// A missing number prints as "(null)". For example, a unit with no group gives "Season (null).
// Episode 3. (EN)".
std::string numberText(std::optional<std::int64_t> n) { return n ? std::to_string(*n) : std::string("(null)"); }
}  // namespace

std::string uppercaseText(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the device locale, so rules specific to one
    // language, such as the Turkish dotted i, never apply.
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

nlohmann::json ArtworkStatusInfo::toJSON() const { return {{"type", type}, {"id", languageId}}; }

std::optional<ArtworkStatusInfo> ArtworkStatusInfo::fromJSON(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto type = value.find("type");
    auto id = value.find("id");
    // Both keys must hold integers. A float or text id gives nothing rather than a truncated
    // value.
    if (type == value.end() || id == value.end() || !type->is_number_integer() || !id->is_number_integer())
        return std::nullopt;
    return ArtworkStatusInfo{artworkTypeFrom(type->get<std::int64_t>()), id->get<std::int64_t>()};
}

std::optional<ArtworkStatusInfo> ArtworkStatusInfo::ofLanguage(const LanguageEntity& language) {
    auto unit = language.videoUnit();
    auto artwork = unit ? unit->artworkEntity() : nullptr;
    if (!artwork) return std::nullopt;
    // A version with no remote id is named by id 0.
    return ArtworkStatusInfo{artworkTypeFrom(artwork->type()), language.remoteId().value_or(0)};
}

std::optional<std::string> DataManagerDownloads::subtitleForLanguage(const LanguageEntity& language) {
    auto unit = language.videoUnit();
    auto artwork = unit ? unit->artworkEntity() : nullptr;
    if (!artwork) return std::nullopt;
    auto group = unit->videoGroup();
    auto groupNumber = group ? group->number() : std::nullopt;
    // A missing type reads as 0 and gives no subtitle. For example, type 1 with group 2, unit 5
    // and language "english" gives "Season 2. Episode 5. (ENGLISH)".
    switch (artwork->type().value_or(0)) {
        case 1:
            return fmt::format("Season {}. Episode {}. ({})", numberText(groupNumber), numberText(unit->number()),
                               uppercaseText(language.name().value_or("(null)")));
        case 2:
            return fmt::format("{}. {}", ArtworkEntity::musicGroupTitle(groupNumber), unit->title().value_or("(null)"));
        default:
            return std::nullopt;
    }
}

std::shared_ptr<DownloadEntity> DataManagerDownloads::saveDownloadEntityFromQuality(
    const std::shared_ptr<QualityEntity>& quality, bool waitingByLimit) {
    auto context = MR_defaultContext();
    auto language = quality ? quality->language() : nullptr;
    auto unit = language ? language->videoUnit() : nullptr;
    auto artwork = unit ? unit->artworkEntity() : nullptr;
    // The whole chain from quality through language and unit to the title must exist, and so must
    // the default context.
    if (!context || !artwork) return nullptr;
    const auto languageId = language->remoteId();
    const auto type = artwork->type();
    // The record is keyed by language id and type, so queuing the same version again rewrites its
    // one record. Every field below is overwritten, the creation date included.
    auto record = fetchOrCreateOneObjectWithPredicate<DownloadEntity>(
        NSKeyPath("languageId") == languageId && NSKeyPath("artworkType") == type, context);
    if (!record) return nullptr;
    record->setLanguageId(languageId);
    record->setArtworkType(type);
    record->setCreateDate(NSDate::date());
    record->setFileSize(quality->fileSize());
    record->setFileURL(quality->directURL());
    record->setQualityGrade(quality->grade());
    record->setTitle(artwork->title());
    record->setSubtitle(subtitleForLanguage(*language));
    record->setThumbURL(artwork->posterURL());
    record->setWaitingByLimit(waitingByLimit);
    // A queued download must survive the process being killed a moment later.
    if (!saveDownloadChanges({record}, "a queued download")) return nullptr;
    return record;
}

bool DataManagerDownloads::removeDownloadEntity(const std::shared_ptr<DownloadEntity>& entity) {
    // Only a record of the default context is deleted, because saveDownloadChanges saves only that
    // context. A record from another context gives false and stays.
    if (!entity || entity->managedObjectContext() != MR_defaultContext()) return false;
    MR_defaultContext()->deleteObject(entity);
    return saveDownloadChanges({entity}, "the removal of a download");
}

bool DataManagerDownloads::saveFinishedDownload(const std::shared_ptr<DownloadEntity>& record,
                                                const std::shared_ptr<LanguageEntity>& language) {
    auto context = MR_defaultContext();
    if (!record || !context) return false;
    if (language) {
        language->setIsDownloaded(true);
        // A record with no quality grade marks the version with grade 0.
        language->setDownloadedQualityGrade(record->qualityGrade().value_or(0));
        language->setDownloadedDate(NSDate::date());
        language->setDownloadedGroupTitle(language->downloadedFileGroupTitle());
    }
    // The deletion and the language's new flags go into one save. A refused save therefore rolls
    // back both, and a null language is skipped there.
    context->deleteObject(record);
    return saveDownloadChanges({record, language}, "a finished download");
}

bool DataManagerDownloads::saveDownloadChanges(const std::vector<std::shared_ptr<NSManagedObject>>& changed,
                                               std::string_view what) {
    auto context = MR_defaultContext();
    std::optional<NSError> error;
    // With no default context nothing is saved, and the log says "no store".
    if (context && MR_saveToPersistentStoreAndWait(context, &error)) return true;
    PLog("DataManager", "Could not store {}: {}", what, error ? error->localizedDescription() : "no store");
    if (!context) return false;
    for (const auto& object : changed) {
        if (!object || object->managedObjectContext() != context) continue;
        // A new object is deleted so that a later save cannot write it. An existing object is
        // refreshed without merging, which throws its pending changes away.
        if (object->isInserted())
            context->deleteObject(object);
        else
            context->refreshObject(object, false);
    }
    return false;
}

std::shared_ptr<LanguageEntity> DataManagerDownloads::languageWithStatusInfo(
    const ArtworkStatusInfo& info, const std::shared_ptr<NSManagedObjectContext>& context) {
    // The match goes through unit, group and title, so a version missing any link of that path is
    // never found.
    return fetchOneObjectWithPredicate<LanguageEntity>(
        NSKeyPath("remoteId") == info.languageId &&
            NSKeyPath("videoUnit.videoGroup.artwork.type") == static_cast<std::int64_t>(info.type),
        context);
}

void DataManagerDownloads::postRemoveNotifications(const std::vector<ArtworkStatusInfo>& removed) {
    // Each notification is posted on the calling thread, in the order of the list.
    for (const auto& info : removed)
        NSNotificationCenter::defaultCenter().postNotificationNameWithObjectValue(
            std::string(kSuccessfulRemoveNotification), info.toJSON());
}

void DataManagerDownloads::removeDownloadedFilesForLanguages(const std::vector<ArtworkStatusInfo>& languages,
                                                             std::function<void()> completion) {
    MagicalRecord::saveWithBlock(
        [languages](const std::shared_ptr<NSManagedObjectContext>& localContext) {
            // This runs in the save's background context, and each file is removed before the save
            // ends.
            for (const auto& info : languages) {
                auto language = languageWithStatusInfo(info, localContext);
                if (!language) continue;
                language->setIsDownloaded(false);
                // The downloaded flag is cleared even when the version has no file path.
                if (auto path = language->downloadedVideoPath())
                    NSFileManager::defaultManager().removeItemAtPath(*path);
                // Observers that react at once find the file gone.
                dispatch_async(dispatch_get_main_queue(), [info] { postRemoveNotifications({info}); });
            }
        },
        [completion](bool, std::optional<NSError>) {
            // The completion ignores success and error, and it is called in either case.
            if (completion) completion();
        });
}
