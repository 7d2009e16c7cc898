/*
 * Builds the files screen's bar view in code under the nib name "FilesActionsView" and wires its
 * buttons. The builder makes a 140x44 clear view with DELETE (76 wide) and EDIT (64 wide) side by
 * side and passes them to setOutlet, which keeps them weakly. setActionsTarget then points both
 * buttons at the target's two actions on touch-up-inside.
 */
#include "Views/FilesActionsView.h"

#include "Categories/UIView+Nib.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINib.h"

namespace {
// Shared look of both buttons: clear background, 17-point font, dark yellow title in the normal
// state.
std::shared_ptr<HighlightableButton> filesActionButton(CGRect frame, const std::string& title) {
    auto button = std::make_shared<HighlightableButton>(frame);
    button->setBackgroundColor(UIColor::clearColor());
    button->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue", 17));
    button->setTitleColor(AppearanceManager::appDarkYellowColor(), UIControlStateNormal);
    button->setTitle(title, UIControlStateNormal);
    return button;
}
}  // namespace

void FilesActionsView::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("FilesActionsView", [](const std::shared_ptr<UIResponder>&) {
            auto view = std::make_shared<FilesActionsView>(CGRectMake(0, 0, 140, 44));
            view->setBackgroundColor(UIColor::clearColor());
            auto remove = filesActionButton(CGRectMake(0, 0, 76, 44), "DELETE");
            auto edit = filesActionButton(CGRectMake(76, 0, 64, 44), "EDIT");
            view->addSubview(remove);
            view->addSubview(edit);
            view->setOutlet("deleteButton", remove);
            view->setOutlet("editButton", edit);
            return UINib::Contents{{view}, {}};
        });
    });
}

std::shared_ptr<FilesActionsView> FilesActionsView::viewFromNib() {
    // Registering first makes this the only call a caller needs. The once guard keeps repeated
    // calls from registering the builder again.
    registerNib();
    return ::viewFromNib<FilesActionsView>("FilesActionsView", nullptr);
}

// A button that is already gone is skipped without error.
void FilesActionsView::setActionsTarget(const std::shared_ptr<FilesActionsTarget>& target) {
    if (auto button = deleteButton())
        button->addTarget(target, &FilesActionsTarget::deleteButtonClicked, UIControlEventTouchUpInside);
    if (auto button = editButton())
        button->addTarget(target, &FilesActionsTarget::editButtonClicked, UIControlEventTouchUpInside);
}

// The buttons are held weakly; the view keeps them alive as its subviews.
bool FilesActionsView::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "deleteButton") {
        _deleteButton = std::dynamic_pointer_cast<HighlightableButton>(object);
        return true;
    }
    if (name == "editButton") {
        _editButton = std::dynamic_pointer_cast<HighlightableButton>(object);
        return true;
    }
    return UIView::setOutlet(name, object);
}
