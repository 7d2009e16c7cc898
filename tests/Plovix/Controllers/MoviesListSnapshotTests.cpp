// The movies list, the first screen a user sees, drawn on each device and
// compared with the pictures kept in Snapshots/ (looked at when they were
// made). PLOVIX_UPDATE_SNAPSHOTS=1 writes the pictures anew.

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
        for (std::size_t i = 0; i < images->requests().size(); ++i) images->complete(i, colouredPoster(i));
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

}  // namespace
