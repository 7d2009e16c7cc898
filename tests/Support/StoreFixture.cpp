/*
 * Opens the application's store in each test's sandbox and builds catalogue objects for it. SetUp
 * runs the base fixture first so the store lands in the fresh sandbox; TearDown closes the store
 * before the base fixture deletes that sandbox. Each builder creates its object in its parent's
 * context and links the two, so a chain from artwork down to quality lives in one context. sql
 * reads through a separate read-only connection.
 */
#include "Support/StoreFixture.h"

#include <sqlite3.h>

#include "Support/BackgroundSave.h"

void StoreFixture::SetUp() {
    PlovixTest::SetUp();
    // An empty optional means the store opened. A fatal failure here makes gtest skip the test
    // body.
    ASSERT_FALSE(setupPlovixStore().has_value());
}

void StoreFixture::TearDown() {
    MagicalRecord::cleanUp();
    PlovixTest::TearDown();
}

void StoreFixture::reopenStore() {
    // The same file in the same sandbox is opened again, so everything saved before survives.
    MagicalRecord::cleanUp();
    ASSERT_FALSE(setupPlovixStore().has_value());
}

std::shared_ptr<ArtworkEntity> StoreFixture::makeArtwork(const std::shared_ptr<NSManagedObjectContext>& c,
                                                         std::int64_t type, std::int64_t remoteId, std::string title,
                                                         bool active) {
    // Created in c only; nothing reaches the file until that context is saved.
    auto a = MR_createInContext<ArtworkEntity>(c);
    a->setType(type);
    a->setRemoteId(remoteId);
    a->setTitle(std::move(title));
    a->setIsActive(active);
    return a;
}

std::shared_ptr<VideoGroupEntity> StoreFixture::makeGroup(const std::shared_ptr<ArtworkEntity>& artwork,
                                                          std::int64_t number) {
    // Takes the artwork's context, so a group can be made without passing a context.
    auto g = MR_createInContext<VideoGroupEntity>(artwork->managedObjectContext());
    g->setNumber(number);
    g->setArtwork(artwork);
    return g;
}

std::shared_ptr<VideoUnitEntity> StoreFixture::makeUnit(const std::shared_ptr<VideoGroupEntity>& group,
                                                        std::optional<std::int64_t> number) {
    auto u = MR_createInContext<VideoUnitEntity>(group->managedObjectContext());
    // An absent number is stored as such.
    u->setNumber(number);
    u->setVideoGroup(group);
    return u;
}

std::shared_ptr<LanguageEntity> StoreFixture::makeLanguage(const std::shared_ptr<VideoUnitEntity>& unit,
                                                           std::int64_t remoteId, std::string name, bool active) {
    auto l = MR_createInContext<LanguageEntity>(unit->managedObjectContext());
    l->setRemoteId(remoteId);
    l->setName(std::move(name));
    l->setIsActive(active);
    l->setVideoUnit(unit);
    return l;
}

std::shared_ptr<QualityEntity> StoreFixture::makeQuality(const std::shared_ptr<LanguageEntity>& language,
                                                         std::int64_t grade) {
    auto q = MR_createInContext<QualityEntity>(language->managedObjectContext());
    q->setGrade(grade);
    q->setLanguage(language);
    return q;
}

bool StoreFixture::backgroundSave(MagicalRecord::SaveBlock block, std::optional<NSError>* error) {
    return saveInBackgroundAndWait(std::move(block), error);
}

std::string StoreFixture::sql(const std::string& query) const {
    sqlite3* db = nullptr;
    // A separate read-only connection sees only what has been committed to the file.
    sqlite3_open_v2(PlovixStorePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            out = sqlite3_column_text(st, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "<null>";
        else if (rc == SQLITE_DONE)
            out = "<none>";
    }
    // sqlite3_finalize and sqlite3_close accept a null handle, so this runs after a failed prepare
    // too.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}
