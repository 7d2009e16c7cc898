/*
 * Checks the catalogue's cells and empty-state views against a store fixture and a fake image
 * loader. The loader records each request and lets a test complete it by index, with an image or
 * with nothing. Cells are made by their create functions or from nibs and loaded with entities
 * from the fixture. Their labels, frames, spinners and image requests are then checked, often with
 * requests completed out of order to show that a cell keeps only its latest item's picture.
 * TitleGrid and Counts serve as data sources for real collection and table views, so reuse and
 * reload run as they would on a screen.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CoreData/Entities/ArtworkEntity.h"
#include "Services/ImageLoader/UIImageView+WebCache.h"
#include "Support/FakeImageLoader.h"
#include "Support/StoreFixture.h"
#include "UIKit/FixedFontMetrics.h"
#include "UIKit/FontMetrics.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINib.h"
#include "Views/CheckBoxTableViewCell.h"
#include "Views/UICollectionViewWithNoData.h"
#include "Views/UIFilterCell_iPhone.h"
#include "Views/UIListCollectionViewCell.h"
#include "Views/UITableViewWithNoData.h"
#include "Views/UIUpdatesCollectionViewCell.h"
#include "Views/UIVideoUnitCell.h"
#include "Views/UIXibCell.h"

namespace {
class CellsTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Every test starts on the iPhone; tests that loop over devices reconfigure it themselves.
        UIDevice::configure(UIDeviceSettings::iPhone());
        loader = FakeImageLoader::install();
    }
    void TearDown() override {
        FakeImageLoader::uninstall();
        // Some tests install fixed metrics; clearing them here keeps the next test on the
        // defaults.
        FontMetrics::setShared(nullptr);
        StoreFixture::TearDown();
    }
    // Builds a unit in a new artwork of the given type, whose id is 10 + type. The thumb URL
    // carries the number, or 0 when there is none. Playback stays empty unless given.
    std::shared_ptr<VideoUnitEntity> unitOf(std::int64_t artworkType, std::optional<std::int64_t> number,
                                            std::optional<double> playback = std::nullopt) {
        auto artwork = makeArtwork(MR_defaultContext(), artworkType, 10 + artworkType);
        auto unit = makeUnit(makeGroup(artwork, 1), number);
        unit->setThumbURL("http://thumbs.example/" + std::to_string(number.value_or(0)) + ".jpg");
        unit->setCurrentPlayback(playback);
        return unit;
    }
    std::shared_ptr<FakeImageLoader> loader;
};

class RecordingCellDelegate : public VideoUnitCellDelegate {
public:
    // Only the addresses are kept, to compare with the cell; they are never dereferenced.
    std::vector<UIVideoUnitCell*> clicks;
    void editModeButtonClicked(UIVideoUnitCell& cell) override { clicks.push_back(&cell); }
};
}  // namespace

TEST_F(CellsTest, ReuseIdentifiersAreTheClassNames) {
    EXPECT_EQ(UIVideoUnitCell::reuseIdentifier(), "UIVideoUnitCell");
    EXPECT_EQ(UIListCollectionViewCell::reuseIdentifier(), "UIListCollectionViewCell");
    EXPECT_EQ(UIUpdatesCollectionViewCell::reuseIdentifier(), "UIUpdatesCollectionViewCell");
    EXPECT_EQ(UIFilterCell_iPhone::reuseIdentifier(), "UIFilterCell_iPhone");
    // The same address on each call: the identifier is one stored string, not a new one each time.
    EXPECT_EQ(&UIVideoUnitCell::reuseIdentifier(), &UIVideoUnitCell::reuseIdentifier());
}

TEST_F(CellsTest, VideoUnitCellComesFromTheDevicesNibWithItsProgressBarInTheCorner) {
    for (bool pad : {false, true}) {
        UIDevice::configure(pad ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone());
        // The 999-point frame is replaced by the nib's own size.
        auto cell = UIVideoUnitCell::create(CGRectMake(0, 0, 999, 999));
        ASSERT_TRUE(cell);
        EXPECT_NE(cell->width(), 999);
        auto bar = cell->progressView();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->superview(), cell);
        EXPECT_EQ(bar->autoresizingMask(), 9u);
        CGFloat m = pad ? 4 : 3;
        // The 41 by 9 bar sits a margin m in from the bottom-right corner, 3 points on iPhone and
        // 4 on iPad. For a cell W wide, x = W - m - 41.
        EXPECT_TRUE(CGRectEqualToRect(bar->frame(), CGRectMake(cell->width() - m - 41, cell->height() - m - 9, 41, 9)));
        ASSERT_TRUE(cell->posterImageView() && cell->indicatorView() && cell->titleView() && cell->editModeButton());
    }
}

TEST_F(CellsTest, VideoUnitShowsNumberStripProgressAndPoster) {
    auto cell = UIVideoUnitCell::create(CGRectZero);
    // Type 1, number 5, with half of the playback watched.
    cell->reloadWithVideoUnit(*unitOf(1, 5, 0.5));
    EXPECT_TRUE(cell->editModeButton()->isHidden());
    EXPECT_FALSE(cell->titleView()->isHidden());
    EXPECT_EQ(cell->titleView()->titleLabel()->text(), "5");
    EXPECT_FALSE(cell->progressView()->isHidden());
    // The fill is the watched fraction of the track's width.
    EXPECT_EQ(cell->progressView()->fillView()->width(), 0.5 * cell->progressView()->trackView()->width());
    // The spinner runs until the poster request completes.
    EXPECT_TRUE(cell->indicatorView()->isAnimating());
    ASSERT_EQ(loader->requests().size(), 1u);
    EXPECT_EQ(loader->requests()[0].url, "http://thumbs.example/5.jpg");
    auto poster = FakeImageLoader::image(3, 2);
    loader->complete(0, poster);
    EXPECT_EQ(cell->posterImageView()->image(), poster);
    EXPECT_FALSE(cell->indicatorView()->isAnimating());

    // A music video hides the strip; no playback hides the bar; a failed load stops the spinner.
    cell->reloadWithVideoUnit(*unitOf(2, 3));
    EXPECT_TRUE(cell->titleView()->isHidden());
    EXPECT_TRUE(cell->progressView()->isHidden());
    // The previous poster is cleared at reload, before the new one is asked for.
    EXPECT_FALSE(cell->posterImageView()->image());
    // Request 1 belongs to this reload. Completing it with no image still stops the spinner.
    loader->complete(1, nullptr);
    EXPECT_FALSE(cell->indicatorView()->isAnimating());
}

TEST_F(CellsTest, AReusedVideoUnitCellNeverShowsThePreviousPoster) {
    auto cell = UIVideoUnitCell::create(CGRectZero);
    cell->reloadWithVideoUnit(*unitOf(1, 1));
    cell->reloadWithVideoUnit(*unitOf(1, 2));
    auto second = FakeImageLoader::image(2, 2);
    // The second request answers first, then the first one answers late.
    loader->complete(1, second);
    loader->complete(0, FakeImageLoader::image(1, 1));
    // The late answer for the first unit is dropped, and its request was cancelled when the cell
    // was reloaded.
    EXPECT_EQ(cell->posterImageView()->image(), second);
    EXPECT_TRUE(loader->requests()[0].operation->isCancelled());
}

TEST_F(CellsTest, DownloadedLanguagesShowAnEpisodesNumberAndTheEditMark) {
    auto cell = UIVideoUnitCell::create(CGRectZero);
    auto delegate = std::make_shared<RecordingCellDelegate>();
    cell->setDelegate(delegate);
    // Episode 7 with a quarter watched. The movie is type 0, so its artwork id is 10.
    auto episode = makeLanguage(unitOf(1, 7, 0.25), 70);
    auto movie = makeLanguage(unitOf(0, 0), 80);

    // Not in edit mode, so the edit mark stays hidden.
    cell->reloadWithLanguage(*episode, false);
    EXPECT_TRUE(cell->editModeButton()->isHidden());
    EXPECT_FALSE(cell->titleView()->isHidden());
    EXPECT_EQ(cell->titleView()->titleLabel()->text(), "7");
    EXPECT_FALSE(cell->progressView()->isHidden());
    EXPECT_EQ(loader->requests().back().url, "http://thumbs.example/7.jpg");

    cell->markAsSelectedInEditMode(true);
    // The selection set before this reload survives it.
    cell->reloadWithLanguage(*movie, true);
    EXPECT_FALSE(cell->editModeButton()->isHidden());
    EXPECT_TRUE(cell->editModeButton()->isSelected());
    EXPECT_TRUE(cell->titleView()->isHidden());
    EXPECT_EQ(cell->titleView()->titleLabel()->text(), "");
    // The movie's thumbnail address is built from the artwork's id, 10, not taken from the unit's
    // thumb URL.
    EXPECT_EQ(loader->requests().back().url, "http://thumbs.plovix.invalid/upload/movies_thumbs/10");
    cell->markAsSelectedInEditMode(false);
    EXPECT_FALSE(cell->editModeButton()->isSelected());

    // A tap on the edit mark reaches the delegate with this very cell.
    cell->editModeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(delegate->clicks.size(), 1u);
    EXPECT_EQ(delegate->clicks[0], cell.get());
    delegate.reset();
    cell->editModeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);  // no delegate: nothing
}

TEST_F(CellsTest, ListCellKeepsItsTitleInsideTheContainer) {
    FontMetrics::setShared(std::make_shared<FixedFontMetrics>(0.5, 0.8, -0.2, 0));
    auto cell = UIListCollectionViewCell::create(CGRectZero);
    ASSERT_TRUE(cell);
    // The container takes the given height and stays pinned to the cell's bottom.
    cell->updateTitleContainerHeight(30);
    EXPECT_EQ(cell->titleContainerView()->height(), 30);
    EXPECT_EQ(cell->titleContainerView()->bottom(), cell->height());

    auto artwork = makeArtwork(MR_defaultContext(), 0, 1, "One");
    artwork->setPosterURL("http://posters.example/1.jpg");
    auto font = UIFont::fontWithName("HelveticaNeue-Light", 10);
    cell->reloadWithArtwork(*artwork, font);
    EXPECT_EQ(cell->titleLabel()->text(), "One");
    EXPECT_EQ(cell->titleLabel()->font(), font);
    // A short title stays under the 28-point cap.
    EXPECT_LT(cell->titleLabel()->height(), 28);
    EXPECT_TRUE(cell->indicatorView()->isAnimating());
    EXPECT_EQ(loader->requests().back().url, "http://posters.example/1.jpg");
    // The list cell's spinner also stops once its poster arrives.
    loader->complete(0, FakeImageLoader::image());
    EXPECT_FALSE(cell->indicatorView()->isAnimating());

    // Many lines: the label stops 2 points short of the container's height.
    artwork->setTitle("A title long enough to need many many many lines in this narrow cell");
    cell->reloadWithArtwork(*artwork, font);
    EXPECT_EQ(cell->titleLabel()->height(), 28);
}

namespace {
// A grid of titles in a big and a small cell size, filled as the catalogue fills it.
class TitleGrid : public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
public:
    std::vector<std::shared_ptr<ArtworkEntity>> titles;
    UIFont font = UIFont::fontWithName("HelveticaNeue-Light", 14);
    // Rows 0 and 1 of every five are big. So rows 0, 1, 5 and 6 are 157 by 235, and rows 2, 3, 4
    // and 7 are 104 by 152.
    static CGSize sizeAt(long row) { return row % 5 < 2 ? CGSizeMake(157, 235) : CGSizeMake(104, 152); }
    // A cell filled for the item as it stands at its frame.
    std::shared_ptr<UIListCollectionViewCell> fill(const std::shared_ptr<UIListCollectionViewCell>& cell,
                                                   long row) const {
        // The container height is set before the reload so the title is laid out inside it.
        cell->updateTitleContainerHeight(40);
        cell->reloadWithArtwork(*titles[static_cast<std::size_t>(row)], font);
        return cell;
    }
    long collectionViewNumberOfItemsInSection(UICollectionView&, long) override {
        return static_cast<long>(titles.size());
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& grid,
                                                                               const NSIndexPath& ip) override {
        // A dequeued cell may have last shown an item of the other size, which the test below
        // relies on.
        return fill(std::dynamic_pointer_cast<UIListCollectionViewCell>(
                        grid.dequeueReusableCellWithReuseIdentifier(UIListCollectionViewCell::reuseIdentifier(), ip)),
                    ip.row);
    }
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath& ip) override {
        return sizeAt(ip.row);
    }
};
}  // namespace

// A title wraps at the cell's width of the moment: configured at one width
// and then resized, or reused for an item of another size, it shows the
// lines a cell made at that size shows, starting at the same top.
TEST_F(CellsTest, AListCellLaysItsTitleOutForItsLastWidth) {
    FontMetrics::setShared(std::make_shared<FixedFontMetrics>(0.5, 0.8, -0.2, 0));  // 7 points a letter at 14
    TitleGrid titles;
    auto artwork = makeArtwork(MR_defaultContext(), 1, 1, "Tidewater Medical");
    auto cell = UIListCollectionViewCell::create(CGRectZero);
    cell->setFrame(CGRectMake(0, 0, 157, 235));
    titles.titles = {artwork};
    titles.fill(cell, 0);
    auto label = cell->titleLabel();
    // At 7 points a letter, the 17 characters take 119 points, which fits on one line in the big
    // cell.
    EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"Tidewater Medical"}));
    const CGFloat oneLine = label->height();
    // Two turns show that the change works both ways, and more than once, not only at the first
    // layout.
    for (int turn = 0; turn < 2; ++turn) {
        cell->setFrame(CGRectMake(0, 0, 104, 152));
        cell->layoutIfNeeded();
        EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"Tidewater", "Medical"}));
        // Two lines take exactly twice the height of one.
        EXPECT_EQ(label->height(), 2 * oneLine);
        cell->setFrame(CGRectMake(0, 0, 157, 235));
        cell->layoutIfNeeded();
        EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"Tidewater Medical"}));
        EXPECT_EQ(label->height(), oneLine);
    }

    // Reused in a grid of both sizes: every title as in a fresh cell of its item's size.
    titles.titles.clear();
    const char* names[] = {"Tidewater Medical",       "The Hollow Frequencies",  "Kilnworth",
                           "The Sleepwalker Club",    "Mapmakers of Orrin Vale", "Ninefold",
                           "The Night Ferry Dispatch"};
    // Ids from 100 keep these artworks apart from the first one. The names repeat every seven
    // items.
    for (long i = 0; i < 60; ++i) titles.titles.push_back(makeArtwork(MR_defaultContext(), 1, 100 + i, names[i % 7]));
    // Copies the grid, now holding the 60 titles, into a shared object the collection view can
    // keep.
    auto source = std::make_shared<TitleGrid>(titles);
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setMinimumInteritemSpacing(2);
    layout->setMinimumLineSpacing(2);
    auto grid = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 504), layout);
    UIListCollectionViewCell::registerInCollectionView(*grid);
    grid->setDataSource(source);
    grid->setDelegate(source);
    grid->layoutIfNeeded();
    std::size_t checked = 0;
    for (int drag = 0; drag < 12; ++drag) {
        // Each drag moves 300 points, so cells leaving the top are reused further down for items
        // that may be the other size.
        grid->setContentOffset({0, grid->contentOffset().y + 300});
        grid->layoutIfNeeded();
        for (const auto& ip : grid->indexPathsForVisibleItems()) {
            auto shown = std::dynamic_pointer_cast<UIListCollectionViewCell>(grid->cellForItemAtIndexPath(ip));
            auto fresh = UIListCollectionViewCell::create(CGRectZero);
            // The fresh cell takes the frame the layout gives the item and is then filled the same
            // way as the grid's cell.
            fresh->setFrame(grid->layoutAttributesForItemAtIndexPath(ip)->frame());
            source->fill(fresh, ip.row);
            EXPECT_EQ(shown->titleLabel()->frame(), fresh->titleLabel()->frame()) << ip.row;
            EXPECT_EQ(shown->titleLabel()->displayedLines(), fresh->titleLabel()->displayedLines()) << ip.row;
            ++checked;
        }
    }
    // More checks than the 60 items means at least one item was checked at more than one scroll
    // position.
    EXPECT_GT(checked, 60u);
}

TEST_F(CellsTest, UpdatesCellShowsOnlyTheCurrentItemsPoster) {
    auto cell = UIUpdatesCollectionViewCell::create(CGRectZero);
    ASSERT_TRUE(cell);
    cell->reloadWithUpdateItem({{"date", "12.05"}, {"posterURL", "http://posters.example/a.jpg"}, {"remoteId", 1}});
    EXPECT_EQ(cell->dateLabel()->text(), "12.05");
    EXPECT_TRUE(cell->indicatorView()->isAnimating());
    // The second item is loaded before the first request has answered.
    cell->reloadWithUpdateItem({{"date", "13.05"}, {"posterURL", "http://posters.example/b.jpg"}});
    ASSERT_EQ(loader->requests().size(), 2u);

    auto b = FakeImageLoader::image(2, 2);
    loader->complete(1, b);
    EXPECT_EQ(cell->posterImageView()->image(), b);
    EXPECT_FALSE(cell->indicatorView()->isAnimating());
    // The first item's answer comes late and is ignored.
    loader->complete(0, FakeImageLoader::image(1, 1));
    EXPECT_EQ(cell->posterImageView()->image(), b);

    // No poster: the old one goes, no image is asked for, the spinner stops.
    cell->reloadWithUpdateItem({{"date", "14.05"}, {"posterURL", ""}});
    // No new request was made: still two.
    EXPECT_EQ(loader->requests().size(), 2u);
    EXPECT_EQ(cell->dateLabel()->text(), "14.05");
    EXPECT_FALSE(cell->posterImageView()->image());
    EXPECT_FALSE(cell->indicatorView()->isAnimating());

    // Wrong types in the item are read as empty.
    cell->reloadWithUpdateItem({{"date", 5}, {"posterURL", nullptr}});
    // A number in place of the date shows as empty text, and a null poster address asks for
    // nothing.
    EXPECT_EQ(cell->dateLabel()->text(), "");
    EXPECT_EQ(loader->requests().size(), 2u);
}

TEST_F(CellsTest, PostersAreAskedForAtTheSizeTheirViewDrawsThem) {
    // A poster decoded whole would hold up to a screen's pixels for a view of a few hundred.
    auto artwork = makeArtwork(MR_defaultContext(), 0, 1, "One");
    artwork->setPosterURL("http://posters.example/1.jpg");
    for (bool pad : {false, true}) {
        UIDevice::configure(pad ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone());
        auto unit = UIVideoUnitCell::create(CGRectZero);
        auto list = UIListCollectionViewCell::create(CGRectZero);
        auto updates = UIUpdatesCollectionViewCell::create(CGRectZero);
        const std::pair<std::shared_ptr<UIImageView>, std::function<void()>> cells[] = {
            {unit->posterImageView(), [&] { unit->reloadWithVideoUnit(*unitOf(1, 5)); }},
            {list->posterImageView(), [&] { list->reloadWithArtwork(*artwork, UIFont::systemFontOfSize(10)); }},
            {updates->posterImageView(),
             [&] {
                 updates->reloadWithUpdateItem({{"posterURL", "http://posters.example/a.jpg"}});
             }},
        };
        for (const auto& [poster, reload] : cells) {
            ASSERT_TRUE(poster);
            reload();
            // The last request is the one this reload just made.
            const auto side = loader->requests().back().drawnSide;
            EXPECT_GT(side, 0u);
            // The requested side equals the side the view draws at, for each of the three cells on
            // both devices.
            EXPECT_EQ(side, drawnSideOf(*poster));
        }
    }
}

TEST_F(CellsTest, XibCellsFromTheirNibs) {
    // The filter cell's nib is named after its reuse identifier.
    auto filter = UIXibCell::cellFromNibNamed<UIFilterCell_iPhone>(UIFilterCell_iPhone::reuseIdentifier());
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->titleLabel() && filter->filterLabel());
    auto check = UIXibCell::cellFromNibNamed<CheckBoxTableViewCell>("CheckBoxTableViewCell");
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->titleLabel() && check->checkmarkImageView());
    check->setSelected(true, false);
    EXPECT_TRUE(check->isSelected());

    // The first object of the named class further down the nib.
    UINib::registerNib("UIXibCell", [](const std::shared_ptr<UIResponder>&) {
        // A plain view comes first and the cell second: objects of other classes are skipped.
        return UINib::Contents{{std::make_shared<UIView>(), std::make_shared<UIXibCell>()}, {}};
    });
    auto cell = UIXibCell::cellFromNibNamed("UIXibCell");
    EXPECT_TRUE(std::dynamic_pointer_cast<UIXibCell>(cell));
    // No object of the class, or no class of that name.
    UINib::registerNib("UIXibCell", [](const std::shared_ptr<UIResponder>&) {
        return UINib::Contents{{std::make_shared<UIView>()}, {}};
    });
    EXPECT_FALSE(UIXibCell::cellFromNibNamed("UIXibCell"));
    UINib::registerNib("NoSuchCell", [](const std::shared_ptr<UIResponder>&) {
        return UINib::Contents{{std::make_shared<UIXibCell>()}, {}};
    });
    // The nib holds a UIXibCell, but no class is named NoSuchCell, so nothing is returned.
    EXPECT_FALSE(UIXibCell::cellFromNibNamed("NoSuchCell"));
    // Removes these registrations so no other test loads them.
    UINib::unregisterNib("UIXibCell");
    UINib::unregisterNib("NoSuchCell");
}

namespace {
struct Counts : UITableViewDataSource, UICollectionViewDataSource {
    std::vector<long> rows;
    long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(rows.size()); }
    // Each entry of rows gives one section's count, and its size gives the number of sections.
    long tableViewNumberOfRowsInSection(UITableView&, long s) override { return rows[static_cast<std::size_t>(s)]; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override {
        return std::make_shared<UITableViewCell>();
    }
    long numberOfSectionsInCollectionView(UICollectionView&) override { return static_cast<long>(rows.size()); }
    long collectionViewNumberOfItemsInSection(UICollectionView&, long s) override {
        return rows[static_cast<std::size_t>(s)];
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& v,
                                                                               const NSIndexPath& p) override {
        return v.dequeueReusableCellWithReuseIdentifier("cell", p);
    }
};
}  // namespace

TEST_F(CellsTest, EmptyStateMessageShowsExactlyWhenNothingIsListed) {
    auto table = std::make_shared<UITableViewWithNoData>(CGRectMake(0, 0, 320, 480));
    auto grid = std::make_shared<UICollectionViewWithNoData>(CGRectMake(0, 0, 320, 480),
                                                             std::make_shared<UICollectionViewFlowLayout>());
    grid->registerClass<UICollectionViewCell>("cell");
    auto counts = std::make_shared<Counts>();
    // Passed as weak pointers; counts keeps the source alive for the whole test.
    table->setDataSource(std::weak_ptr<UITableViewDataSource>(counts));
    grid->setDataSource(std::weak_ptr<UICollectionViewDataSource>(counts));

    // The table's label starts 64 points higher than the grid's; both span the view's size.
    EXPECT_TRUE(CGRectEqualToRect(table->emptyResultLabel()->frame(), CGRectMake(0, -64, 320, 480)));
    EXPECT_TRUE(CGRectEqualToRect(grid->emptyResultLabel()->frame(), CGRectMake(0, 0, 320, 480)));
    for (auto& label : {table->emptyResultLabel(), grid->emptyResultLabel()}) {
        EXPECT_EQ(label->alpha(), 1);  // before the first reload
        EXPECT_EQ(label->autoresizingMask(), 63u);
        EXPECT_EQ(label->textAlignment(), NSTextAlignmentCenter);
        EXPECT_FALSE(label->text());
        EXPECT_EQ(label->font().pointSize(), 14);
    }

    const std::vector<std::pair<std::vector<long>, bool>> cases = {
        {{0}, true}, {{1}, false}, {{}, true}, {{0, 0}, false}, {{3}, false}};
    for (const auto& [rows, empty] : cases) {
        counts->rows = rows;
        table->reloadData();
        grid->reloadData();
        // An alpha of 1 shows the label and 0 hides it.
        EXPECT_EQ(table->emptyResultLabel()->alpha(), empty ? 1 : 0) << rows.size();
        EXPECT_EQ(grid->emptyResultLabel()->alpha(), empty ? 1 : 0) << rows.size();
    }
}

// A video without a number shows its title in a band over the top of its
// poster, in a details grid and on the files screen alike: a music video its
// name, a downloaded movie its title, clear of the edit mark; without a
// picture the title still reads over the cell's own ground. An episode keeps
// its number strip only.
TEST_F(CellsTest, VideosWithoutANumberShowTheirTitleWithOrWithoutAPicture) {
    FontMetrics::setShared(std::make_shared<FixedFontMetrics>());
    auto cell = UIVideoUnitCell::create(CGRectZero);
    // 104 points wide, so a caption band spanning the cell is 104 wide.
    cell->setFrame(CGRectMake(0, 0, 104, 78));
    auto music = unitOf(2, std::nullopt);
    music->setTitle("Night Drive");
    auto movie = unitOf(0, 0);
    movie->artworkEntity()->setTitle("Heat");
    auto episode = unitOf(1, 7);
    episode->setTitle("Pilot");
    struct Case {
        const char* name;
        std::function<void()> reload;
        std::optional<std::string> caption;  // nothing: no band
        CGFloat labelWidth;
    };
    const Case cases[] = {
        {"music video in a grid", [&] { cell->reloadWithVideoUnit(*music); }, "Night Drive", 96},
        {"episode in a grid", [&] { cell->reloadWithVideoUnit(*episode); }, std::nullopt, 0},
        {"downloaded music video", [&] { cell->reloadWithLanguage(*makeLanguage(music, 1), false); }, "Night Drive",
         96},
        {"downloaded movie", [&] { cell->reloadWithLanguage(*makeLanguage(movie, 2), false); }, "Heat", 96},
        {"downloaded movie, editing", [&] { cell->reloadWithLanguage(*makeLanguage(movie, 3), true); }, "Heat", 62},
        {"downloaded episode", [&] { cell->reloadWithLanguage(*makeLanguage(episode, 4), false); }, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.reload();
        // The picture does not come.
        loader->complete(loader->requests().size() - 1, nullptr);
        EXPECT_FALSE(cell->posterImageView()->image());
        ASSERT_TRUE(cell->posterImageView()->backgroundColor());
        // The poster view's own background colour shows when no picture came, so the title still
        // reads over it.
        EXPECT_GT(cell->posterImageView()->backgroundColor()->alpha(), 0);
        EXPECT_EQ(cell->captionView()->isHidden(), !c.caption);
        // The caption band and the number strip are never shown together.
        EXPECT_EQ(cell->titleView()->isHidden(), c.caption.has_value());
        if (!c.caption) continue;
        EXPECT_EQ(cell->captionLabel()->text(), c.caption);
        EXPECT_EQ(cell->captionView()->frame().origin.y, 0);
        EXPECT_EQ(cell->captionView()->frame().size.width, 104);
        // The label is 96 wide, or 62 in edit mode, where it stays 34 points clear of the edit
        // mark.
        EXPECT_EQ(cell->captionLabel()->frame().size.width, c.labelWidth);
    }
}
