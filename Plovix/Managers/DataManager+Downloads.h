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

#include <nlohmann/json_fwd.hpp>

#include "CoreData/NSManagedObject.h"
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

    nlohmann::json toJSON() const;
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
    // nullptr when the quality belongs to no title or the store refused it
    // (then nothing of it stays, in memory or in the file).
    std::shared_ptr<DownloadEntity> saveDownloadEntityFromQuality(const std::shared_ptr<QualityEntity>& quality,
                                                                  bool waitingByLimit);
    // Deletes a record of the default context and saves through to the file;
    // false, the record kept, when the store refused.
    [[nodiscard]] bool removeDownloadEntity(const std::shared_ptr<DownloadEntity>& entity);
    // In one save: the language version (when there is one) is marked
    // downloaded in the record's quality and the record goes. False, nothing
    // changed, when the store refused.
    [[nodiscard]] static bool saveFinishedDownload(const std::shared_ptr<DownloadEntity>& record,
                                                   const std::shared_ptr<LanguageEntity>& language);
    // Saves the default context through to the file. When the store refuses,
    // the failure is logged with `what` and the objects go back to what the
    // store holds (a new one is dropped): no refused change waits in memory
    // for a later save to write it.
    [[nodiscard]] static bool saveDownloadChanges(const std::vector<std::shared_ptr<NSManagedObject>>& changed,
                                                  std::string_view what);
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
