#pragma once
// The detail imports of DataManager: a movie's details, one season of a TV
// show, one group of a music artist and one episode's language versions, each
// written in one background save. DataManager takes these operations over by
// deriving from DataManagerDetails; they keep no state, so any instance serves.
//
// Each import fills the group it is given (not the one the title shows when
// the save runs) and reports whether it succeeded: an answer that is not of
// the expected shape, a title that is not stored or a failed save is a
// failure, and nothing is deleted or switched off by it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CoreData/NSManagedObjectContext.h"
#include "Managers/DataManager+Downloads.h"

class VideoUnitEntity;

class DataManagerDetails {
public:
    // On the main queue, once; true when the answer was stored.
    using DetailImportCompletion = std::function<void(bool success)>;

    virtual ~DataManagerDetails() = default;

    // MovieInfo: an object with at least one of "description", "imdb_rating",
    // "recommend", "trailer", "langs"; "langs", when present, an array.
    void saveMovieDetails(std::optional<std::int64_t> movieId, const nlohmann::json& movieInfo,
                          DetailImportCompletion completionBlock);
    // ShowInfo of the given season: an object whose "thumbs" is an object
    // (episode number -> picture) or an array (index = episode number).
    void saveShowDetails(std::optional<std::int64_t> showId, std::optional<std::int64_t> seasonNumber,
                         const nlohmann::json& showInfo, DetailImportCompletion completionBlock);
    // ArtistInfo of the given group: an object whose "videos" is an array.
    void saveArtistDetails(std::optional<std::int64_t> artistId, std::int64_t videoGroup,
                           const nlohmann::json& artistInfo, DetailImportCompletion completionBlock);
    // EpisodeDetails: an array of LanguageInfo. An empty array completes at
    // once, before returning, with success and without writing; a value that
    // is not an array completes at once with failure.
    void saveEpisodeDetails(const std::shared_ptr<VideoUnitEntity>& episode, const nlohmann::json& details,
                            DetailImportCompletion completionBlock);

    // Deletes a unit with its language versions and their streams, and notes
    // the finished files of its versions for removal after the save.
    struct RemovedFile {
        std::string path;
        ArtworkStatusInfo info;
    };
    static void deleteVideoUnit(const std::shared_ptr<VideoUnitEntity>& unit,
                                const std::shared_ptr<NSManagedObjectContext>& context,
                                std::vector<RemovedFile>& removedFiles);
};
