#include "Managers/UpdatesManager.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "Categories/NSBundle+AppInfo.h"
#include "Categories/NSString+JSON.h"
#include "Constants/AppConstants.h"
#include "Foundation/Clock.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Helpers/GCDHelper.h"
#include "Managers/AppSleepManager.h"
#include "Managers/DataManager.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/FilterManager.h"
#include "Managers/NewsManager.h"
#include "Managers/SettingsManager.h"
#include "Services/Zip/ZipArchive.h"
#include "UIKit/UIAlertView.h"

namespace {

constexpr std::string_view kClassName = "UpdatesManager";
constexpr std::size_t kFirst100BatchSize = 100;

// The six files in the order they are checked.
constexpr std::array<std::string_view, 6> kArchiveFiles = {
    {kCatsJSON, kMoviesJSON, kTVJSON, kMusicJSON, kNewsMoviesJSON, kNewsTVJSON}};

std::mutex& providerMutex() {
    static std::mutex m;
    return m;
}

UpdatesManager::SyncViewProvider& syncViewProvider() {
    static UpdatesManager::SyncViewProvider provider;
    return provider;
}

const GlobalStateReset kSyncViewProviderReset(ResetStage::State, [] { UpdatesManager::setSyncViewProvider(nullptr); });

// Asked anew at every use: the menu may have been rebuilt meanwhile.
std::shared_ptr<UpdatesSyncView> currentSyncView() {
    UpdatesManager::SyncViewProvider provider;
    {
        std::lock_guard lock(providerMutex());
        provider = syncViewProvider();
    }
    return provider ? provider() : nullptr;
}

std::string currentAppVersion() { return appVersion(NSBundle::mainBundle()); }

enum class UnzipOutcome { Extracted, Failed, Unsafe };

struct DecodedFiles {
    bool valid = true;
    nlohmann::json categories, tvNews, movieNews;
    std::optional<CatalogueList> movies, tvShows, music;
    // The movie list's first-100 batch and the positions of its later copies.
    nlohmann::json batch;
    std::vector<std::size_t> dropped;
    std::vector<std::string> years;
};

// One file of the archive, which must hold JSON of the expected type.
static_assert(DataSynchronizer::kMaxDataBaseFileSize > kMaxArchiveSize, "an archive within the limits must download");

bool decodeFile(const std::string& folder, std::string_view name, bool expectObject, nlohmann::json& out) {
    auto text = NSFileManager::defaultManager().contentsAtPath(folder + "/" + std::string(name));
    if (!text) return false;
    auto value = JSONValue(*text);
    if (!value) return false;
    if (expectObject ? !value->is_object() : !value->is_array()) return false;
    out = std::move(*value);
    return true;
}

// A title list file, read through once to check it; `inspect` sees each entry.
bool decodeList(const std::string& folder, std::string_view name, std::optional<CatalogueList>& out,
                const std::function<void(nlohmann::json&)>& inspect = nullptr) {
    auto text = NSFileManager::defaultManager().contentsAtPath(folder + "/" + std::string(name));
    if (!text) return false;
    out = CatalogueList::fromText(std::move(*text), inspect);
    return out.has_value();
}

std::int64_t countOf(const std::optional<nlohmann::json>& array, const std::optional<CatalogueList>& text) {
    if (array) return array->is_array() ? static_cast<std::int64_t>(array->size()) : 0;
    return text ? static_cast<std::int64_t>(text->size()) : 0;
}

// Hands a list on to its import without copying it, the array set by hand
// before the decoded text; both are cleared, as the end of the import would.
CatalogueList takeList(std::optional<nlohmann::json>& array, std::optional<CatalogueList>& text) {
    CatalogueList out = array ? CatalogueList(std::move(*array)) : text ? std::move(*text) : CatalogueList();
    array.reset();
    text.reset();
    return out;
}

// Entries equal by value have the same id, so the id picks the bucket and a
// full comparison decides.
struct HashById {
    std::size_t operator()(const nlohmann::json* entry) const {
        if (entry->is_object())
            if (auto id = entry->find("id"); id != entry->end()) return std::hash<nlohmann::json>{}(*id);
        return std::hash<nlohmann::json>{}(*entry);
    }
};
struct EqualByValue {
    bool operator()(const nlohmann::json* a, const nlohmann::json* b) const { return *a == *b; }
};

// The first-100 batch cut from a list read in order: the first entries go to
// the batch, and later entries equal to one of them leave the list.
class BatchCut {
public:
    enum class Fate { Batch, Dropped, Kept };
    // The next entry of the list; moved away when it joins the batch.
    Fate offer(nlohmann::json& entry) {
        auto& cut = _batch.get_ref<nlohmann::json::array_t&>();
        if (!_indexed) {
            if (cut.size() < kFirst100BatchSize) {
                cut.push_back(std::move(entry));
                return Fate::Batch;
            }
            // The batch is complete and no longer moves in memory.
            _inBatch.reserve(cut.size());
            for (const auto& e : cut) _inBatch.insert(&e);
            _indexed = true;
        }
        return _inBatch.count(&entry) ? Fate::Dropped : Fate::Kept;
    }
    nlohmann::json takeBatch() { return std::move(_batch); }

private:
    nlohmann::json _batch = nlohmann::json::array();
    std::unordered_set<const nlohmann::json*, HashById, EqualByValue> _inBatch;
    bool _indexed = false;
};

// The imports free what they were handed on the writer's thread; the
// allocator keeps such memory unless asked to give it back.
void giveMemoryBack() {
    GCDHelper::performTaskInBackgroundWithBlock([] { malloc_trim(0); });
}

}  // namespace

