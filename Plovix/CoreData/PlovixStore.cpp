/*
 * Builds the whole Core Data schema in code, registers one C++ factory per entity name, works out
 * where the SQLite file lives, and opens the store. setupPlovixStore is the entry point. It runs
 * the steps in a fixed order: factories, then the default model, then the auto-migrating store at
 * PlovixStorePath. Entity names appear as string literals in two places here and in each class's
 * entityName(), and all of them have to agree.
 */
#include "PlovixStore.h"

#include "Categories/NSBundle+AppInfo.h"
#include "Entities/ArtworkEntity.h"
#include "Entities/CategoryEntity.h"
#include "Entities/DownloadEntity.h"
#include "Entities/LanguageEntity.h"
#include "Entities/QualityEntity.h"
#include "Entities/VideoGroupEntity.h"
#include "Entities/VideoUnitEntity.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"

// The model is stamped with kPlovixModelVersion. Within each entity, attributes and then to-one
// relationships are declared in the order that the entity's Slot enum numbers them. Every
// relationship names its inverse, and each pair names the other side, such as categories with
// artworks.
std::shared_ptr<NSManagedObjectModel> PlovixManagedObjectModel() {
    auto model = std::make_shared<NSManagedObjectModel>(kPlovixModelVersion);
    // viewedGroupNumber is the only attribute in the model given a default, -1; the index pairs
    // type with remoteId.
    model->addEntity("ArtworkEntity")
        .attribute("remoteId", NSAttributeType::Integer64)
        .attribute("type", NSAttributeType::Integer64)
        .attribute("title", NSAttributeType::String)
        .attribute("posterURL", NSAttributeType::String)
        .attribute("isActive", NSAttributeType::Boolean)
        .attribute("rating", NSAttributeType::Integer64)
        .attribute("imdbRating", NSAttributeType::Float)
        .attribute("year", NSAttributeType::String)
        .attribute("hasZeroSeason", NSAttributeType::Boolean)
        .attribute("seasonsCount", NSAttributeType::Integer64)
        .attribute("desc", NSAttributeType::String)
        .attribute("recommended", NSAttributeType::String)
        .attribute("trailerId", NSAttributeType::String)
        .attribute("bannerURL", NSAttributeType::String)
        .attribute("inFavorites", NSAttributeType::Boolean)
        .attribute("addedToFavoriteDate", NSAttributeType::Date)
        .attribute("viewedGroupNumber", NSAttributeType::Integer64, std::int64_t{-1})
        .toMany("categories", "CategoryEntity", "artworks")
        .toMany("videoGroups", "VideoGroupEntity", "artwork")
        .index({"type", "remoteId"});
    model->addEntity("CategoryEntity")
        .attribute("remoteId", NSAttributeType::Integer64)
        .attribute("title", NSAttributeType::String)
        .toMany("artworks", "ArtworkEntity", "categories")
        .index({"remoteId"});
    // The index leads with the to-one artwork, so it covers the groups of one title ordered by
    // number.
    model->addEntity("VideoGroupEntity")
        .attribute("number", NSAttributeType::Integer64)
        .toOne("artwork", "ArtworkEntity", "videoGroups")
        .toMany("videoUnits", "VideoUnitEntity", "videoGroup")
        .index({"artwork", "number"});
    // Two indexes cover finding a unit within its group either by number or by remoteId.
    model->addEntity("VideoUnitEntity")
        .attribute("number", NSAttributeType::Integer64)
        .attribute("remoteId", NSAttributeType::Integer64)
        .attribute("title", NSAttributeType::String)
        .attribute("thumbURL", NSAttributeType::String)
        .attribute("year", NSAttributeType::Integer64)
        .attribute("languagesStored", NSAttributeType::Boolean)
        .attribute("currentPlayback", NSAttributeType::Double)
        .attribute("initialPlayback", NSAttributeType::Double)
        .toOne("videoGroup", "VideoGroupEntity", "videoUnits")
        .toMany("languages", "LanguageEntity", "videoUnit")
        .index({"videoGroup", "number"})
        .index({"videoGroup", "remoteId"});
    // remoteId is indexed on its own as well as within a video unit, so a language can be looked
    // up without knowing its unit.
    model->addEntity("LanguageEntity")
        .attribute("remoteId", NSAttributeType::Integer64)
        .attribute("name", NSAttributeType::String)
        .attribute("isActive", NSAttributeType::Boolean)
        .attribute("vkLink", NSAttributeType::String)
        .attribute("isDownloaded", NSAttributeType::Boolean)
        .attribute("downloadedDate", NSAttributeType::Date)
        .attribute("downloadedQualityGrade", NSAttributeType::Integer64)
        .attribute("downloadedGroupTitle", NSAttributeType::String)
        .attribute("parseError", NSAttributeType::Boolean)
        .attribute("parseNetworkError", NSAttributeType::Integer64)
        .toOne("videoUnit", "VideoUnitEntity", "languages")
        .toMany("qualities", "QualityEntity", "language")
        .index({"videoUnit", "remoteId"})
        .index({"remoteId"});
    // name is declared at slot 4 before the to-one language, so language falls at slot 5 as
    // QualityEntity's Slot expects.
    model->addEntity("QualityEntity")
        .attribute("grade", NSAttributeType::Integer64)
        .attribute("directURL", NSAttributeType::String)
        .attribute("fileSize", NSAttributeType::Double)
        .attribute("videoSize", NSAttributeType::String)
        .attribute("name", NSAttributeType::String)
        .toOne("language", "LanguageEntity", "qualities")
        .index({"language", "grade"});
    // No relationships: languageId and artworkType are plain integers indexed together.
    model->addEntity("DownloadEntity")
        .attribute("languageId", NSAttributeType::Integer64)
        .attribute("artworkType", NSAttributeType::Integer64)
        .attribute("createDate", NSAttributeType::Date)
        .attribute("fileURL", NSAttributeType::String)
        .attribute("fileSize", NSAttributeType::Double)
        .attribute("qualityGrade", NSAttributeType::Integer64)
        .attribute("title", NSAttributeType::String)
        .attribute("subtitle", NSAttributeType::String)
        .attribute("thumbURL", NSAttributeType::String)
        .attribute("waitingByLimit", NSAttributeType::Boolean)
        .attribute("downloadState", NSAttributeType::Integer64)
        .attribute("storedProgress", NSAttributeType::Double)
        .index({"languageId", "artworkType"});
    // ArtworkEntity names CategoryEntity and VideoGroupEntity before they are added, so finish()
    // is called only after the last addEntity.
    model->finish();
    return model;
}

