#pragma once
// The store side of downloads: the queue's records and the removal of
// downloaded files. DataManager takes these operations over by deriving from
// DataManagerDownloads; they keep no state, so any instance serves.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "CoreData/NSManagedObjectContext.h"
#include "Models/ArtworkType.h"

class DownloadEntity;
class LanguageEntity;
class QualityEntity;

inline constexpr std::string_view kSuccessfulRemoveNotification = "kSuccessfulRemoveNotification";

// A language version as downloads name it: its title's type and its id.
// Travels as the dictionary {"type": type, "id": language id}.
struct ArtworkStatusInfo {
    ArtworkType type = ArtworkTypeMovie;
    std::int64_t languageId = 0;

    nlohmann::json toJSON() const { return {{"type", type}, {"id", languageId}}; }
    static std::optional<ArtworkStatusInfo> fromJSON(const nlohmann::json& value);
    // Nothing when the version has no title.
    static std::optional<ArtworkStatusInfo> ofLanguage(const LanguageEntity& language);
    bool operator==(const ArtworkStatusInfo&) const = default;
};

class DataManagerDownloads {
public:
    virtual ~DataManagerDownloads() = default;

    // Writes (or rewrites) the record of the quality's language version and
    // saves it through to the store file. quality: of the default context;
    // nullptr when the quality belongs to no title.
    std::shared_ptr<DownloadEntity> saveDownloadEntityFromQuality(const std::shared_ptr<QualityEntity>& quality,
                                                                  bool waitingByLimit);
    // Deletes a record of the default context and saves through to the file.
    void removeDownloadEntity(const std::shared_ptr<DownloadEntity>& entity);
    // In one background save: each version named by type and id loses its
    // downloaded flag and its finished file, and kSuccessfulRemoveNotification
    // is posted for it. A version not in the store is skipped silently.
    void removeDownloadedFilesForLanguages(const std::vector<ArtworkStatusInfo>& languages,
                                           std::function<void()> completion = nullptr);

    // The version with this type and id in the context, or null.
    static std::shared_ptr<LanguageEntity> languageWithStatusInfo(
        const ArtworkStatusInfo& info, const std::shared_ptr<NSManagedObjectContext>& context);
    // Posts kSuccessfulRemoveNotification for each entry, in order (main thread).
    static void postRemoveNotifications(const std::vector<ArtworkStatusInfo>& removed);
    // "Season %@. Episode %@. (%@)", "%@. %@" or nothing, by the title's type.
    static std::optional<std::string> subtitleForLanguage(const LanguageEntity& language);
};

// Upper-cases text in the root locale (ICU): "français" -> "FRANÇAIS".
std::string uppercaseText(std::string_view text);