void UpdatesManager::setSyncViewProvider(SyncViewProvider provider) {
    std::lock_guard lock(providerMutex());
    syncViewProvider() = std::move(provider);
}

std::string UpdatesManager::archivePath() {
    return NSFileManager::defaultManager().libraryPath() + "/" + DataSynchronizer::kDataBaseFileName;
}

std::string UpdatesManager::unzipPath() { return NSFileManager::defaultManager().libraryPath() + "/tmp"; }

void UpdatesManager::removeArchiveFiles() {
    auto& fm = NSFileManager::defaultManager();
    fm.removeItemAtPath(unzipPath());
    fm.removeItemAtPath(archivePath());
}

// ---- Fetching ------------------------------------------------------------------

void UpdatesManager::requestUpdates() {
    if (!SettingsManager::settingsRecived() || _updateInProgress) return;
    _updateInProgress = true;
    AppSleepManager::shared()->updateIsActive(true);
    DataSynchronizer::shared()->getDataBaseFileModificationDate(
        [weak = weak_from_this()](std::optional<HTTPHeaders> fields, std::optional<NSError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (error || !fields) return self->updateNotAllowed();
            self->analyzeModificationDate(fields, [&self](std::optional<std::string> modifiedDate) {
                if (!modifiedDate) return self->updateNotAllowed();
                self->_modifiedDate = std::move(modifiedDate);
                self->requestUpdatedDataBase();
            });
        });
}

void UpdatesManager::analyzeModificationDate(const std::optional<HTTPHeaders>& fields, const ResultBlock& resultBlock) {
    std::optional<std::string> modified = fields ? fields->valueForKey("last-modified") : std::nullopt;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    auto storedDate = defaults.stringForKey(kDBModifiedDateStoreKey);
    auto storedVersion = defaults.stringForKey(kAppVersionStoreKey);
    std::optional<std::string> result;
    if (!storedDate || storedDate != modified) {
        PLog(kClassName, "Request update");
        result = modified;
    } else if (storedVersion && *storedVersion == currentAppVersion()) {
        PLog(kClassName, "Update not needed");
    } else {
        PLog(kClassName, "Update after app version update");
        result = modified;
    }
    if (resultBlock) resultBlock(std::move(result));
}

void UpdatesManager::requestUpdatedDataBase() {
    // Files of an earlier attempt must never be taken for this archive's.
    removeArchiveFiles();
    DataSynchronizer::shared()->getDataBaseFile(
        [weak = weak_from_this()](std::optional<std::string>, std::optional<NSError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (error) {
                removeArchiveFiles();
                return self->updateNotAllowed();
            }
            const std::string zipPath = archivePath();
            const std::string targetPath = unzipPath();
            auto outcome = std::make_shared<UnzipOutcome>(UnzipOutcome::Failed);
            GCDHelper::performTaskInBackgroundWithBlock(
                [zipPath, targetPath, outcome] {
                    NSFileManager::defaultManager().removeItemAtPath(targetPath);
                    ZipArchive zip;
                    zip.setMaximumFileSize(kMaxArchiveFileSize);
                    zip.setMaximumTotalSize(kMaxArchiveSize);
                    if (zip.UnzipOpenFile(zipPath)) {
                        if (zip.UnzipFileTo(targetPath, true))
                            *outcome = UnzipOutcome::Extracted;
                        else if (zip.lastError() == ZipArchiveError::UnsafeEntry ||
                                 zip.lastError() == ZipArchiveError::TooLarge)
                            *outcome = UnzipOutcome::Unsafe;
                        zip.UnzipCloseFile();
                    }
                },
                [weak, targetPath, outcome] {
                    auto self = weak.lock();
                    if (!self) return;
                    switch (*outcome) {
                        case UnzipOutcome::Failed:
                            removeArchiveFiles();
                            return self->updateNotAllowed();
                        case UnzipOutcome::Unsafe:
                            return self->archiveIsCorrupted();
                        case UnzipOutcome::Extracted:
                            break;
                    }
                    if (!allFilesAreAvailableForUpdate(targetPath)) return self->archiveIsCorrupted();
                    self->parseJSONsWithTargetPath(targetPath, [weak](bool decoded) {
                        auto self = weak.lock();
                        if (!self) return;
                        if (!decoded) return self->archiveIsCorrupted();
                        removeArchiveFiles();
                        self->saveToLocalDataBase();
                    });
                });
        });
}

