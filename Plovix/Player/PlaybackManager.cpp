/*
 * Plays one language of a video unit, either its downloaded file or a chosen stream, in a player
 * it presents or reuses. It then walks to neighbouring units of the same group on the player's
 * next and previous requests. The walk list (_playableStack) is built when playback starts. Each
 * step prefers a downloaded file of the same language name and otherwise syncs the unit's details,
 * picks the first active language of that name and the nearest quality grade, and streams it.
 * _generation is bumped by every new play and by closing, so late asynchronous answers from an
 * earlier walk are dropped. A PlaybackProgressSynchronizer is made for each unit played.
 */
#include "Player/PlaybackManager.h"

#include <algorithm>

#include "Constants/AppConstants.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/QualityEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Helpers/PresentingScreen.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/VideoUnitDataSynchronizer.h"
#include "Models/ArtworkType.h"
#include "Player/PlaybackProgressSynchronizer.h"
#include "Services/Analytics/Flurry.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"

namespace {

constexpr const char* kManagerLogName = "PlaybackManager";

void log(const std::string& message) { PLog(kManagerLogName, "{}", message); }

// A key-value LIKE: "*" any run, "?" one character, case as it stands.
bool likeMatches(std::string_view text, std::string_view pattern) {
    // Backtracking wildcard match. star and mark remember the last '*' and the text position it
    // currently swallows up to. Example: "E*h" against "English" fails at 'n', then retries 'h' at
    // t=2, 3 and so on until t=6, and then matches.
    std::size_t t = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t, ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing '*' may match nothing, so "Eng*" matches "Eng". A pattern without '*' or '?'
    // matches only identical text.
    return p == pattern.size();
}

// Keeps the input order. Null entries and languages without a name are skipped.
std::vector<std::shared_ptr<LanguageEntity>> named(const std::vector<std::shared_ptr<LanguageEntity>>& languages,
                                                   const std::string& name) {
    std::vector<std::shared_ptr<LanguageEntity>> out;
    for (const auto& l : languages)
        if (l && l->name() && likeMatches(*l->name(), name)) out.push_back(l);
    return out;
}

std::optional<std::size_t> indexOf(const std::vector<std::shared_ptr<VideoUnitEntity>>& stack,
                                   const std::shared_ptr<VideoUnitEntity>& unit) {
    auto it = std::find(stack.begin(), stack.end(), unit);
    if (it == stack.end()) return std::nullopt;
    return static_cast<std::size_t>(it - stack.begin());
}

// Gives nothing when the unit is not in the stack or is at the end in the given direction.
// Example: with 3 units, index 2 and direction +1 gives nothing.
std::shared_ptr<VideoUnitEntity> neighbourOf(const std::vector<std::shared_ptr<VideoUnitEntity>>& stack,
                                             const std::shared_ptr<VideoUnitEntity>& unit, int direction) {
    auto index = indexOf(stack, unit);
    if (!index) return nullptr;
    if (direction > 0) return *index + 1 < stack.size() ? stack[*index + 1] : nullptr;
    return *index >= 1 ? stack[*index - 1] : nullptr;
}

}  // namespace

std::shared_ptr<PlaybackManager> PlaybackManager::managerWithVideoUnit(std::shared_ptr<VideoUnitEntity> videoUnit) {
    return std::make_shared<PlaybackManager>(std::move(videoUnit));
}

PlaybackManager::PlaybackManager(std::shared_ptr<VideoUnitEntity> videoUnit) : _initialVideoUnit(std::move(videoUnit)) {
    // Posted on the main thread, where the manager lives and dies.
    NSNotificationCenter::defaultCenter().addObserver(this, std::string(UIApplicationDidBecomeActiveNotification),
                                                      nullptr,
                                                      [this](const NSNotification&) { applicationDidBecomeActive(); });
}

PlaybackManager::~PlaybackManager() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void PlaybackManager::applicationDidBecomeActive() {
    if (auto player = videoPlayerViewController()) player->applicationBecomeActive();
}

void PlaybackManager::showFileMissedAlert() const {
    UIAlertView::showWithTitle(std::string(kAppTitle), std::string("File Missed..."), std::string("Cancel"), {},
                               nullptr);
}

