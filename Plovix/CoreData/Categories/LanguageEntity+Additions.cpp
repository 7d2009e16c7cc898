/*
 * Adds to the language entity what download handling reads: its qualities in grade order, the
 * downloaded file's path and whether it exists, a title and thumbnail URL for that file built from
 * the owning artwork, and the nearest quality at or below a grade. The artwork is always reached
 * through the video unit and its group.
 */
#include <algorithm>

#include <fmt/format.h>

#include "Constants/ServerConstants.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/QualityEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Foundation/NSFileManager.h"
#include "Helpers/DownloadFilePaths.h"

namespace {
std::shared_ptr<ArtworkEntity> artworkOf(const LanguageEntity& language) {
    auto unit = language.videoUnit();
    return unit ? unit->artworkEntity() : nullptr;
}

// Absent numbers print as "(null)", so titles and URLs keep their shape.
std::string numberText(std::optional<std::int64_t> n) { return n ? std::to_string(*n) : std::string("(null)"); }
}  // namespace

std::vector<std::shared_ptr<QualityEntity>> LanguageEntity::sortedQualities() const {
    auto q = qualities();
    // The stable sort puts absent grades first and then ascending grades; equal grades keep their
    // store order.
    std::stable_sort(q.begin(), q.end(), [](const auto& a, const auto& b) {
        auto x = a->grade(), y = b->grade();
        return !x ? bool(y) : (y && *x < *y);
    });
    return q;
}

bool LanguageEntity::hasDownloadedVideoFile() const {
    // Needs both the downloaded flag and a file that still exists on disk.
    return isDownloaded().value_or(false) && downloadedVideoPath().has_value();
}

std::optional<std::string> LanguageEntity::downloadedVideoPath() const {
    auto artwork = artworkOf(*this);
    // Downloads are named by numbers only: without both there is no file.
    if (!artwork || !artwork->type() || !remoteId()) return std::nullopt;
    auto path = downloadFilePath(artworkTypeFrom(artwork->type()), *remoteId());
    if (!NSFileManager::defaultManager().fileExistsAtPath(path)) return std::nullopt;
    return path;
}

std::optional<std::string> LanguageEntity::downloadedFileGroupTitle() const {
    auto unit = videoUnit();
    auto artwork = unit ? unit->artworkEntity() : nullptr;
    if (!artwork) return std::nullopt;
    auto title = artwork->title().value_or("(null)");
    auto group = unit->videoGroup();
    auto groupNumber = group ? group->number() : std::nullopt;
    switch (artwork->type().value_or(0)) {
        case 0:
            return artwork->title();
        case 1:
            // A type 1 title "Show" in group 2 gives "Show - Season 2".
            return fmt::format("{} - Season {}", title, numberText(groupNumber));
        // The video's own group: the group shown on the artist's screen may be another one.
        case 2:
            return fmt::format("{}. ({})", title, ArtworkEntity::musicGroupTitle(groupNumber));
        default:
            return std::nullopt;
    }
}

std::optional<std::string> LanguageEntity::downloadedFileThumbURL() const {
    auto unit = videoUnit();
    auto artwork = unit ? unit->artworkEntity() : nullptr;
    if (!artwork) return std::nullopt;
    // Type 0, or an absent type, builds the thumbnail URL from the movie thumbs base and the
    // artwork's remote id; every other type uses the unit's own URL.
    if (artwork->type().value_or(0) == 0)
        return fmt::format("{}/{}", effectiveServerAddress(kMovieThumbsBaseURL), numberText(artwork->remoteId()));
    return unit->thumbURL();
}

std::shared_ptr<QualityEntity> LanguageEntity::nearestQualityGrade(std::int64_t grade) const {
    // Only grades 0-4 are searched, walking down from the requested grade: asking for 3 when
    // grades 1 and 4 exist gives 1.
    if (grade < 0 || grade > 4) return nullptr;
    auto sorted = sortedQualities();
    for (auto g = grade; g >= 0; --g)
        for (const auto& q : sorted)
            if (q->grade() == g) return q;
    return nullptr;
}
