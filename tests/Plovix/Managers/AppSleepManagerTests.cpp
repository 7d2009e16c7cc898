/*
 * Checks that the shared sleep manager keeps the application's idle timer disabled while an
 * update, downloads, or both are flagged active. The timer comes back only once both flags are
 * cleared. Each step sets both flags in turn, then compares the timer and the two read-back flags
 * with the expected row.
 */
#include <gtest/gtest.h>

#include "Managers/AppSleepManager.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIApplication.h"

class AppSleepManagerTest : public PlovixTest {};

TEST_F(AppSleepManagerTest, IdleTimerIsOffWhileEitherFlagHolds) {
    auto sleep = AppSleepManager::shared();
    auto app = UIApplication::sharedApplication();
    // The table assumes both flags start cleared; a leftover flag from earlier state would shift
    // every expected row.
    EXPECT_FALSE(sleep->isUpdateActive());
    EXPECT_FALSE(sleep->isDownloadActive());

    struct Step {
        bool update, downloads, disabled;
    };
    // Every order of the two switches: the timer comes back only when neither holds.
    const std::vector<Step> steps = {{true, false, true},   {true, true, true},   {false, true, true},
                                     {false, false, false}, {false, true, true},  {true, true, true},
                                     {true, false, true},   {false, false, false}};
    for (const auto& s : steps) {
        sleep->updateIsActive(s.update);
        sleep->downloadsIsActive(s.downloads);
        // The streamed flag values name the row that failed.
        EXPECT_EQ(app->isIdleTimerDisabled(), s.disabled) << s.update << s.downloads;
        EXPECT_EQ(sleep->isUpdateActive(), s.update);
        EXPECT_EQ(sleep->isDownloadActive(), s.downloads);
    }

    // An update that ends while downloads remain leaves the timer off.
    sleep->downloadsIsActive(true);
    sleep->updateIsActive(true);
    sleep->updateIsActive(false);
    EXPECT_TRUE(app->isIdleTimerDisabled());
    sleep->downloadsIsActive(false);
    EXPECT_FALSE(app->isIdleTimerDisabled());
}