void PlaybackManager::playVideoWithLanguage(const std::shared_ptr<LanguageEntity>& language,
                                            const std::shared_ptr<QualityEntity>& quality) {
    // Bumping the generation first makes any neighbour walk still waiting on a sync drop its
    // answer.
    if (!language || !_initialVideoUnit) return;
    ++_generation;
    auto group = _initialVideoUnit->videoGroup();
    // A unit without a group gets an empty stack, so the player offers neither next nor previous.
    _playableStack = group ? group->sortedVideoUnits() : std::vector<std::shared_ptr<VideoUnitEntity>>{};
    const bool downloaded = language->hasDownloadedVideoFile();
    std::optional<std::string> address =
        downloaded ? language->downloadedVideoPath() : (quality ? quality->directURL() : std::nullopt);
    // A file marked downloaded but gone, with no stream chosen: nothing to play.
    if (!address || address->empty()) {
        log("No file or stream to play");
        showFileMissedAlert();
        return;
    }
    _playableVideo = _initialVideoUnit;
    _requiredLanguageName = language->name().value_or("");
    // Grade 1 is the default when no grade is known. Neighbours look for the quality nearest to
    // this grade.
    _requiredQualityGrage =
        downloaded ? language->downloadedQualityGrade().value_or(1) : (quality ? quality->grade().value_or(1) : 1);
    // Only streams are reported to analytics when playback ends, and only streams update the
    // title's rating.
    _trackPlayerStatus = !downloaded;
    if (!downloaded) {
        auto unit = language->videoUnit();
        auto artwork = unit ? unit->artworkEntity() : nullptr;
        if (artwork)
            DataSynchronizer::shared()->updateArtworkRating(artwork->remoteId(), artworkTypeFrom(artwork->type()));
    }
    playVideoWithURL(*address, !downloaded);
}

void PlaybackManager::playDownloadedLanguage(const std::shared_ptr<LanguageEntity>& language) {
    if (!language) return;
    auto path = language->downloadedVideoPath();
    if (!path) return;
    ++_generation;
    _playableVideo = _initialVideoUnit;
    _requiredLanguageName = language->name().value_or("");
    _requiredQualityGrage = language->downloadedQualityGrade().value_or(1);
    // The title's own group, in its order, where a language of that name is downloaded.
    _playableStack.clear();
    auto unit = language->videoUnit();
    auto group = unit ? unit->videoGroup() : nullptr;
    if (group) {
        for (const auto& candidate : group->sortedVideoUnits()) {
            const auto languages = candidate->languages();
            const bool has = std::any_of(languages.begin(), languages.end(), [&](const auto& l) {
                return l->isDownloaded().value_or(false) && l->name() == _requiredLanguageName;
            });
            if (has || candidate == unit) _playableStack.push_back(candidate);
        }
    }
    playVideoWithURL(*path, false);
}

void PlaybackManager::playVideoWithURL(const std::string& url, bool streamMode) {
    if (!_playableVideo) return;
    // A unit with no saved position starts at 0.
    const double start = _playableVideo->initialPlayback().value_or(0);
    bool canNext = false, canPrevious = false;
    // A unit not found in the stack disables both neighbour buttons.
    if (auto index = indexOf(_playableStack, _playableVideo); index && !_playableStack.empty()) {
        canNext = *index + 1 < _playableStack.size();
        canPrevious = *index > 0;
    }
    auto player = videoPlayerViewController();
    if (!player) {
        // The application's shell; a host without one (tests) presents from its key window.
        auto root = presentingScreen();
        if (!root) {
            log("No window to present the player");
            return;
        }
        // The player is presented once and reused for every later unit of the walk; only a missing
        // player presents a new one.
        player = std::make_shared<VideoPlayerViewController>();
        player->setDelegate(weak_from_this());
        root->presentViewController(player, true, [] {});
        _videoPlayer = player;
    }
    player->playVideoWithURL(url, streamMode, start, canNext, canPrevious);
    // Replaces any previous synchronizer, so progress is tracked only for the unit now playing.
    _progressSynchronizer = PlaybackProgressSynchronizer::synchronizerForVideoUnit(_playableVideo, player);
    _progressSynchronizer->track();
}

// ---- the player's callbacks ----

void PlaybackManager::videoPlayerClosed() {
    ++_generation;
    _videoPlayer.reset();
    // Returning to the initial unit means a later walk is measured from the title first played.
    if (!_playableStack.empty()) {
        _playableVideo = _initialVideoUnit;
        if (_progressSynchronizer) _progressSynchronizer->stop();
    }
}

void PlaybackManager::videoPlayerPlaybackStateDidChanged() {
    if (_progressSynchronizer) _progressSynchronizer->sync();
}