// Each factory builds the subclass whose accessors match that entity; the name strings must equal
// those used in PlovixManagedObjectModel.
void registerPlovixEntityClasses() {
    NSManagedObject::registerEntityClass("ArtworkEntity", [] { return std::make_shared<ArtworkEntity>(); });
    NSManagedObject::registerEntityClass("CategoryEntity", [] { return std::make_shared<CategoryEntity>(); });
    NSManagedObject::registerEntityClass("VideoGroupEntity", [] { return std::make_shared<VideoGroupEntity>(); });
    NSManagedObject::registerEntityClass("VideoUnitEntity", [] { return std::make_shared<VideoUnitEntity>(); });
    NSManagedObject::registerEntityClass("LanguageEntity", [] { return std::make_shared<LanguageEntity>(); });
    NSManagedObject::registerEntityClass("QualityEntity", [] { return std::make_shared<QualityEntity>(); });
    NSManagedObject::registerEntityClass("DownloadEntity", [] { return std::make_shared<DownloadEntity>(); });
}

std::string PlovixStoreFolder() { return userPath(NSBundle::mainBundle()); }

// Appends kPlovixStoreName to the folder, so the store file sits directly inside
// PlovixStoreFolder.
std::string PlovixStorePath() {
    return NSStringByAppendingPathComponent(PlovixStoreFolder(), std::string(kPlovixStoreName));
}

// The returned optional carries the error reported by the store setup call, passed straight
// through.
std::optional<NSError> setupPlovixStore() {
    registerPlovixEntityClasses();
    // The setup call on the next line is given only a path, so the model must already be the
    // default before it runs.
    MagicalRecord::setDefaultModel(PlovixManagedObjectModel());
    return MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(PlovixStorePath());
}
