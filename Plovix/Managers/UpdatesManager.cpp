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

std::int64_t countOf(const std::optional<CatalogueList>& list) {
    return list ? static_cast<std::int64_t>(list->size()) : 0;
}

// Hands a list on to its import without copying it; the property is empty
// afterwards, as the end of the import would leave it.
CatalogueList takeList(std::optional<CatalogueList>& list) {
    CatalogueList out = list ? std::move(*list) : CatalogueList();
    list.reset();
    return out;
}

// A title list into the store, the progress stepping once per entry.
using TitleSave = void (DataManager::*)(CatalogueList, DataManager::OperationCallback, DataManager::CompletionBlock);
void saveTitles(TitleSave save, CatalogueList list, const std::weak_ptr<UpdatesManager>& manager,
                UpdatesManager::StepBlock completion) {
    ((*DataManager::shared()).*save)(
        std::move(list),
        [manager] {
            if (auto self = manager.lock()) self->progressChanged();
        },
        [completion = std::move(completion)](bool success, std::optional<NSError>) {
            if (completion) completion(success);
        });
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
    runFetchSteps(fetchSteps());
}

void UpdatesManager::requestUpdatedDataBase() { runFetchSteps(fetchSteps().subspan(1)); }

// One after another, each from the completion of the one before;
// requestUpdatedDataBase runs all but the date check.
std::span<const UpdatesManager::FetchStep> UpdatesManager::fetchSteps() {
    static constexpr FetchStep kSteps[] = {
        &UpdatesManager::checkModificationDate,  // no answer, or nothing new: Stop
        &UpdatesManager::downloadArchive,        // failed: Discard
        &UpdatesManager::unpackArchive,          // unreadable: Discard; unsafe or too large: Corrupted
        &UpdatesManager::checkArchiveFiles,      // a file missing: Corrupted
        &UpdatesManager::decodeArchiveFiles,     // a file not JSON of its type: Corrupted
    };
    return kSteps;
}

// After the last step the decoded lists are imported. A manager gone stops
// the fetch without a word.
void UpdatesManager::runFetchSteps(std::span<const FetchStep> steps) {
    if (steps.empty()) {
        removeArchiveFiles();
        return saveToLocalDataBase();
    }
    (this->*steps.front())([weak = weak_from_this(), rest = steps.subspan(1)](FetchResult result) {
        auto self = weak.lock();
        if (!self) return;
        switch (result) {
            case FetchResult::Next:
                return self->runFetchSteps(rest);
            case FetchResult::Stop:
                return self->updateNotAllowed();
            case FetchResult::Discard:
                removeArchiveFiles();
                return self->updateNotAllowed();
            case FetchResult::Corrupted:
                return self->archiveIsCorrupted();
        }
    });
}