void UpdatesManager::archiveIsCorrupted() {
    UIAlertView::showWithTitle(std::string(kAppTitle), std::string(kUpdateDataCorruptedMessage), "Cancel", {},
                               [](UIAlertView&, long) {});
    removeArchiveFiles();
    updateNotAllowed();
}

bool UpdatesManager::allFilesAreAvailableForUpdate(const std::string& path) {
    auto& fm = NSFileManager::defaultManager();
    for (auto name : kArchiveFiles) {
        if (!fm.fileExistsAtPath(path + "/" + std::string(name))) return false;
    }
    return true;
}

void UpdatesManager::parseJSONsWithTargetPath(const std::string& path, std::function<void(bool)> callback) {
    auto decoded = std::make_shared<DecodedFiles>();
    GCDHelper::performTaskInBackgroundWithBlock(
        [path, decoded] {
            auto& d = *decoded;
            // The title lists stay text: each is read through here to check
            // it, and again, entry by entry, by its import. The movie list's
            // years and first-100 batch are found on the way.
            FilterYearsCollector years;
            BatchCut cut;
            std::size_t index = 0;
            auto inspectMovie = [&](nlohmann::json& movie) {
                years.add(movie);
                if (cut.offer(movie) == BatchCut::Fate::Dropped) d.dropped.push_back(index);
                ++index;
            };
            d.valid = decodeFile(path, kCatsJSON, true, d.categories) &&
                      decodeList(path, kMoviesJSON, d.movies, inspectMovie) && decodeList(path, kTVJSON, d.tvShows) &&
                      decodeList(path, kMusicJSON, d.music) && decodeFile(path, kNewsTVJSON, false, d.tvNews) &&
                      decodeFile(path, kNewsMoviesJSON, false, d.movieNews);
            if (d.valid) {
                d.years = years.years();
                d.batch = cut.takeBatch();
            }
        },
        [weak = weak_from_this(), decoded, callback = std::move(callback)] {
            auto self = weak.lock();
            if (!self) return;
            if (!decoded->valid) {
                if (callback) callback(false);
                return;
            }
            self->_categoriesDict = std::move(decoded->categories);
            self->_moviesArray.reset();
            self->_tvShowsArray.reset();
            self->_musicArray.reset();
            self->_moviesText = std::move(decoded->movies);
            self->_moviesCut = MoviesCut{std::move(decoded->batch), std::move(decoded->dropped)};
            self->_tvShowsText = std::move(decoded->tvShows);
            self->_musicText = std::move(decoded->music);
            self->_tvNewsArray = std::move(decoded->tvNews);
            self->_movieNewsArray = std::move(decoded->movieNews);
            self->_yearsList = std::move(decoded->years);
            self->_totalOperationsCount = countOf(self->_moviesArray, self->_moviesText) +
                                          countOf(self->_tvShowsArray, self->_tvShowsText) +
                                          countOf(self->_musicArray, self->_musicText);
            if (callback) callback(true);
        });
}

void UpdatesManager::updateNotAllowed() {
    AppSleepManager::shared()->updateIsActive(false);
    _updateInProgress = false;
    _modifiedDate.reset();
}

// ---- Importing -----------------------------------------------------------------

