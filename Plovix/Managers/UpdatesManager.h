#pragma once
// Brings the catalogue archive from the server into the store: decides at
// each activation whether the archive changed, downloads and unpacks it,
// checks and decodes its six files, and imports them one list after another
// while the menu's sync view shows the progress.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Managers/CatalogueList.h"
#include "Network/HTTPTypes.h"

inline constexpr std::string_view kDBModifiedDateStoreKey = "kDBModifiedDateStoreKey";
inline constexpr std::string_view kAppVersionStoreKey = "kAppVersiomStoreKey";
inline constexpr std::string_view kUpdateDataCorruptedMessage = "Oops..Update Data Is Corrupted...";
// Unpacked size allowed for one file of the catalogue archive and for the
// whole archive, about ten times what a real catalogue takes; an archive
// beyond them counts as corrupted.
inline constexpr std::uint64_t kMaxArchiveFileSize = 256ULL << 20;
inline constexpr std::uint64_t kMaxArchiveSize = 512ULL << 20;
// Movies written per save of the movie step.
inline constexpr std::size_t kMoviesPerSave = 5000;

// What the import needs of the menu's sync view; the application delegate
// hands the menu's SyncView in through setSyncViewProvider.
class UpdatesSyncView {
public:
    virtual ~UpdatesSyncView() = default;
    virtual void reset() = 0;
    virtual void show(bool show, bool animated) = 0;
    // A fraction from 0 to 1.
    virtual void updatedProgress(float fraction) = 0;
};

class UpdatesManager : public std::enable_shared_from_this<UpdatesManager> {
public:
    using ResultBlock = std::function<void(std::optional<std::string> modifiedDate)>;
    // success is false when the step's save failed.
    using StepBlock = std::function<void(bool success)>;
    using BatchBlock = std::function<void(nlohmann::json batch, bool ready)>;
    using SyncViewProvider = std::function<std::shared_ptr<UpdatesSyncView>()>;

    static std::shared_ptr<UpdatesManager> init() { return std::make_shared<UpdatesManager>(); }

    // The menu's sync view, asked for anew at every use; none by default
    // (the import then runs unseen).
    static void setSyncViewProvider(SyncViewProvider provider);

    // Fetching.
    void requestUpdates();
    void analyzeModificationDate(const std::optional<HTTPHeaders>& fields, const ResultBlock& resultBlock);
    // The fetch after the date check: download, unpack, check, decode.
    void requestUpdatedDataBase();
    static bool allFilesAreAvailableForUpdate(const std::string& path);
    // The callback gets false when a file is not JSON of its expected type;
    // then the properties are left alone.
    void parseJSONsWithTargetPath(const std::string& path, std::function<void(bool decoded)> callback);
    void updateNotAllowed();

    // Importing.
    void saveToLocalDataBase();
    void saveCategoriesWithCompletionBlock(StepBlock completion);
    void saveTVShowsWithCompletionBlock(StepBlock completion);
    void saveMoviesWithCompletionBlock(StepBlock completion);
    void saveMusicWithCompletionBlock(StepBlock completion);
    bool shouldRunFirst100Feature() const;
    // Takes out the batch cut while the movie list was decoded (the first 100
    // entries, and the later entries equal to one of them) and lowers the
    // total by what left the movie step; an empty batch without a decoded list.
    void prepareFirst100FeatureItemsWithCallback(const BatchBlock& callback);
    void progressChanged();
    void resetProgress();
    void showProgress(bool show, bool animated);
    void updateCompleted();
    // Ends an import whose save failed: nothing is stored, so the next
    // activation imports the archive again.
    void updateFailed();

    bool updateInProgress() const { return _updateInProgress; }
    bool savingInProgress() const { return _savingInProgress; }

    const std::optional<std::string>& modifiedDate() const { return _modifiedDate; }
    std::int64_t totalOperationsCount() const { return _totalOperationsCount; }
    std::int64_t finishedOperationsCount() const { return _finishedOperationsCount; }
    // The decoded files. The title lists are held as their text until their
    // imports read them; each is empty again once its import has it.
    const std::optional<nlohmann::json>& categoriesDict() const { return _categoriesDict; }
    const std::optional<CatalogueList>& moviesArray() const { return _moviesArray; }
    const std::optional<CatalogueList>& tvShowsArray() const { return _tvShowsArray; }
    const std::optional<CatalogueList>& musicArray() const { return _musicArray; }
    const std::optional<nlohmann::json>& movieNewsArray() const { return _movieNewsArray; }
    const std::optional<nlohmann::json>& tvNewsArray() const { return _tvNewsArray; }

    // "<library>/.db.zip" and "<library>/tmp".
    static std::string archivePath();
    static std::string unzipPath();

private:
    // How a step of the fetch ends.
    enum class FetchResult {
        Next,       // the next step follows
        Stop,       // the attempt ends quietly; nothing was fetched
        Discard,    // the attempt ends quietly; the archive's files go
        Corrupted,  // the alert; the archive's files go and the attempt ends
    };
    using FetchBlock = std::function<void(FetchResult)>;
    // A step of the fetch: it calls its block once, unless the manager is gone.
    using FetchStep = void (UpdatesManager::*)(FetchBlock done);
    // A step of the import: it calls its block once, with false when its save failed.
    using ImportStep = void (UpdatesManager::*)(StepBlock done);

    static std::span<const FetchStep> fetchSteps();
    void runFetchSteps(std::span<const FetchStep> steps);
    void checkModificationDate(FetchBlock done);
    void downloadArchive(FetchBlock done);
    void unpackArchive(FetchBlock done);
    void checkArchiveFiles(FetchBlock done);
    void decodeArchiveFiles(FetchBlock done);
    void archiveIsCorrupted();
    static void removeArchiveFiles();
    void runImportSteps(std::span<const ImportStep> steps);
    void saveFirst100Batch(StepBlock done);
    void handOverTVNews(StepBlock done);
    void handOverMovieNews(StepBlock done);
    void endImport();

    bool _updateInProgress = false;
    bool _savingInProgress = false;
    std::optional<std::string> _modifiedDate;
    std::int64_t _totalOperationsCount = 0;
    std::int64_t _finishedOperationsCount = 0;
    std::optional<nlohmann::json> _categoriesDict;
    std::optional<CatalogueList> _moviesArray;
    std::optional<CatalogueList> _tvShowsArray;
    std::optional<CatalogueList> _musicArray;
    std::optional<nlohmann::json> _movieNewsArray;
    std::optional<nlohmann::json> _tvNewsArray;
    // The first-100 batch of the movie list, cut while it was decoded, and the
    // positions of the later entries equal to one of its entries.
    struct MoviesCut {
        nlohmann::json batch;
        std::vector<std::size_t> dropped;
    };
    std::optional<MoviesCut> _moviesCut;
    // The years of the whole decoded movie list, first-100 batch included,
    // found while decoding.
    std::optional<std::vector<std::string>> _yearsList;
    double _importStart = 0;
};
