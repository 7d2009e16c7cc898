/*
 * Starts a background save, then runs the loop until its completion handler reports, returning
 * success and optionally the error.
 */
#include "BackgroundSave.h"

#include "PlovixTest.h"

bool saveInBackgroundAndWait(MagicalRecord::SaveBlock block, std::optional<NSError>* error) {
    bool done = false, ok = false;
    MagicalRecord::saveWithBlock(std::move(block), [&](bool success, std::optional<NSError> e) {
        done = true;
        ok = success;
        if (error) *error = e;
    });
    EXPECT_TRUE(runUntil([&] { return done; }, 20));
    return ok;
}
