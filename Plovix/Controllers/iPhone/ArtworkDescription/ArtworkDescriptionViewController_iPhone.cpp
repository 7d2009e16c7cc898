/*
 * Shows an artwork's full description in a scrolling, read-only text view on the iPhone.
 * descriptionControllerWithArtwork builds the screen and hands it the description, and viewDidLoad
 * puts that text into the textView outlet with extra insets. The view comes from a builder,
 * registered once per run, that lays out a full-screen root and the text view in code.
 */
#include "Controllers/iPhone/ArtworkDescription/ArtworkDescriptionViewController_iPhone.h"

#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"

ArtworkDescriptionViewController_iPhone::ArtworkDescriptionViewController_iPhone()
    : UIViewControllerExtended(std::string("ArtworkDescriptionViewController_iPhone")) {
    registerNib();
}

std::shared_ptr<ArtworkDescriptionViewController_iPhone>
ArtworkDescriptionViewController_iPhone::descriptionControllerWithArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) {
    auto screen = std::make_shared<ArtworkDescriptionViewController_iPhone>();
    // A null artwork leaves the description unset, and an artwork without one gives an empty text.
    if (artwork) screen->setDescription(artwork->desc().value_or(""));
    return screen;
}

void ArtworkDescriptionViewController_iPhone::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    if (auto text = textView()) {
        // Adds 5 points above the text and 50 below it, so its end can scroll clear of the bottom
        // edge.
        text->setContentInset({5, 0, 50, 0});
        text->setText(_description);
    }
}

bool ArtworkDescriptionViewController_iPhone::setOutlet(const std::string& name,
                                                        const std::shared_ptr<UIResponder>& object) {
    if (name == "textView") {
        _textView = std::dynamic_pointer_cast<UITextView>(object);
        return true;
    }
    return UIViewControllerExtended::setOutlet(name, object);
}

void ArtworkDescriptionViewController_iPhone::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        // The owner is not used because this view has no actions to wire.
        UINib::registerNib("ArtworkDescriptionViewController_iPhone", [](const std::shared_ptr<UIResponder>&) {
            const CGRect screen = UIScreen::mainScreen()->bounds();
            // On a 320 by 568 screen the text view is 300 by 504 at (10, 64), and both views
            // resize with their parent.
            auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
            root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            // Below the translucent bar.
            auto text = std::make_shared<UITextView>(CGRectMake(10, 64, root->width() - 20, root->height() - 64));
            text->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            text->setBackgroundColor(UIColor::clearColor());
            text->setTextColor(UIColor::whiteColor());
            text->setFont(AppearanceManager::helveticaNeueLightFontOfSize(16));
            text->setEditable(false);
            root->addSubview(text);
            UINib::Contents contents;
            contents.topLevelObjects = {root};
            contents.outlets = {{"view", root}, {"textView", text}};
            return contents;
        });
    });
}
