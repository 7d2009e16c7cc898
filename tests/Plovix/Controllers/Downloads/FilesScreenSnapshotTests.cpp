// The downloaded-files screen drawn on each device, in browse and edit mode,
// held against the pictures kept in Snapshots/.
#include "Controllers/Common/Files/FilesViewController.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Factories/MenuControllersFactory.h"
#include "Plovix/Controllers/Downloads/DownloadsScreensTestSupport.h"
#include "UIKit/UINavigationController.h"

namespace {

class FilesScreenSnapshotTest : public DownloadsScreenTest {
protected:
    void SetUp() override {
        // This must run first: the base SetUp installs the fixed font metrics that the next line
        // clears.
        DownloadsScreenTest::SetUp();
        // The real font, as a person sees it.
        FontMetrics::setShared(nullptr);
    }

    // Five episodes of a season, a movie and two music videos; some watched.
    void fill() {
        auto season = unitOf(1, 20, "Lorem Show", 2);
        for (int n = 1; n <= 5; ++n) {
            // Episode 1 reuses the unit made by unitOf (remote id 201). Episodes 2 to 5 get ids
            // 202 to 205 in the same group 2.
            auto unit = n == 1 ? season : makeUnit(season->videoGroup(), n, 200 + n);
            unit->setThumbURL("http://img.plovix.invalid/e" + std::to_string(n) + ".jpg");
            // Episode 2 is half watched, episode 3 fully watched, and the rest are unwatched, so
            // the picture shows each progress state.
            unit->setCurrentPlayback(n == 2 ? 0.5 : n == 3 ? 1.0 : 0.0);
            // Language ids 101 to 105, downloaded at dates 1 to 5.
            downloaded(unit, 100 + n, "en", n);
        }
        downloaded(unitOf(0, 30, "Ipsum Movie"), 7, "en", 10);
        auto clips = unitOf(2, 40, "Dolor Artist", 3);
        downloaded(clips, 9, "en", 20);
        auto clip = makeUnit(clips->videoGroup(), 2, 402);
        clip->setThumbURL("http://img.plovix.invalid/c2.jpg");
        // The second clip is the newest download (date 30) of the whole store.
        downloaded(clip, 10, "en", 30);
        save();
    }

    std::shared_ptr<FilesViewController> open() {
        auto stack = MenuControllersFactory::filesNavigationController();
        auto screen = std::dynamic_pointer_cast<FilesViewController>(stack->viewControllers().front());
        showInWindow(stack);
        return screen;
    }
};

TEST_F(FilesScreenSnapshotTest, IPhone) {
    fill();
    open();
    expectLooksAsKept("Files_iPhone");
}

TEST_F(FilesScreenSnapshotTest, IPhoneEditModeWithAMark) {
    fill();
    auto screen = open();
    screen->editButtonClicked();
    window->layoutIfNeeded();
    auto grid = screen->collectionView();
    // Marks one cell, so the edit picture shows a selected mark beside unmarked ones.
    auto cell = std::dynamic_pointer_cast<UIVideoUnitCell>(grid->cellForItemAtIndexPath({2, 1}));
    ASSERT_TRUE(cell);
    screen->editModeButtonClicked(*cell);
    expectLooksAsKept("Files_iPhone_edit");
}

TEST_F(FilesScreenSnapshotTest, IPhoneEmpty) {
    // With no fill the store is empty and the screen draws its empty text.
    open();
    expectLooksAsKept("Files_iPhone_empty");
}

TEST_F(FilesScreenSnapshotTest, IPadLandscape) {
    // The device is set before open, because the factory picks the iPad nib when the screen is
    // built.
    useIPad(UIDeviceOrientationLandscapeLeft);
    fill();
    open();
    expectLooksAsKept("Files_iPad_landscape");
}

}  // namespace