void PlaybackManager::videoPlayerPlaybackFinishedWithError(bool error) {
    // Passes only whether playback ended with an error; nothing is sent for played downloads.
    if (_trackPlayerStatus) Flurry::logEvent("stream_results", {{"VK", error ? "ERROR" : "OK"}}, true);
    if (_progressSynchronizer) {
        _progressSynchronizer->sync();
        _progressSynchronizer->stop();
    }
}

void PlaybackManager::videoPlayerRequestPreviousVideo() { requestNeighbour(-1); }

void PlaybackManager::videoPlayerRequestNextVideo() { requestNeighbour(+1); }

// On every failure the walk moves one more unit in the same direction, skipping units that cannot
// play. It ends when a unit plays or the end of the stack closes the player.
void PlaybackManager::requestNeighbour(int direction) {
    const std::string word = direction > 0 ? "next" : "previous";
    auto neighbour = neighbourOf(_playableStack, _playableVideo, direction);
    log("----------");
    if (!neighbour) {
        log("The are no next video...");
        if (auto player = videoPlayerViewController()) player->closePlayer();
        return;
    }
    if (_progressSynchronizer) _progressSynchronizer->stop();
    // The position advances before the sync, so a skip continues from this unit rather than from
    // the one last played.
    _playableVideo = neighbour;
    if (auto path = pathForDownloadedLanguage()) {
        log("Play downloaded video");
        _trackPlayerStatus = false;
        playVideoWithURL(*path, false);
        return;
    }
    log("Update Video Unit Info");
    const auto generation = _generation;
    auto self = shared_from_this();
    // This block holds the manager strongly until the sync answers; the nested one holds it
    // weakly.
    VideoUnitDataSynchronizer::synchVideoUnit(neighbour, [self, direction, word, generation](bool ok) {
        // Closed (or played anew) meanwhile: the answer is for a walk that ended.
        if (self->_generation != generation) return;
        if (!ok) {
            log("Video Info sync failed. Request " + word + " video.");
            self->requestNeighbour(direction);
            return;
        }
        log("Search Language Quality...");
        std::weak_ptr<PlaybackManager> weak = self;
        self->searchRequiredLanguageWithCompletionBlock(
            [weak, direction, word, generation](bool found, std::shared_ptr<LanguageEntity> language) {
                auto manager = weak.lock();
                if (!manager || manager->_generation != generation) return;
                if (!found || !language) {
                    log("Requested Language Not Found. Request " + word + " video.");
                    manager->requestNeighbour(direction);
                    return;
                }
                log("Requested Language Exist.");
                log("Search Requested Quality...");
                // The grade kept from the first play guides the choice, so a stream keeps its
                // quality across episodes when one is close enough.
                auto quality = language->nearestQualityGrade(manager->_requiredQualityGrage);
                const auto address = quality ? quality->directURL() : std::nullopt;
                if (!address || address->empty()) {
                    log("Requested Quality Not Found. Request " + word + " episode.");
                    manager->requestNeighbour(direction);
                    return;
                }
                log("Requested Quality Exist.");
                manager->_trackPlayerStatus = true;
                manager->playVideoWithURL(*address, true);
            });
    });
}

void PlaybackManager::searchRequiredLanguageWithCompletionBlock(SearchBlock block) {
    // Only active languages are searched, and of those only the first whose name matches.
    auto candidates = _playableVideo ? named(_playableVideo->activeLanguages(), _requiredLanguageName)
                                     : std::vector<std::shared_ptr<LanguageEntity>>{};
    if (candidates.empty()) {
        if (block) block(false, nullptr);
        return;
    }
    auto first = candidates.front();
    // The sync's flag is not read, so the language counts as found even if stream resolution
    // failed. A missing direct URL is caught afterwards.
    VideoUnitDataSynchronizer::syncVideoUnitLanguages({first}, [block, first](bool) {
        if (block) block(true, first);
    });
}

std::optional<std::string> PlaybackManager::pathForDownloadedLanguage() const {
    if (!_playableVideo) return std::nullopt;
    // All languages are searched here, not only the active ones. Only the first match is checked,
    // so a later downloaded match is never used.
    auto matches = named(_playableVideo->languages(), _requiredLanguageName);
    if (matches.empty() || !matches.front()->isDownloaded().value_or(false)) return std::nullopt;
    return matches.front()->downloadedVideoPath();
}
