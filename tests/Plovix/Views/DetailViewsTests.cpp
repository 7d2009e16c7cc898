/*
 * Exercises the detail-screen views against a store fixture on an iPhone device. It covers the
 * season picker's row order and its default and stored selection, the loading view's delayed
 * spinner stop, the fixed geometry and colours of the title strip and progress bar, and the movie
 * details header's one-time build from a nib. Each test builds its views directly and moves time
 * forward with advance, so animation effects are checked by elapsed seconds rather than by
 * callbacks.
 */
#include <gtest/gtest.h>

#include "Support/StoreFixture.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINib.h"
#include "Views/UICollectionMovieDetailsHeaderView.h"
#include "Views/VideoGroupPickerView.h"
#include "Views/VideoInfoLoadingView.h"
#include "Views/VideoProgressView.h"
#include "Views/VideoUnitTitleView.h"

namespace {
class DetailViewsTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // The header test below reconfigures the idiom itself; every other test relies on this
        // iPhone default.
        UIDevice::configure(UIDeviceSettings::iPhone());
    }
    std::vector<std::string> titles(const std::shared_ptr<VideoGroupPickerView>& picker) {
        std::vector<std::string> out;
        for (long row = 0; row < picker->numberOfRowsInComponent(0); ++row)
            out.push_back(picker->titleForRow(row, 0).value_or("?"));
        return out;
    }
};
}  // namespace

TEST_F(DetailViewsTest, PickerListsSeasonsFromTheLastDownWithTheZeroSeasonLast) {
    auto picker = VideoGroupPickerView::create(CGRectMake(0, 0, 320, 216));
    EXPECT_TRUE(picker->showsSelectionIndicator());
    EXPECT_EQ(picker->numberOfComponents(), 1);
    auto show = makeArtwork(MR_defaultContext(), 1, 1);
    show->setSeasonsCount(5);
    picker->updateWithArtwork(*show);
    // Rows run from the highest season down, so row r holds season seasonsCount - r.
    EXPECT_EQ(titles(picker), (std::vector<std::string>{"SEASON 5", "SEASON 4", "SEASON 3", "SEASON 2", "SEASON 1"}));
    // Never viewed: the last season, the first row.
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(picker->selectedGroupNumber(), 5);

    show->setHasZeroSeason(true);
    show->setViewedGroupNumber(2);
    picker->updateWithArtwork(*show);
    EXPECT_EQ(titles(picker).back(), "SEASON 0");
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 6);
    // With a zero season the rows are 5, 4, 3, 2, 1, 0, so viewed season 2 sits at row 3 and
    // season 0 at the last row, 5.
    EXPECT_EQ(picker->selectedRowInComponent(0), 3);
    auto attributed = picker->attributedTitleForRow(3, 0);
    ASSERT_TRUE(attributed);
    EXPECT_EQ(attributed->string(), "SEASON 2");
    EXPECT_EQ(attributed->attributes().foregroundColor, UIColor::whiteColor());

    picker->pickRow(5, 0);
    EXPECT_EQ(picker->selectedGroupNumber(), 0);
}

TEST_F(DetailViewsTest, PickerKeepsAStoredGroupItDoesNotList) {
    auto picker = VideoGroupPickerView::create(CGRectZero);
    auto show = makeArtwork(MR_defaultContext(), 1, 1);
    show->setSeasonsCount(3);
    show->setViewedGroupNumber(7);
    picker->updateWithArtwork(*show);
    // A viewed group beyond the listed seasons is reported as it is, not clamped to a row.
    EXPECT_EQ(picker->selectedGroupNumber(), 7);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 3);
}

TEST_F(DetailViewsTest, PickerListsMusicGroupsAndIgnoresSelectionsWhenEmpty) {
    auto picker = VideoGroupPickerView::create(CGRectZero);
    picker->pickerViewDidSelectRowInComponent(*picker, 0, 0);
    // With no artwork loaded there are no rows, so the selection is dropped and no group number is
    // set.
    EXPECT_FALSE(picker->selectedGroupNumber());

    auto artist = makeArtwork(MR_defaultContext(), 2, 1);
    artist->setSeasonsCount(3);
    picker->updateWithArtwork(*artist);
    // This artwork lists three named groups in place of numbered seasons, one for each counted
    // group.
    EXPECT_EQ(titles(picker), (std::vector<std::string>{"Clips", "Concerts", "Other"}));

    auto none = makeArtwork(MR_defaultContext(), 1, 2);
    none->setSeasonsCount(0);
    picker->updateWithArtwork(*none);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 0);
    picker->pickerViewDidSelectRowInComponent(*picker, 0, 0);
    EXPECT_EQ(picker->selectedGroupNumber(), 0);  // the stored count, untouched

    auto superview = std::make_shared<UIView>();
    superview->addSubview(picker);
    // The black background is expected only once the picker has joined a superview.
    EXPECT_EQ(picker->backgroundColor(), UIColor::blackColor());
}