void UpdatesManager::checkModificationDate(FetchBlock done) {
    DataSynchronizer::shared()->getDataBaseFileModificationDate(
        [weak = weak_from_this(), done = std::move(done)](std::optional<HTTPHeaders> fields,
                                                          std::optional<NSError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (error || !fields) return done(FetchResult::Stop);
            self->analyzeModificationDate(fields, [weak, done](std::optional<std::string> modifiedDate) {
                auto self = weak.lock();
                if (!self) return;
                if (!modifiedDate) return done(FetchResult::Stop);
                self->_modifiedDate = std::move(modifiedDate);
                done(FetchResult::Next);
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

void UpdatesManager::downloadArchive(FetchBlock done) {
    // Files of an earlier attempt must never be taken for this archive's.
    removeArchiveFiles();
    DataSynchronizer::shared()->getDataBaseFile(
        [done = std::move(done)](std::optional<std::string>, std::optional<NSError> error) {
            if (error) PLog(kClassName, "The archive could not be downloaded: {}", error->localizedDescription());
            done(error ? FetchResult::Discard : FetchResult::Next);
        });
}

void UpdatesManager::unpackArchive(FetchBlock done) {
    struct Unpacked {
        FetchResult result = FetchResult::Discard;
        std::string failure;
    };
    auto unpacked = std::make_shared<Unpacked>();
    GCDHelper::performTaskInBackgroundWithBlock(
        [zipPath = archivePath(), targetPath = unzipPath(), unpacked] {
            NSFileManager::defaultManager().removeItemAtPath(targetPath);
            ZipArchive zip;
            zip.setMaximumFileSize(kMaxArchiveFileSize);
            zip.setMaximumTotalSize(kMaxArchiveSize);
            if (zip.UnzipOpenFile(zipPath) && zip.UnzipFileTo(targetPath, true)) {
                unpacked->result = FetchResult::Next;
            } else {
                if (zip.lastError() == ZipArchiveError::UnsafeEntry || zip.lastError() == ZipArchiveError::TooLarge)
                    unpacked->result = FetchResult::Corrupted;
                unpacked->failure = zip.lastErrorDescription();
            }
            zip.UnzipCloseFile();
        },
        [unpacked, done = std::move(done)] {
            if (!unpacked->failure.empty())
                PLog(kClassName, "The archive could not be unpacked: {}", unpacked->failure);
            done(unpacked->result);
        });
}

void UpdatesManager::checkArchiveFiles(FetchBlock done) {
    if (allFilesAreAvailableForUpdate(unzipPath())) return done(FetchResult::Next);
    PLog(kClassName, "The archive lacks one of its files");
    done(FetchResult::Corrupted);
}

void UpdatesManager::decodeArchiveFiles(FetchBlock done) {
    parseJSONsWithTargetPath(unzipPath(), [done = std::move(done)](bool decoded) {
        if (!decoded) PLog(kClassName, "The archive's files are not JSON of their types");
        done(decoded ? FetchResult::Next : FetchResult::Corrupted);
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
            self->_moviesArray = std::move(decoded->movies);
            self->_moviesCut = MoviesCut{std::move(decoded->batch), std::move(decoded->dropped)};
            self->_tvShowsArray = std::move(decoded->tvShows);
            self->_musicArray = std::move(decoded->music);
            self->_tvNewsArray = std::move(decoded->tvNews);
            self->_movieNewsArray = std::move(decoded->movieNews);
            self->_yearsList = std::move(decoded->years);
            self->_totalOperationsCount =
                countOf(self->_moviesArray) + countOf(self->_tvShowsArray) + countOf(self->_musicArray);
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

    // One after another, each from the completion of the one before; a news
    // list is handed over between two imports.
    static constexpr ImportStep kSteps[] = {
        &UpdatesManager::saveCategoriesWithCompletionBlock,
        &UpdatesManager::saveFirst100Batch,  // nothing unless due
        &UpdatesManager::saveTVShowsWithCompletionBlock,
        &UpdatesManager::handOverTVNews,
        &UpdatesManager::saveMoviesWithCompletionBlock,
        &UpdatesManager::handOverMovieNews,
        &UpdatesManager::saveMusicWithCompletionBlock,
    };
    runImportSteps(kSteps);
}

// A failed save stops the import (updateFailed): nothing is marked imported,
// so the next activation imports the archive again. A manager gone stops it
// without a word.
void UpdatesManager::runImportSteps(std::span<const ImportStep> steps) {
    if (steps.empty()) {
        const double start = _importStart;
        updateCompleted();
        PLog(kClassName, "Update Time - {:f}", Clock::current().now() - start);
        return;
    }
    (this->*steps.front())([weak = weak_from_this(), rest = steps.subspan(1)](bool success) {
        auto self = weak.lock();
        if (!self) return;
        if (!success) return self->updateFailed();
        self->runImportSteps(rest);
    });
}

void UpdatesManager::saveCategoriesWithCompletionBlock(StepBlock completion) {
    PLog(kClassName, "Save Categories...");
    DataManager::shared()->saveCategories(_categoriesDict.value_or(nlohmann::json()),
                                          [completion = std::move(completion)](bool success, std::optional<NSError>) {
                                              if (completion) completion(success);
                                          });
}

// The first movies of the file, on the first import after an install or an
// upgrade, before the bulk of the catalogue.
void UpdatesManager::saveFirst100Batch(StepBlock done) {
    if (!shouldRunFirst100Feature()) return done(true);
    prepareFirst100FeatureItemsWithCallback([weak = weak_from_this(), done](nlohmann::json batch, bool) {
        auto self = weak.lock();
        if (!self) return;
        self->showProgress(false, false);
        PLog(kClassName, "Force movies update with items count {}", batch.size());
        DataManager::shared()->saveMovies(std::move(batch), nullptr,
                                          [done](bool success, std::optional<NSError>) { done(success); });
    });
}

void UpdatesManager::saveTVShowsWithCompletionBlock(StepBlock completion) {
    PLog(kClassName, "Save TVShows...");
    showProgress(true, true);
    saveTitles(&DataManager::saveTVShows, takeList(_tvShowsArray), weak_from_this(), std::move(completion));
}

void UpdatesManager::handOverTVNews(StepBlock done) {
    NewsManager::shared()->updateMoviesUpdates(std::nullopt, std::exchange(_tvNewsArray, std::nullopt));
    done(true);
}

// The movie list, the largest by far, is saved in parts: the update never
// holds all its movies as objects at once. A stop in the middle leaves the
// parts saved so far and no markers, so the next activation imports the
// archive again and the titles matched by id complete the store.
void UpdatesManager::saveMoviesWithCompletionBlock(StepBlock completion) {
    PLog(kClassName, "Save Movies...");
    auto weak = weak_from_this();
    DataManager::shared()->saveMovies(
        takeList(_moviesArray), kMoviesPerSave,
        [weak] {
            if (auto self = weak.lock()) self->progressChanged();
        },
        [completion = std::move(completion)](bool success, std::optional<NSError>) {
            if (completion) completion(success);
        });
}

void UpdatesManager::handOverMovieNews(StepBlock done) {
    NewsManager::shared()->updateMoviesUpdates(std::exchange(_movieNewsArray, std::nullopt), std::nullopt);
    done(true);
}

void UpdatesManager::saveMusicWithCompletionBlock(StepBlock completion) {
    PLog(kClassName, "Save Music...");
    saveTitles(&DataManager::saveMusic, takeList(_musicArray), weak_from_this(), std::move(completion));
}

bool UpdatesManager::shouldRunFirst100Feature() const {
    auto stored = NSUserDefaults::standardUserDefaults().stringForKey(kAppVersionStoreKey);
    return !stored || *stored != currentAppVersion();
}

void UpdatesManager::prepareFirst100FeatureItemsWithCallback(const BatchBlock& callback) {
    nlohmann::json batch = nlohmann::json::array();
    if (_moviesArray && _moviesCut) {
        batch = std::move(_moviesCut->batch);
        const auto before = _moviesArray->size();
        _moviesArray->skipEntries(batch.size(), std::move(_moviesCut->dropped));
        // The total drops by what left the movie step, so the last entry
        // still brings the progress to 1 when later entries repeat the batch.
        _totalOperationsCount -= static_cast<std::int64_t>(before - _moviesArray->size());
    }
    _moviesCut.reset();
    if (callback) callback(std::move(batch), true);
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
    _moviesCut.reset();
    _tvShowsArray.reset();
    _musicArray.reset();
    _yearsList.reset();
    _movieNewsArray.reset();
    _tvNewsArray.reset();
    _savingInProgress = false;
    _updateInProgress = false;
    _modifiedDate.reset();
    giveMemoryBack();
}
