#pragma once
// Imports the catalogue's list files (genres, TV shows, movies, music
// artists) into the store, one background save per call.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "DataManager+Details.h"
#include "DataManager+Downloads.h"
#include "Managers/CatalogueList.h"
#include "Models/ArtworkType.h"

struct NSError;

// Entries of the catalogue archive.
inline constexpr std::string_view kCatsJSON = "cats.json";
inline constexpr std::string_view kTVJSON = "tv_lite.json";
inline constexpr std::string_view kMoviesJSON = "movies_lite.json";
inline constexpr std::string_view kMusicJSON = "music_lite.json";

// The list imports live here; the detail imports and the download records in
// their own files, so DataManager::shared() answers all three.
class DataManager : public DataManagerDetails,
                    public DataManagerDownloads,
                    public std::enable_shared_from_this<DataManager> {
public:
    // Called once per import on the main queue. success is false when the
    // save failed; then nothing of the call was written.
    using CompletionBlock = std::function<void(bool success, std::optional<NSError> error)>;
    // Called once per list item on the main queue, before the completion.
    using OperationCallback = std::function<void()>;

    static std::shared_ptr<DataManager> shared();

    // The lists are taken by value: the save reads them on its own queue, so a
    // caller done with a list moves it in rather than copying it.

    // The decoded "cats.json": an object of id text -> genre name. Always
    // runs one save, also for an empty or unusable value.
    void saveCategories(nlohmann::json genres, CompletionBlock completionBlock);
    // The decoded list files: arrays of item objects. An empty list (or no
    // array at all) completes at once, successfully, before returning.
    // Per-item calls may arrive grouped in one main-queue block, in order.
    void saveTVShows(nlohmann::json items, OperationCallback operationCallback, CompletionBlock completionBlock);
    void saveMovies(nlohmann::json items, OperationCallback operationCallback, CompletionBlock completionBlock);
    void saveMusic(nlohmann::json items, OperationCallback operationCallback, CompletionBlock completionBlock);
    // The same from lists whose entries are decoded while they are written.
    void saveTVShows(CatalogueList items, OperationCallback operationCallback, CompletionBlock completionBlock);
    void saveMovies(CatalogueList items, OperationCallback operationCallback, CompletionBlock completionBlock);
    void saveMusic(CatalogueList items, OperationCallback operationCallback, CompletionBlock completionBlock);
    // The movies saved in parts of `titlesPerSave` titles, each part as soon
    // as it is read (0: in one save), so that a list of hundreds of thousands
    // of titles never has them all in memory as objects. A stop or a failure
    // in the middle leaves the parts saved before it in the store and reports
    // the failure; importing the list again completes it.
    void saveMovies(CatalogueList items, std::size_t titlesPerSave, OperationCallback operationCallback,
                    CompletionBlock completionBlock);

private:
    void saveArtworks(ArtworkType type, CatalogueList items, OperationCallback operationCallback,
                      CompletionBlock completionBlock, std::size_t titlesPerSave = 0);
};
