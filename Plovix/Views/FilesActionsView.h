#pragma once
// The right bar view of the downloaded-files screen: DELETE (edit mode only)
// and EDIT/DONE, from the nib "FilesActionsView".
#include <memory>
#include <string>

#include "UIKit/UIView.h"
#include "Views/HighlightableButton.h"

// Whoever the two buttons report to.
class FilesActionsTarget {
public:
    virtual ~FilesActionsTarget() = default;
    virtual void deleteButtonClicked() = 0;
    virtual void editButtonClicked() = 0;
};

class FilesActionsView : public UIView, public FilesActionsTarget {
public:
    using UIView::UIView;

    static void registerNib();
    // The view from its nib.
    static std::shared_ptr<FilesActionsView> viewFromNib();

    // The buttons send touch-up-inside to the target's two actions (held weakly).
    void setActionsTarget(const std::shared_ptr<FilesActionsTarget>& target);
    void deleteButtonClicked() override {}
    void editButtonClicked() override {}

    std::shared_ptr<HighlightableButton> deleteButton() const { return _deleteButton.lock(); }
    std::shared_ptr<HighlightableButton> editButton() const { return _editButton.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::weak_ptr<HighlightableButton> _deleteButton, _editButton;
};
