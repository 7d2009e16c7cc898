// The movies list, the first screen a user sees, drawn on each device and
// compared with the pictures kept in Snapshots/ (looked at when they were
// made). PLOVIX_UPDATE_SNAPSHOTS=1 writes the pictures anew.

#include <map>
#include <string>

#include "Controllers/iPad/Movies/MoviesListViewController_iPad.h"
#include "Controllers/iPhone/Movies/MoviesListViewController_iPhone.h"
#include "Plovix/Controllers/ListScreensTestSupport.h"
#include "Support/KeptPicture.h"
#include "UIKit/CGImage.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/UIImage.h"

namespace {

class MoviesListSnapshotTest : public ListScreensTest {
protected:
    void SetUp() override {
        ListScreensTest::SetUp();
        // The real font, as a person sees it.
        FontMetrics::setShared(nullptr);
    }

    // Draws the key window and holds it against the kept picture.
    void expectLooksAsKept(const std::string& name) {
        window->layoutIfNeeded();
        // A poster keeps its colour when its cell is filled again (after a turn).
        std::map<std::string, std::size_t> colours;
        for (std::size_t i = 0; i < images->requests().size(); ++i)
            images->complete(i,
                             colouredPoster(colours.emplace(images->requests()[i].url, colours.size()).first->second));
        auto screen = UIScreen::mainScreen();
        auto shot = ModalOverlay::renderScreen(*window, screen->bounds().size, 1);
        ASSERT_TRUE(shot);
        ::expectLooksAsKept(shot, "tests/Plovix/Controllers/Snapshots", name);
    }
};

TEST_F(MoviesListSnapshotTest, IPhonePortrait) {
    show<MoviesListViewController_iPhone>();
    expectLooksAsKept("MoviesList_iPhone_portrait");
}

TEST_F(MoviesListSnapshotTest, IPadPortrait) {
    useIPad(UIDeviceOrientationPortrait);
    show<MoviesListViewController_iPad>();
    expectLooksAsKept("MoviesList_iPad_portrait");
}

TEST_F(MoviesListSnapshotTest, IPadLandscape) {
    useIPad(UIDeviceOrientationLandscapeLeft);
    show<MoviesListViewController_iPad>();
    expectLooksAsKept("MoviesList_iPad_landscape");
}

// Turned and turned back, the grid shows every title as on a fresh start in
// that orientation: the same pictures as above.
TEST_F(MoviesListSnapshotTest, IPadAfterTwoTurnsLooksAsOnAFreshStart) {
    useIPad(UIDeviceOrientationPortrait);
    show<MoviesListViewController_iPad>();
    window->layoutIfNeeded();
    auto turn = [&](UIInterfaceOrientation o) {
        ASSERT_TRUE(UIApplication::sharedApplication()->rotateInterfaceToOrientation(o));
        advance(1);
        window->layoutIfNeeded();
    };
    turn(UIInterfaceOrientationLandscapeLeft);
    turn(UIInterfaceOrientationPortrait);
    expectLooksAsKept("MoviesList_iPad_portrait");
    turn(UIInterfaceOrientationLandscapeLeft);
    expectLooksAsKept("MoviesList_iPad_landscape");
}

}  // namespace