TEST_F(DetailViewsTest, LoadingViewHidesAtOnceAndStopsItsSpinnerAfterTheAnimation) {
    auto view = VideoInfoLoadingView::viewFromNib();
    ASSERT_TRUE(view);
    auto spinner = view->indicator();
    ASSERT_TRUE(spinner);
    view->layoutSubviews();
    EXPECT_EQ(spinner->color(), UIColor::colorWithHexString("efc000"));

    view->setHidden(true);
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(spinner->isHidden());
    // Hiding takes effect on the view and the spinner at once, but the spinner keeps animating
    // until the 0.5-second hide animation ends.
    EXPECT_TRUE(spinner->isAnimating());
    advance(0.5);
    EXPECT_FALSE(spinner->isAnimating());

    view->setHidden(false);
    EXPECT_FALSE(view->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    advance(0.5);
    // Showing restarts the spinner immediately, and no pending stop fires afterwards.
    EXPECT_TRUE(spinner->isAnimating());

    // Shown again before the hide completes: the spinner keeps turning.
    view->setHidden(true);
    view->setHidden(false);
    advance(1);
    EXPECT_TRUE(spinner->isAnimating());
}

TEST_F(DetailViewsTest, TitleStripAndProgressBarLook) {
    auto strip = std::make_shared<VideoUnitTitleView>(CGRectMake(0, 0, 30, 18));
    EXPECT_EQ(strip->backgroundColor(), UIColor::colorWithHexString("5c5c5c"));
    ASSERT_EQ(strip->subviews().size(), 2u);
    // The first subview is a 1-point line along the bottom edge: y = 18 - 1 = 17, across the full
    // 30-point width.
    EXPECT_TRUE(CGRectEqualToRect(strip->subviews()[0]->frame(), CGRectMake(0, 17, 30, 1)));
    EXPECT_EQ(strip->subviews()[1], strip->titleLabel());
    EXPECT_EQ(strip->titleLabel()->font().pointSize(), 12);
    EXPECT_EQ(strip->titleLabel()->textAlignment(), NSTextAlignmentCenter);

    auto bar = std::make_shared<VideoProgressView>(CGRectMake(0, 0, 41, 9));
    EXPECT_EQ(bar->backgroundColor(), UIColor::colorWithHexString("4a4a4b"));
    // The track is inset 2 points on every side: 41 - 4 = 37 wide and 9 - 4 = 5 high.
    EXPECT_TRUE(CGRectEqualToRect(bar->trackView()->frame(), CGRectMake(2, 2, 37, 5)));
    EXPECT_EQ(bar->trackView()->layer()->borderWidth(), 1);
    bar->setProgress(0.5);
    EXPECT_FALSE(bar->isHidden());
    // The fill width is the progress times the track width: 0.5 x 37 = 18.5.
    EXPECT_TRUE(CGRectEqualToRect(bar->fillView()->frame(), CGRectMake(0, 0, 18.5, 5)));
    bar->setProgress(0);
    // A zero progress hides the whole bar, not just the fill.
    EXPECT_TRUE(bar->isHidden());
    bar->setProgress(1);
    EXPECT_EQ(bar->fillView()->width(), 37);
}

TEST_F(DetailViewsTest, MovieDetailsHeaderIsBuiltOnceAtTheBottomEdge) {
    // Both idioms must yield the same single bar at full width, aligned to the bottom.
    for (bool pad : {false, true}) {
        UIDevice::configure(pad ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone());
        auto header = std::make_shared<UICollectionMovieDetailsHeaderView>(CGRectMake(0, 0, 500, 80));
        EXPECT_EQ(UICollectionMovieDetailsHeaderView::reuseIdentifier(), "UICollectionMovieDetailsHeaderView");
        EXPECT_TRUE(header->didInit());
        auto bar = header->headerView();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->width(), 500);
        // The bar is pinned to the bottom edge: its bottom equals the header height, 80.
        EXPECT_EQ(bar->bottom(), 80);
        // A header given another size (a grid relaid after a rotation) keeps it there.
        header->setFrame(CGRectMake(0, 0, 700, 50));
        EXPECT_EQ(bar->width(), 700);
        EXPECT_EQ(bar->bottom(), 50);
        header->commonInit();
        // Calling commonInit a second time must not add another bar; the header keeps exactly one
        // subview.
        EXPECT_EQ(header->subviews().size(), 1u);
        header->updateHeaderText("Recommended");
        EXPECT_EQ(bar->titleLabel()->text(), "Recommended");
    }

    // A nib without the class leaves the header empty.
    UIDevice::configure(UIDeviceSettings::iPhone());
    // This loader's top-level objects hold only a plain UIView, so the header finds no bar among
    // them.
    UINib::registerNib("MovieDetailsSectionHeaderView_iPhone", [](const std::shared_ptr<UIResponder>&) {
        return UINib::Contents{{std::make_shared<UIView>()}, {}};
    });
    auto empty = std::make_shared<UICollectionMovieDetailsHeaderView>(CGRectMake(0, 0, 320, 40));
    EXPECT_FALSE(empty->headerView());
    // Updating the text with no bar present must pass without failing.
    empty->updateHeaderText("x");
}
