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

// A poster of its own colour for each request: a vertical shade with a band.
std::shared_ptr<UIImage> poster(std::size_t index) {
    const std::size_t w = 20, h = 30;
    const unsigned hue = static_cast<unsigned>(index * 47 % 360);
    auto channel = [&](unsigned shift) {
        double x = ((hue + shift) % 360) / 360.0;
        return 70 + 120 * (x < 0.5 ? x * 2 : 2 - x * 2);
    };
    const double r = channel(0), g = channel(120), b = channel(240);
    std::vector<std::uint8_t> pixels(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const double k = (y > 18 && y < 22) ? 0.45 : 1.0 - 0.4 * static_cast<double>(y) / h;
            auto* p = pixels.data() + (y * w + x) * 4;
            p[0] = static_cast<std::uint8_t>(r * k), p[1] = static_cast<std::uint8_t>(g * k);
            p[2] = static_cast<std::uint8_t>(b * k), p[3] = 255;
        }
    auto image = std::make_shared<CGImage>(w, h, 32, w * 4, kCGImageAlphaPremultipliedLast, std::move(pixels));
    return UIImage::imageWithCGImage(image, 1);
}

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
        for (std::size_t i = 0; i < images->requests().size(); ++i) images->complete(i, poster(i));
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
