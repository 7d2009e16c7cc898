#pragma once
// Fresh language versions for an episode before it is shown or played, and
// stream resolution for a list of language versions.
#include <functional>
#include <memory>
#include <vector>

class LanguageEntity;
class VideoUnitEntity;

class VideoUnitDataSynchronizer {
public:
    VideoUnitDataSynchronizer() = delete;
    using ResultBlock = std::function<void(bool)>;

    // An episode's language versions from the server. The block gets YES when
    // the unit may go on to stream resolution: at once for a movie or a music
    // video; after the import for an episode; else YES only when the unit
    // already has an active version. Main thread.
    static void synchVideoUnit(const std::shared_ptr<VideoUnitEntity>& unit, ResultBlock resultBlock);
    // Resolves the versions' streams on an operation queue made for the call;
    // the block gets YES on the main queue once the results are saved.
    static void syncVideoUnitLanguages(const std::vector<std::shared_ptr<LanguageEntity>>& languages,
                                       ResultBlock resultBlock);
};
