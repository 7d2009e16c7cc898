/*
 * A shared client that turns each catalogue-server endpoint into one request through a single
 * RequestsManager built on effectiveServerAddress(kBaseURL). Notifications and settings go to
 * fixed addresses. The database and detail endpoints are joined to the server root held by
 * SettingsManager through actualURLforPath; while no root is known they send nothing and answer
 * noServerRootError on the main queue. Each answer is checked for the shape its caller expects,
 * and any other shape becomes parseError. The rating call sends a request whose answer is dropped.
 */
#include "Managers/DataSynchronizer.h"

#include "Foundation/Dispatch.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/Singleton.h"
#include "Helpers/PlatformSeams.h"
#include "Managers/SettingsManager.h"
#include "Network/URLUtilities.h"

namespace {

// An absent id is still sent, as an empty string, so the parameter is always present: 42 gives 42,
// nullopt gives "".
nlohmann::json numberOrEmpty(const std::optional<std::int64_t>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json("");
}

// The block answered with nothing and the error on the main queue, as after a request.
template <typename Block>
void failLater(Block block, NSError error) {
    // A null block queues nothing. Dispatching instead of calling at once means the block never
    // runs before the caller's call has returned, the same timing a real request has.
    if (!block) return;
    dispatch_async(dispatch_get_main_queue(),
                   [block = std::move(block), error = std::move(error)] { block(std::nullopt, error); });
}

}  // namespace

std::shared_ptr<DataSynchronizer> DataSynchronizer::shared() { return SharedInstance<DataSynchronizer>::get(); }

DataSynchronizer::DataSynchronizer()
    : _requestManager(RequestsManager::initWithBaseURL(effectiveServerAddress(kBaseURL))) {}

NSError DataSynchronizer::parseError() const {
    return NSError::make(NSBundle::mainBundle().bundleIdentifier(), 0, {{"reason", "Parse Error"}});
}

NSError DataSynchronizer::noServerRootError() const {
    return NSError::make(
        NSURLErrorDomain, NSURLErrorBadURL,
        {{"reason", "No Server Root"}, {NSLocalizedDescriptionKey, "No server address is known yet."}});
}

std::optional<std::string> DataSynchronizer::actualURLforPath(const std::string& path) const {
    auto root = SettingsManager::shared()->settingsServerURL();
    if (!root) return std::nullopt;
    return *root + "/" + path;
}

void DataSynchronizer::getNotificationsWithResultBlock(JSONBlock block) {
    // parseError is built once when the request is sent and captured, not when the answer arrives.
    _requestManager->sendGetRequestWithURL(effectiveServerAddress(kNotificationsURL), nullptr,
                                           [block = std::move(block), error = parseError()](
                                               std::optional<nlohmann::json> value, std::optional<NSError> failure) {
                                               if (!block) return;
                                               // A transport failure goes to the block as it is,
                                               // before any shape check.
                                               if (failure) return block(std::nullopt, failure);
                                               // Any other answer, such as an object or no value,
                                               // becomes parseError.
                                               if (value && value->is_array())
                                                   return block(std::move(value), std::nullopt);
                                               block(std::nullopt, error);
                                           });
}

void DataSynchronizer::getApplicationSettingsWithCallback(JSONBlock block) {
    _requestManager->sendGetRequestWithURL(
        effectiveServerAddress(kInitSettingsURL), nullptr,
        [block = std::move(block), error = parseError()](std::optional<nlohmann::json> value,
                                                         std::optional<NSError> failure) {
            if (!block) return;
            if (failure) return block(std::nullopt, failure);
            // The root names where every later request and page goes: only an
            // http(s) address with a host is taken.
            if (value && value->is_object() && SettingsManager::isAcceptableServerRoot(*value)) {
                return block(std::move(value), std::nullopt);
            }
            block(std::nullopt, error);
        });
}

void DataSynchronizer::getDataBaseFileModificationDate(HeadersBlock block) {
    auto url = actualURLforPath(std::string(kDataBasePath));
    // No request is made; the block gets noServerRootError later on the main queue.
    if (!url) return failLater(std::move(block), noServerRootError());
    _requestManager->sendHeadRequestWithURL(*url, nullptr, std::move(block));
}

