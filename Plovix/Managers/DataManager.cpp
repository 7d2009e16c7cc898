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

// Writes the items of one title list, each into the save's current context.
// Stored titles are known by identity, looked up in the context only when an
// item names them: a list saved in parts never holds its titles as objects
// beyond a part, however large it is.
class TitleImport {
public:
    TitleImport(ArtworkType type, std::shared_ptr<NSManagedObjectContext> context)
        : _type(type), _context(std::move(context)), _genres(_context) {
        // The first stored title of an id wins, as a first match would.
        NSFetchRequest request(ArtworkEntity::entityName());
        request.setPredicate(NSKeyPath("type") == type);
        for (const auto& id : _context->executeFetchRequestForObjectIDs(request)) {
            auto title = std::dynamic_pointer_cast<ArtworkEntity>(_context->objectWithID(id));
            if (auto remoteId = title ? title->remoteId() : std::nullopt) _titles.emplace(*remoteId, id);
        }
    }

    // The fresh context of the save's next part.
    void startPart(std::shared_ptr<NSManagedObjectContext> context) {
        _context = std::move(context);
        _genres = GenreCache(_context);
    }

    // An item that is not an object writes nothing.
    void write(const nlohmann::json& item) {
        if (!item.is_object()) return;
        const std::int64_t remoteId = lenient::integerValue(lenient::member(item, "id"));
        auto artwork = titleFor(remoteId);
        if (!artwork) return;
        artwork->setRemoteId(remoteId);
        artwork->setIsActive(lenient::boolValue(lenient::member(item, "active")));
        artwork->setType(_type);
        artwork->setPosterURL(lenient::stringValue(lenient::member(item, "poster")));
        artwork->setTitle(lenient::stringValue(lenient::member(item, "title")));
        artwork->setRating(lenient::integerValue(lenient::member(item, "rating")));
        switch (_type) {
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
        if (_type != ArtworkTypeMusic) linkGenres(artwork, lenient::member(item, "cats"), _genres);
    }

private:
    // The title of an id: the stored one (or one this import made), else a
    // new one, which a later item of the same id then updates.
    std::shared_ptr<ArtworkEntity> titleFor(std::int64_t remoteId) {
        auto [known, added] = _titles.try_emplace(remoteId);
        if (!added)
            if (auto title = std::dynamic_pointer_cast<ArtworkEntity>(_context->objectWithID(known->second)))
                return title;
        auto title = MR_createInContext<ArtworkEntity>(_context);
        if (title) known->second = title->objectID();
        return title;
    }

    ArtworkType _type;
    std::shared_ptr<NSManagedObjectContext> _context;
    GenreCache _genres;
    std::unordered_map<std::int64_t, NSManagedObjectID> _titles;
};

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

void DataManager::saveMovies(CatalogueList items, std::size_t titlesPerSave, OperationCallback operationCallback,
                             CompletionBlock completionBlock) {
    saveArtworks(ArtworkTypeMovie, std::move(items), std::move(operationCallback), std::move(completionBlock),
                 titlesPerSave);
}

void DataManager::saveArtworks(ArtworkType type, CatalogueList items, OperationCallback operationCallback,
                               CompletionBlock completionBlock, std::size_t titlesPerSave) {
    if (items.empty()) {
        if (completionBlock) completionBlock(true, std::nullopt);
        return;
    }
    auto list = std::make_shared<CatalogueList>(std::move(items));
    auto progress = operationCallback ? std::make_shared<ProgressRelay>(std::move(operationCallback)) : nullptr;
    // Set when the list could not be read to its end: nothing more is written then.
    auto unread = std::make_shared<bool>(false);
    MagicalRecord::saveInPartsAbandonedAtExit(
        [type, list, progress, unread, titlesPerSave](MagicalRecord::SaveParts& parts) {
            TitleImport import(type, parts.context());
            std::size_t inPart = 0;
            bool partFailed = false;
            const bool read = list->consume([&](const nlohmann::json& item) {
                if (MagicalRecord::savesAbandonedForExit()) return false;
                // An item that is not an object still counts as done.
                import.write(item);
                if (progress) progress->itemDone();
                if (titlesPerSave && ++inPart == titlesPerSave) {
                    inPart = 0;
                    partFailed = !parts.savePart();
                    import.startPart(parts.context());
                }
                return !partFailed;
            });
            // The list is spent: its memory goes before the save needs more.
            *list = CatalogueList();
            // The items written so far are reported before the completion, whatever it says.
            if (progress) progress->flush();
            if (!read) {
                if (!MagicalRecord::savesAbandonedForExit() && !partFailed) {
                    *unread = true;
                    parts.context()->rollback();
                }
                return;
            }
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
