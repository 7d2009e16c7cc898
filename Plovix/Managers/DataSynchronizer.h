#pragma once
// The one catalogue-server client: every endpoint, joined to the server root
// named by the stored settings.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Constants/ServerConstants.h"
#include "Managers/RequestsManager.h"
#include "Models/ArtworkType.h"

struct NSError;

class DataSynchronizer : public std::enable_shared_from_this<DataSynchronizer> {
public:
    using JSONBlock = RequestsManager::JSONCompletion;
    using HeadersBlock = RequestsManager::HeadCompletion;
    using FileBlock = RequestsManager::DownloadCompletion;

    static std::shared_ptr<DataSynchronizer> shared();
    // Creates requestManager with kBaseURL (after the server override).
    DataSynchronizer();

    // (array, nil) or (nil, error); any other answer is parseError.
    void getNotificationsWithResultBlock(JSONBlock block);
    // (object, nil) or (nil, error); an object whose "srv" is not an http(s)
    // address with a host is refused with parseError too.
    void getApplicationSettingsWithCallback(JSONBlock block);
    void getDataBaseFileModificationDate(HeadersBlock block);
    // Downloads the archive to ".db.zip" in the library folder.
    void getDataBaseFile(FileBlock block);
    // The detail answers; an empty or non-JSON body is parseError.
    void getMovieDetailsWithId(std::optional<std::int64_t> movieId, JSONBlock block);
    void getShowDetailsWithId(std::optional<std::int64_t> showId, std::optional<std::int64_t> seasonNumber,
                              JSONBlock block);
    void getArtisDetailsWithId(std::optional<std::int64_t> artistId, std::int64_t videoGroup, JSONBlock block);
    void getEpisodeDetailsForTVShow(std::optional<std::int64_t> showId, std::optional<std::int64_t> seasonNumber,
                                    std::optional<std::int64_t> episodeNumber, JSONBlock block);
    // Answer and error are dropped. Types other than 0, 1, 2 send nothing.
    void updateArtworkRating(std::optional<std::int64_t> artworkId, ArtworkType atrworkType);

    // "<server root>/<path>"; nothing while no server root is known.
    std::optional<std::string> actualURLforPath(const std::string& path) const;
    // {domain: bundle identifier, code: 0, userInfo: {"reason": "Parse Error"}}
    NSError parseError() const;
    // The error of an endpoint asked before any server root is known.
    NSError noServerRootError() const;

    const std::shared_ptr<RequestsManager>& requestManager() const { return _requestManager; }

    static constexpr const char* kDataBaseFileName = ".db.zip";
    // Longest archive downloaded: a server sending more is cut off, so it
    // cannot fill the disk. A packed archive is barely longer than what it
    // unpacks to, and more than that is refused when unpacking anyway.
    static constexpr std::uint64_t kMaxDataBaseFileSize = 520ULL << 20;

private:
    void getDetails(const std::string& path, nlohmann::json params, JSONBlock block);

    std::shared_ptr<RequestsManager> _requestManager;
};
