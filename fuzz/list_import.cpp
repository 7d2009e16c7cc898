// The list imports into a store: any decoded list file either imports or
// fails its save, never crashes, and the store stays usable. Input: one byte
// naming the list (genres, movies, TV shows, music artists), then its JSON.
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/MagicalRecord.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "Foundation/JSON.h"
#include "Foundation/NSError.h"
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
    auto list = JSONValueFromText(fuzz::text(data + 1, size - 1));
    if (!list) return 0;
    if (++inputs % 500 == 0) fuzz::openCatalogueStore();

    auto manager = DataManager::shared();
    int items = 0;
    auto perItem = [&items] { ++items; };
    fuzz::importAndWait([&](auto done) {
        auto completion = [done](bool ok, std::optional<NSError>) { done(ok); };
        switch (data[0] % 4) {
            case 0:
                return manager->saveCategories(*list, completion);
            case 1:
                return manager->saveMovies(*list, perItem, completion);
            case 2:
                return manager->saveTVShows(*list, perItem, completion);
            default:
                return manager->saveMusic(*list, perItem, completion);
        }
    });
    // The store still answers.
    (void)MR_findAllWithPredicate<ArtworkEntity>(NSPredicate::predicateWithValue(true), MR_defaultContext());
    return 0;
}
