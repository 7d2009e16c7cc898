// The detail imports into a store holding a small catalogue: any answer
// either imports or fails, never crashes. Input: one byte naming the answer
// (movie, TV season, music group, episode) and the title, then its JSON.
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "CoreData/MagicalRecord.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "Foundation/JSON.h"
#include "FuzzSupport.h"
#include "ImportSupport.h"
#include "Managers/DataManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpSandbox();
    fuzz::openCatalogueStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int inputs = 0;
    if (size < 1) return 0;
    auto answer = JSONValueFromText(fuzz::text(data + 1, size - 1));
    if (!answer) return 0;
    if (++inputs % 500 == 0) fuzz::openCatalogueStore();

    const int kind = data[0] % 4;
    // The title: one of the store's, by the upper bits.
    const std::int64_t type = kind == 0 ? 0 : kind == 2 ? 2 : 1;
    auto titles = MR_findAllWithPredicate<ArtworkEntity>(NSKeyPath("type") == type, MR_defaultContext());
    if (titles.empty()) return 0;
    const auto title = titles[static_cast<std::size_t>(data[0] >> 2) % titles.size()];
    const auto id = title->remoteId();
    const std::int64_t group = 1 + (data[0] >> 2) % 3;

    auto manager = DataManager::shared();
    if (kind == 3) {
        auto episode =
            MR_findFirstWithPredicate<VideoUnitEntity>(NSPredicate::predicateWithValue(true), MR_defaultContext());
        if (!episode) return 0;
        fuzz::importAndWait([&](auto done) { manager->saveEpisodeDetails(episode, *answer, done); });
        return 0;
    }
    fuzz::importAndWait([&](auto done) {
        if (kind == 0) return manager->saveMovieDetails(id, *answer, done);
        if (kind == 1) return manager->saveShowDetails(id, group, *answer, done);
        manager->saveArtistDetails(id, group, *answer, done);
    });
    return 0;
}
