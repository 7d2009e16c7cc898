#pragma once
// A fixture for the catalogue lists and their choosers: the seed catalogue in
// a store of the test's sandbox plus a few titles whose spelling matters
// (accents, letter case, wildcard characters, a quote), fresh user defaults
// and filter lists, fixed font metrics, a recording image loader, and a key
// window showing a screen at the root of a navigation stack.
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/MagicalRecord.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "CoreData/PlovixStore.h"
#include "Managers/DBExporter.h"
#include "Managers/FilterManager.h"
#include "Support/FakeImageLoader.h"
#include "Support/PlovixTest.h"
#include "UIKit/FixedFontMetrics.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

class ListScreensTest : public PlovixTest {
protected:
    // The titles added to the seed catalogue; ratings above the seed's keep
    // the first two at the top of the "Rating" order.
    struct ExtraTitle {
        std::int64_t type, remoteId;
        std::string title, year;
        std::int64_t rating;
        bool active;
    };
    static std::vector<ExtraTitle> extraTitles() {
        return {
            {0, 90001, "Amélie's Garden", "2001", 1000, true}, {0, 90002, "ÉCOLE de Nuit", "2001", 999, true},
            {0, 90003, "100% Proof", "1999", 5, true},         {0, 90004, "snake_case Story", "1999", 4, true},
            {0, 90005, "O'Brien's Luck", "1998", 3, true},     {0, 90006, "Hidden Amélie", "2001", 2000, false},
            {1, 90007, "Émile et les Ondes", "", 1000, true},
        };
    }

    void SetUp() override {
        PlovixTest::SetUp();
        UIDevice::configure(UIDeviceSettings::iPhone());
        metrics = std::make_shared<FixedFontMetrics>();
        FontMetrics::setShared(metrics);
        images = FakeImageLoader::install();
        ASSERT_TRUE(DBExporter().exportDataBaseIfNeeded());
        auto error = setupPlovixStore();
        ASSERT_FALSE(error.has_value()) << error->localizedDescription();
        auto context = MR_defaultContext();
        for (const auto& t : extraTitles()) {
            auto a = MR_createInContext<ArtworkEntity>(context);
            a->setType(t.type);
            a->setRemoteId(t.remoteId);
            a->setTitle(t.title);
            a->setYear(t.year);
            a->setRating(t.rating);
            a->setIsActive(t.active);
            a->setPosterURL("http://img.plovix.invalid/posters/x" + std::to_string(t.remoteId) + ".jpg");
        }
        ASSERT_TRUE(MR_saveToPersistentStoreAndWait(context));
    }

    void TearDown() override {
        // Lets every running transition, fade and delayed call end while its objects live.
        advance(10);
        window.reset();
        navigation.reset();
        MagicalRecord::cleanUp();
        FakeImageLoader::uninstall();
        FontMetrics::setShared(nullptr);
        UIDevice::configure(UIDeviceSettings::iPhone());
        PlovixTest::TearDown();
    }

    void useIPad(UIDeviceOrientation orientation = UIDeviceOrientationPortrait) {
        auto pad = UIDeviceSettings::iPad();
        pad.orientation = orientation;
        UIDevice::configure(pad);
    }

    // Shows the screen at the root of a navigation stack in a key window.
    template <typename Screen>
    std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
        navigation = std::make_shared<UINavigationControllerExtended>(screen);
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return screen;
    }
    template <typename Screen>
    std::shared_ptr<Screen> show() {
        return show(std::make_shared<Screen>());
    }

    // The titles of the list's query, in order.
    static std::vector<std::string> titles(const UICollectionView& grid, const NSFetchedResultsController& results) {
        std::vector<std::string> out;
        for (long i = 0; i < grid.numberOfItemsInSection(0); ++i) {
            auto object =
                std::dynamic_pointer_cast<ArtworkEntity>(results.objectAtIndexPath(NSIndexPath::indexPathForRow(i, 0)));
            out.push_back(object ? object->title().value_or("") : "<none>");
        }
        return out;
    }

    // Active titles of a type, as the store holds them.
    static std::size_t activeCount(ArtworkType type) {
        return MR_countOfEntitiesWithPredicate<ArtworkEntity>(
            NSKeyPath("type") == type && NSKeyPath("isActive") == true, MR_defaultContext());
    }

    // Types text into a field as a person does, or empties it.
    static void type(UITextField& field, const std::string& text) {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t n = 1;
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0xF0)
                n = 4;
            else if (c >= 0xE0)
                n = 3;
            else if (c >= 0xC0)
                n = 2;
            field.typeText(text.substr(i, n));
            i += n;
        }
    }
    static void erase(UITextField& field) {
        field.setText("");
        field.sendActionsForControlEvents(UIControlEventEditingChanged);
    }

    std::shared_ptr<FixedFontMetrics> metrics;
    std::shared_ptr<FakeImageLoader> images;
    std::shared_ptr<UINavigationControllerExtended> navigation;
    std::shared_ptr<UIWindow> window;
};
