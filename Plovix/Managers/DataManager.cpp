#include "DataManager.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Lenient.h"
#include "Foundation/Singleton.h"

namespace {

// Music artists always have their three groups.
constexpr std::int64_t kMusicGroupsCount = 3;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The integer at the start of a text (leading blanks and a sign allowed), or
// nothing when the text does not start with digits.
std::optional<std::int64_t> leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    return lenient::integerValue(text);
}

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
        if (auto remoteId = leadingInteger(piece)) {
            if (auto genre = genres.genre(*remoteId)) genre->addArtworksObject(artwork);
        }
        if (hash == std::string::npos) break;
        start = hash + 1;
    }
}

// Hands the per-item calls to the main queue in order, sixteen items at a
// time; items written while a hand-over is queued join it. A large list so
// does not post (and wake the main thread) once per item; the count of calls
// stays exact and every call is queued before the save's completion.
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay> {
public:
    explicit ProgressRelay(DataManager::OperationCallback callback) : _callback(std::move(callback)) {}
    // On the save's queue, after each item; items are handed on a few at a time.
    void itemDone() {
        if (++_written >= kBatch) flush();
    }
    // On the save's queue, after the last item and before the save.
    void flush() {
        const int written = std::exchange(_written, 0);
        if (written > 0 && _pending.fetch_add(written, std::memory_order_acq_rel) == 0) {
            dispatch_async(dispatch_get_main_queue(), [self = shared_from_this()] { self->deliver(); });
        }
    }

private:
    void deliver() {
        for (int n = _pending.exchange(0, std::memory_order_acq_rel); n > 0; --n) _callback();
    }
    static constexpr int kBatch = 16;
    DataManager::OperationCallback _callback;
    int _written = 0;  // the save's queue only
    std::atomic<int> _pending{0};
};

}  // namespace

std::shared_ptr<DataManager> DataManager::shared() { return SharedInstance<DataManager>::get(); }

void DataManager::saveCategories(nlohmann::json genres, CompletionBlock completionBlock) {
    // A value that is not an object imports nothing, but still saves.
    if (!genres.is_object()) genres = nlohmann::json::object();
    auto list = std::make_shared<const nlohmann::json>(std::move(genres));
    // The next start imports the catalogue again: a program that ends meanwhile gives the save up.
    MagicalRecord::saveWithBlockAbandonedAtExit(
        [list](const std::shared_ptr<NSManagedObjectContext>& localContext) {
            for (const auto& [name, value] : list->items()) {
                if (MagicalRecord::savesAbandonedForExit()) return;
                auto remoteId = leadingInteger(name);
                if (!remoteId) continue;
                auto genre = fetchOrCreateOneObjectWithPredicate<CategoryEntity>(NSKeyPath("remoteId") == *remoteId,
                                                                                 localContext);
                if (!genre) continue;
                genre->setRemoteId(*remoteId);
                genre->setTitle(lenient::stringValue(value));
            }
        },
        [completionBlock = std::move(completionBlock)](bool success, std::optional<NSError> error) {
            if (completionBlock) completionBlock(success, success ? std::nullopt : std::move(error));
        });
}

void DataManager::saveTVShows(nlohmann::json items, OperationCallback operationCallback,
                              CompletionBlock completionBlock) {
    saveTVShows(CatalogueList(std::move(items)), std::move(operationCallback), std::move(completionBlock));
}

void DataManager::saveMovies(nlohmann::json items, OperationCallback operationCallback,
                             CompletionBlock completionBlock) {
    saveMovies(CatalogueList(std::move(items)), std::move(operationCallback), std::move(completionBlock));
}

void DataManager::saveMusic(nlohmann::json items, OperationCallback operationCallback,
                            CompletionBlock completionBlock) {
    saveMusic(CatalogueList(std::move(items)), std::move(operationCallback), std::move(completionBlock));
}

void DataManager::saveTVShows(CatalogueList items, OperationCallback operationCallback,
                              CompletionBlock completionBlock) {
    saveArtworks(ArtworkTypeTVShow, std::move(items), std::move(operationCallback), std::move(completionBlock));
}

void DataManager::saveMovies(CatalogueList items, OperationCallback operationCallback,
                             CompletionBlock completionBlock) {
    saveArtworks(ArtworkTypeMovie, std::move(items), std::move(operationCallback), std::move(completionBlock));
}

void DataManager::saveMusic(CatalogueList items, OperationCallback operationCallback, CompletionBlock completionBlock) {
    saveArtworks(ArtworkTypeMusic, std::move(items), std::move(operationCallback), std::move(completionBlock));
}

void DataManager::saveArtworks(ArtworkType type, CatalogueList items, OperationCallback operationCallback,
                               CompletionBlock completionBlock) {
    if (items.empty()) {
        if (completionBlock) completionBlock(true, std::nullopt);
        return;
    }
    auto list = std::make_shared<CatalogueList>(std::move(items));
    auto progress = operationCallback ? std::make_shared<ProgressRelay>(std::move(operationCallback)) : nullptr;
    // Set when the list could not be read to its end: nothing is written then.
    auto unread = std::make_shared<bool>(false);
    MagicalRecord::saveWithBlockAbandonedAtExit(
        [type, list, progress, unread](const std::shared_ptr<NSManagedObjectContext>& localContext) {
            // One fetch of the type, then matching in memory; the first stored
            // title of an id wins, as a first match would.
            std::unordered_map<std::int64_t, std::shared_ptr<ArtworkEntity>> stored;
            for (auto& artwork : MR_findAllWithPredicate<ArtworkEntity>(NSKeyPath("type") == type, localContext)) {
                if (auto remoteId = artwork->remoteId()) stored.emplace(*remoteId, std::move(artwork));
            }
            GenreCache genres(localContext);

            const bool read = list->consume([&](const nlohmann::json& item) {
                if (MagicalRecord::savesAbandonedForExit()) return false;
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
                            case ArtworkTypeTVShow:
                                artwork->setSeasonsCount(lenient::integerValue(lenient::member(item, "seasons")));
                                artwork->setHasZeroSeason(lenient::boolValue(lenient::member(item, "zero_season")));
                                break;
                            case ArtworkTypeMovie:
                                artwork->setImdbRating(lenient::floatValue(lenient::member(item, "imdb_rating")));
                                artwork->setYear(lenient::stringValue(lenient::member(item, "year")));
                                break;
                            default:
                                artwork->setSeasonsCount(kMusicGroupsCount);
                                break;
                        }
                        if (type != ArtworkTypeMusic) linkGenres(artwork, lenient::member(item, "cats"), genres);
                    }
                }
                if (progress) progress->itemDone();
                return true;
            });
            // The list is spent: its memory goes before the save needs more.
            *list = CatalogueList();
            if (!read) {
                if (!MagicalRecord::savesAbandonedForExit()) {
                    *unread = true;
                    localContext->rollback();
                }
                return;
            }
            if (progress) progress->flush();
        },
        [completionBlock = std::move(completionBlock), unread](bool success, std::optional<NSError> error) {
            if (*unread) {
                success = false;
                error = NSError::make(NSCocoaErrorDomain, NSPersistentStoreSaveError,
                                      {{NSLocalizedDescriptionKey, "The list could not be read"}});
            }
            if (completionBlock) completionBlock(success, success ? std::nullopt : std::move(error));
        });
}