void UpdatesManager::saveToLocalDataBase() {
    if (_savingInProgress) return;
    _savingInProgress = true;
    _finishedOperationsCount = 0;
    resetProgress();
    showProgress(false, false);
    _importStart = Clock::current().now();
    // A list set by hand has not had its years found yet.
    if (!_yearsList) _yearsList = _moviesArray ? FilterYearsFromMovies(*_moviesArray) : std::vector<std::string>{};

    auto weak = weak_from_this();
    // Each step starts from the completion of the one before; a failed save
    // stops the sequence.
    saveCategoriesWithCompletionBlock([weak](bool success) {
        auto self = weak.lock();
        if (!self) return;
        if (!success) return self->updateFailed();
        self->saveTVShowsWithCompletionBlock([weak](bool success) {
            auto self = weak.lock();
            if (!self) return;
            if (!success) return self->updateFailed();
            NewsManager::shared()->updateMoviesUpdates(std::nullopt, std::exchange(self->_tvNewsArray, std::nullopt));
            self->saveMoviesWithCompletionBlock([weak](bool success) {
                auto self = weak.lock();
                if (!self) return;
                if (!success) return self->updateFailed();
                NewsManager::shared()->updateMoviesUpdates(std::exchange(self->_movieNewsArray, std::nullopt),
                                                           std::nullopt);
                self->saveMusicWithCompletionBlock([weak](bool success) {
                    auto self = weak.lock();
                    if (!self) return;
                    if (!success) return self->updateFailed();
                    double start = self->_importStart;
                    self->updateCompleted();
                    PLog(kClassName, "Update Time - {:f}", Clock::current().now() - start);
                });
            });
        });
    });
}

void UpdatesManager::saveCategoriesWithCompletionBlock(StepBlock completion) {
    PLog(kClassName, "Save Categories...");
    DataManager::shared()->saveCategories(_categoriesDict.value_or(nlohmann::json()),
                                          [completion = std::move(completion)](bool success, std::optional<NSError>) {
                                              if (completion) completion(success);
                                          });
}

void UpdatesManager::saveTVShowsWithCompletionBlock(StepBlock completion) {
    auto weak = weak_from_this();
    auto saveShows = [weak, completion](bool success) {
        auto self = weak.lock();
        if (!self) return;
        if (!success) {
            if (completion) completion(false);
            return;
        }
        PLog(kClassName, "Save TVShows...");
        self->showProgress(true, true);
        DataManager::shared()->saveTVShows(
            takeList(self->_tvShowsArray, self->_tvShowsText),
            [weak] {
                if (auto self = weak.lock()) self->progressChanged();
            },
            [completion](bool success, std::optional<NSError>) {
                if (completion) completion(success);
            });
    };
    if (!shouldRunFirst100Feature()) return saveShows(true);
    saveFirst100Batch(std::move(saveShows));
}

// A decoded list was cut while it was read; a list set by hand is cut on the
// global queue: comparing and moving a whole movie list would hold the main
// thread for frames.
void UpdatesManager::saveFirst100Batch(std::function<void(bool success)> then) {
    if (auto batch = takeDecodedBatch()) {
        showProgress(false, false);
        PLog(kClassName, "Force movies update with items count {}", batch->size());
        DataManager::shared()->saveMovies(std::move(*batch), nullptr,
                                          [then](bool success, std::optional<NSError>) { then(success); });
        return;
    }
    struct Cut {
        nlohmann::json movies, batch;
        std::int64_t removed = 0;
    };
    auto cut = std::make_shared<Cut>();
    const bool hadList = _moviesArray && _moviesArray->is_array();
    if (hadList) {
        cut->movies = std::move(*_moviesArray);
        _moviesArray.reset();
    }
    GCDHelper::performTaskInBackgroundWithBlock(
        [cut] {
            const auto before = cut->movies.size();
            cut->batch = cutFirst100Batch(cut->movies);
            cut->removed = static_cast<std::int64_t>(before - cut->movies.size());
        },
        [weak = weak_from_this(), cut, hadList, then = std::move(then)] {
            auto self = weak.lock();
            if (!self) return;
            if (hadList) self->_moviesArray = std::move(cut->movies);
            self->_totalOperationsCount -= cut->removed;
            self->showProgress(false, false);
            PLog(kClassName, "Force movies update with items count {}", cut->batch.size());
            DataManager::shared()->saveMovies(std::move(cut->batch), nullptr,
                                              [then](bool success, std::optional<NSError>) { then(success); });
        });
}

// The movie list, the largest by far, is saved in parts: the update never
// holds all its movies as objects at once. A stop in the middle leaves the
// parts saved so far and no markers, so the next activation imports the
// archive again and the titles matched by id complete the store.
void UpdatesManager::saveMoviesWithCompletionBlock(StepBlock completion) {
    PLog(kClassName, "Save Movies...");
    auto weak = weak_from_this();
    DataManager::shared()->saveMovies(
        takeList(_moviesArray, _moviesText), kMoviesPerSave,
        [weak] {
            if (auto self = weak.lock()) self->progressChanged();
        },
        [completion = std::move(completion)](bool success, std::optional<NSError>) {
            if (completion) completion(success);
        });
}

