#pragma once
// The iPhone screen that shows a title's whole description, pushed from the
// details screens.
#include <memory>
#include <string>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "UIKit/UITextView.h"

class ArtworkEntity;

class ArtworkDescriptionViewController_iPhone : public UIViewControllerExtended {
public:
    ArtworkDescriptionViewController_iPhone();

    // A new screen with the title's description (empty when it has none).
    static std::shared_ptr<ArtworkDescriptionViewController_iPhone> descriptionControllerWithArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork);

    void viewDidLoad() override;

    const std::string& description() const { return _description; }
    void setDescription(std::string d) { _description = std::move(d); }
    std::shared_ptr<UITextView> textView() const { return _textView.lock(); }

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;
    static void registerNib();

private:
    std::string _description;
    std::weak_ptr<UITextView> _textView;
};
