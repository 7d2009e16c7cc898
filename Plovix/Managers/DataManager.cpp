#include "DataManager.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Lenient.h"
#include "Foundation/Singleton.h"

namespace {

constexpr int kMovieType = 0;
constexpr int kTVShowType = 1;
constexpr int kMusicType = 2;

// Music artists always have their three groups.
constexpr std::int64_t kMusicGroupsCount = 3;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Looks each genre up once per save; title imports never create genres.
class GenreCache {
public:
    explicit GenreCache(std::shared_ptr<NSManagedObjectContext> context) : _context(std::move(context)) {}
    std::shared_ptr<CategoryEntity> genre(std::int64_t remoteId) {
        auto it = _genres.find(remoteId);
        if (it != _genres.end()) return it->second;
        auto found = fetchOneObjectWithPredicate<CategoryEntity>(NSKeyPath("remoteId") == remoteId, _context);
        _genres.emplace(remoteId, found);
        return found;
    }

private:
    std::shared_ptr<NSManagedObjectContext> _context;
    std::unordered_map<std::int64_t, std::shared_ptr<CategoryEntity>> _genres;
};

// "3#7#" links 3 and 7; empty or non-numeric pieces are skipped rather than
// read as genre 0.
void linkGenres(const std::shared_ptr<ArtworkEntity>& artwork, const nlohmann::json& cats, GenreCache& genres) {
    if (!cats.is_string()) return;
    const auto& text = cats.get_ref<const std::string&>();
    std::size_t start = 0;
    while (true) {
        auto hash = text.find('#', start);
        auto piece = std::string_view(text).substr(start, hash == std::string::npos ? std::string::npos : hash - start);
        if (auto remoteId = DataManagerLeadingInteger(piece)) {
            if (auto genre = genres.genre(*remoteId)) genre->addArtworksObject(artwork);
        }
        if (hash == std::string::npos) break;
        start = hash + 1;
    }
}

}  // namespace

std::optional<std::int64_t> DataManagerLeadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    return lenient::integerValue(text);
}

std::shared_ptr<DataManager> DataManager::shared() { return SharedInstance<DataManager>::get(); }

void DataManager::saveCategories(const nlohmann::json& genres, CompletionBlock completionBlock) {
    // A value that is not an object imports nothing, but still saves.
    auto list = std::make_shared<const nlohmann::json>(genres.is_object() ? genres : nlohmann::json::object());
    MagicalRecord::saveWithBlock(
        [list](const std::shared_ptr<NSManagedObjectContext>& localContext) {
            for (const auto& [name, value] : list->items()) {
                auto remoteId = DataManagerLeadingInteger(name);
                if (!remoteId) continue;
                auto genre =
                    fetchOrCreateOneObjectWithPredicate<CategoryEntity>(NSKeyPath("remoteId") == *remoteId, localContext);
                if (!genre) continue;
                genre->setRemoteId(*remoteId);
                genre->setTitle(lenient::stringValue(value));
            }
        },
        [completionBlock = std::move(completionBlock)](bool success, std::optional<NSError> error) {
            if (completionBlock) completionBlock(success, success ? std::nullopt : std::move(error));
        });
}

void DataManager::saveTVShows(const nlohmann::json& items, OperationCallback operationCallback,
                              CompletionBlock completionBlock) {
    saveArtworks(kTVShowType, items, std::move(operationCallback), std::move(completionBlock));
}

void DataManager::saveMovies(const nlohmann::json& items, OperationCallback operationCallback,
                             CompletionBlock completionBlock) {
    saveArtworks(kMovieType, items, std::move(operationCallback), std::move(completionBlock));
}

void DataManager::saveMusic(const nlohmann::json& items, OperationCallback operationCallback,
                            CompletionBlock completionBlock) {
    saveArtworks(kMusicType, items, std::move(operationCallback), std::move(completionBlock));
}

void DataManager::saveArtworks(int type, const nlohmann::json& items, OperationCallback operationCallback,
                               CompletionBlock completionBlock) {
    if (!items.is_array() || items.empty()) {
        if (completionBlock) completionBlock(true, std::nullopt);
        return;
    }
    auto list = std::make_shared<const nlohmann::json>(items);
    MagicalRecord::saveWithBlock(
        [type, list, operationCallback = std::move(operationCallback)](
            const std::shared_ptr<NSManagedObjectContext>& localContext) {
            // One fetch of the type, then matching in memory; the first stored
            // title of an id wins, as a first match would.
            std::unordered_map<std::int64_t, std::shared_ptr<ArtworkEntity>> stored;
            for (auto& artwork : MR_findAllWithPredicate<ArtworkEntity>(NSKeyPath("type") == type, localContext)) {
                if (auto remoteId = artwork->remoteId()) stored.emplace(*remoteId, std::move(artwork));
            }
            GenreCache genres(localContext);
            const auto mainQueue = dispatch_get_main_queue();

            for (const auto& item : *list) {
                // An item that is not an object writes nothing but still counts as done.
                if (item.is_object()) {
                    const std::int64_t remoteId = lenient::integerValue(lenient::member(item, "id"));
                    auto& artwork = stored[remoteId];
                    if (!artwork) artwork = MR_createInContext<ArtworkEntity>(localContext);
                    if (artwork) {
                        artwork->setRemoteId(remoteId);
                        artwork->setIsActive(lenient::boolValue(lenient::member(item, "active")));
                        artwork->setType(type);
                        artwork->setPosterURL(lenient::stringValue(lenient::member(item, "poster")));
                        artwork->setTitle(lenient::stringValue(lenient::member(item, "title")));
                        artwork->setRating(lenient::integerValue(lenient::member(item, "rating")));
                        switch (type) {
                            case kTVShowType:
                                artwork->setSeasonsCount(lenient::integerValue(lenient::member(item, "seasons")));
                                artwork->setHasZeroSeason(lenient::boolValue(lenient::member(item, "zero_season")));
                                break;
                            case kMovieType:
                                artwork->setImdbRating(lenient::floatValue(lenient::member(item, "imdb_rating")));
                                artwork->setYear(lenient::stringValue(lenient::member(item, "year")));
                                break;
                            default:
                                artwork->setSeasonsCount(kMusicGroupsCount);
                                break;
                        }
                        if (type != kMusicType) linkGenres(artwork, lenient::member(item, "cats"), genres);
                    }
                }
                if (operationCallback) dispatch_async(mainQueue, operationCallback);
            }
        },
        [completionBlock = std::move(completionBlock)](bool success, std::optional<NSError> error) {
            if (completionBlock) completionBlock(success, success ? std::nullopt : std::move(error));
        });
}