void DataSynchronizer::getDataBaseFile(FileBlock block) {
    auto url = actualURLforPath(std::string(kDataBasePath));
    if (!url) return failLater(std::move(block), noServerRootError());
    const std::string library = NSFileManager::defaultManager().libraryPath();
    // The last argument caps the download at kMaxDataBaseFileSize.
    _requestManager->downloadFileWithURL(
        *url, library, std::string(kDataBaseFileName),
        [block = std::move(block)](std::optional<std::string> filePath, std::optional<NSError> error) {
            // The file is marked only when the download succeeded and a path came back; the block
            // gets the path and error unchanged either way.
            if (!error && filePath) NSFileManager::defaultManager().setExcludedFromBackup(*filePath);
            if (block) block(std::move(filePath), std::move(error));
        },
        kMaxDataBaseFileSize);
}

void DataSynchronizer::getDetails(const std::string& path, nlohmann::json params, JSONBlock block) {
    auto url = actualURLforPath(path);
    if (!url) return failLater(std::move(block), noServerRootError());
    _requestManager->sendGetRequestWithURL(*url, params,
                                           [block = std::move(block), error = parseError()](
                                               std::optional<nlohmann::json> value, std::optional<NSError> failure) {
                                               if (!block) return;
                                               // An empty or unreadable answer is a failure, never an empty success.
                                               if (!failure && !value) return block(std::nullopt, error);
                                               block(std::move(value), std::move(failure));
                                           });
}

void DataSynchronizer::getMovieDetailsWithId(std::optional<std::int64_t> movieId, JSONBlock block) {
    // Sends {"id": 42}, or {"id": ""} when no id is given.
    getDetails(std::string(kMovieDetailsPath), {{"id", numberOrEmpty(movieId)}}, std::move(block));
}

void DataSynchronizer::getShowDetailsWithId(std::optional<std::int64_t> showId,
                                            std::optional<std::int64_t> seasonNumber, JSONBlock block) {
    getDetails(std::string(kShowDetailsPath), {{"id", numberOrEmpty(showId)}, {"season", numberOrEmpty(seasonNumber)}},
               std::move(block));
}

void DataSynchronizer::getArtisDetailsWithId(std::optional<std::int64_t> artistId, std::int64_t videoGroup,
                                             JSONBlock block) {
    // Group 1 "Other", 2 "Concerts", 3 "Clips" are types 3, 2, 1 on the server.
    std::int64_t type = 1;
    if (videoGroup == 2) type = 2;
    if (videoGroup == 1) type = 3;
    getDetails(std::string(kMusicDetailsPath), {{"id", numberOrEmpty(artistId)}, {"type", type}}, std::move(block));
}

void DataSynchronizer::getEpisodeDetailsForTVShow(std::optional<std::int64_t> showId,
                                                  std::optional<std::int64_t> seasonNumber,
                                                  std::optional<std::int64_t> episodeNumber, JSONBlock block) {
    getDetails(std::string(kEpisodeDetailsPath),
               {{"h", numberOrEmpty(showId)}, {"u", numberOrEmpty(seasonNumber)}, {"y", numberOrEmpty(episodeNumber)}},
               std::move(block));
}

void DataSynchronizer::updateArtworkRating(std::optional<std::int64_t> artworkId, ArtworkType atrworkType) {
    // A type whose text is empty sends nothing.
    if (artworkTypeText(atrworkType).empty()) return;
    auto url = actualURLforPath(std::string(kRatingPath));
    // Without a server root the rating is dropped silently; there is no callback to tell.
    if (!url) return;
    // A missing device identifier is sent as an empty string.
    const auto udid = currentDeviceFacts().uniqueDeviceIdentifier;
    nlohmann::json params = {{"udid", udid.value_or("")},
                             {"id", numberOrEmpty(artworkId)},
                             {"type", std::string(artworkTypeText(atrworkType))}};
    // A null completion: the answer and any error are discarded.
    _requestManager->sendGetRequestWithURL(*url, params, nullptr);
}
