/*
 * Checks frameInView and superview for bar button items on a navigation bar. An item with its own
 * custom view is measured through that view, a titled item through the view the bar made for it,
 * and an item on no bar answers an empty rectangle and no superview.
 */
#include <gtest/gtest.h>

#include "External/Popover/UIBarButtonItem+ZQPopover.h"
#include "Support/PlovixTest.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"

using UIBarButtonItemZQPopoverTest = PlovixTest;

TEST_F(UIBarButtonItemZQPopoverTest, FrameOfTheItemsViewInAnotherView) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
    auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 20, 768, 44));
    root->addSubview(bar);
    auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 40, 30));
    auto withView = std::make_shared<UIBarButtonItem>(custom);
    auto titled = std::make_shared<UIBarButtonItem>("Sort", UIBarButtonItemStylePlain, nullptr, nullptr);
    auto item = std::make_shared<UINavigationItem>("Movies");
    item->setLeftBarButtonItem(withView);
    item->setRightBarButtonItem(titled);
    bar->pushNavigationItem(item);

    // An item with a custom view reports the bar itself as its superview.
    EXPECT_EQ(superview(*withView), bar);
    // The custom view's frame, taken from bar coordinates into root coordinates, where the bar
    // begins 20 points down.
    CGRect expected = root->convertRectFromView(custom->frame(), bar.get());
    EXPECT_TRUE(CGRectEqualToRect(frameInView(*withView, *root), expected));

    // An item without a view of its own is found through a borrowed one.
    auto button = titled->barView();
    ASSERT_TRUE(button);
    EXPECT_TRUE(CGRectEqualToRect(frameInView(*titled, *root), root->convertRectFromView(button->frame(), bar.get())));
    EXPECT_FALSE(titled->customView());

    // Not on a bar: nothing.
    UIBarButtonItem loose(std::make_shared<UIView>());
    EXPECT_TRUE(CGRectIsEmpty(frameInView(loose, *root)));
    EXPECT_FALSE(superview(loose));
}
