#pragma once
// The application's store, fresh in the test's sandbox, with builders for
// catalogue objects.
#include <memory>
#include <string>

#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "CoreData/Entities/DownloadEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/QualityEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "CoreData/PlovixStore.h"
#include "Support/PlovixTest.h"

class StoreFixture : public PlovixTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Closes the store and opens it again (the application starting again).
    void reopenStore();

    static std::shared_ptr<ArtworkEntity> makeArtwork(const std::shared_ptr<NSManagedObjectContext>& c,
                                                      std::int64_t type, std::int64_t remoteId,
                                                      std::string title = "Title", bool active = true);
    static std::shared_ptr<VideoGroupEntity> makeGroup(const std::shared_ptr<ArtworkEntity>& artwork,
                                                       std::int64_t number);
    static std::shared_ptr<VideoUnitEntity> makeUnit(const std::shared_ptr<VideoGroupEntity>& group,
                                                     std::optional<std::int64_t> number);
    static std::shared_ptr<LanguageEntity> makeLanguage(const std::shared_ptr<VideoUnitEntity>& unit,
                                                        std::int64_t remoteId, std::string name = "en",
                                                        bool active = true);
    static std::shared_ptr<QualityEntity> makeQuality(const std::shared_ptr<LanguageEntity>& language,
                                                      std::int64_t grade);

    // Runs a background save and waits for its completion.
    bool backgroundSave(MagicalRecord::SaveBlock block, std::optional<NSError>* error = nullptr);
    // One value read from the store file with a separate connection.
    std::string sql(const std::string& query) const;
};