void UpdatesManager::saveMusicWithCompletionBlock(StepBlock completion) {
    PLog(kClassName, "Save Music...");
    auto weak = weak_from_this();
    DataManager::shared()->saveMusic(
        takeList(_musicArray, _musicText),
        [weak] {
            if (auto self = weak.lock()) self->progressChanged();
        },
        [completion = std::move(completion)](bool success, std::optional<NSError>) {
            if (completion) completion(success);
        });
}

bool UpdatesManager::shouldRunFirst100Feature() const {
    auto stored = NSUserDefaults::standardUserDefaults().stringForKey(kAppVersionStoreKey);
    return !stored || *stored != currentAppVersion();
}

std::optional<nlohmann::json> UpdatesManager::takeDecodedBatch() {
    if (_moviesArray || !_moviesText) return std::nullopt;
    nlohmann::json batch = nlohmann::json::array();
    if (_moviesCut) {
        batch = std::move(_moviesCut->batch);
        const auto before = _moviesText->size();
        _moviesText->skipEntries(batch.size(), std::move(_moviesCut->dropped));
        _totalOperationsCount -= static_cast<std::int64_t>(before - _moviesText->size());
        _moviesCut.reset();
    }
    return batch;
}

void UpdatesManager::prepareFirst100FeatureItemsWithCallback(const BatchBlock& callback) {
    nlohmann::json batch = nlohmann::json::array();
    if (auto decoded = takeDecodedBatch()) {
        batch = std::move(*decoded);
    } else if (_moviesArray && _moviesArray->is_array()) {
        const auto before = _moviesArray->size();
        batch = cutFirst100Batch(*_moviesArray);
        // The total drops by what left the movie step, so the last entry
        // still brings the progress to 1 when later entries repeat the batch.
        _totalOperationsCount -= static_cast<std::int64_t>(before - _moviesArray->size());
    }
    if (callback) callback(std::move(batch), true);
}

nlohmann::json UpdatesManager::cutFirst100Batch(nlohmann::json& movies) {
    if (!movies.is_array()) return nlohmann::json::array();
    auto& list = movies.get_ref<nlohmann::json::array_t&>();
    BatchCut cut;
    std::size_t kept = 0;
    for (auto& entry : list)
        if (cut.offer(entry) == BatchCut::Fate::Kept) list[kept++] = std::move(entry);
    list.resize(kept);
    return cut.takeBatch();
}

void UpdatesManager::progressChanged() {
    ++_finishedOperationsCount;
    if (_totalOperationsCount <= 0) return;
    if (auto view = currentSyncView())
        view->updatedProgress(static_cast<float>(_finishedOperationsCount) / static_cast<float>(_totalOperationsCount));
}

void UpdatesManager::resetProgress() {
    if (auto view = currentSyncView()) view->reset();
}

void UpdatesManager::showProgress(bool show, bool animated) {
    if (auto view = currentSyncView()) view->show(show, animated);
}

void UpdatesManager::updateCompleted() {
    PLog(kClassName, "Update Completed.");
    AppSleepManager::shared()->updateIsActive(false);
    // The filter lists and the markers reach the file together, in one write.
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.performBatchUpdates([&] {
        FilterManager::shared()->updateYearsFilterDataSet(_yearsList ? *_yearsList : std::vector<std::string>{});
        FilterManager::shared()->updateGenresFilterDataSet(
            FilterGenresFromCategories(_categoriesDict ? *_categoriesDict : nlohmann::json::object()));
        showProgress(false, true);
        if (_modifiedDate) defaults.setString(*_modifiedDate, kDBModifiedDateStoreKey);
        defaults.setString(currentAppVersion(), kAppVersionStoreKey);
    });
    endImport();
}

void UpdatesManager::updateFailed() {
    PLog(kClassName, "Update Failed.");
    AppSleepManager::shared()->updateIsActive(false);
    showProgress(false, true);
    endImport();
}

void UpdatesManager::endImport() {
    _moviesArray.reset();
    _moviesText.reset();
    _moviesCut.reset();
    _tvShowsText.reset();
    _musicText.reset();
    _yearsList.reset();
    _tvShowsArray.reset();
    _musicArray.reset();
    _movieNewsArray.reset();
    _tvNewsArray.reset();
    _savingInProgress = false;
    _updateInProgress = false;
    _modifiedDate.reset();
    giveMemoryBack();
}
