/*
 * Keeps an action sheet's button titles and its cancel and destructive indices, and runs its show
 * and dismiss sequences. Every way of showing goes through present and every way of closing goes
 * through dismiss. Each tells the delegate before and after the change and lists or unlists the
 * sheet with the application. The delegate is held weakly and read again at each step.
 */
#include "UIActionSheet.h"

#include "UIApplication.h"

UIActionSheet::UIActionSheet(std::optional<std::string> title, std::weak_ptr<UIActionSheetDelegate> delegate,
                             std::optional<std::string> cancelButtonTitle,
                             std::optional<std::string> destructiveButtonTitle,
                             std::vector<std::string> otherButtonTitles)
    : UIView(CGRectZero), _title(std::move(title)), _delegate(std::move(delegate)) {
    // The order sets the indices: destructive first, then the others, cancel last. With
    // destructive "Delete", others {"A","B"} and cancel "Cancel", the indices are Delete 0, A 1, B
    // 2, Cancel 3.
    if (destructiveButtonTitle) {
        _destructiveIndex = 0;
        _buttons.push_back(*destructiveButtonTitle);
    }
    for (auto& t : otherButtonTitles) _buttons.push_back(t);
    if (cancelButtonTitle) {
        _cancelIndex = static_cast<long>(_buttons.size());
        _buttons.push_back(*cancelButtonTitle);
    }
}

long UIActionSheet::addButtonWithTitle(const std::string& title) {
    _buttons.push_back(title);
    // An added button goes at the end, after any cancel button, and its index is returned; the
    // cancel and destructive indices are not moved.
    return static_cast<long>(_buttons.size()) - 1;
}

std::optional<std::string> UIActionSheet::buttonTitleAtIndex(long i) const {
    if (i < 0 || i >= numberOfButtons()) return std::nullopt;
    return _buttons[static_cast<std::size_t>(i)];
}

long UIActionSheet::firstOtherButtonIndex() const {
    // Scans in order for the first index that is neither cancel nor destructive, giving -1 when
    // there are no buttons or every button is one of those.
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != _cancelIndex && i != _destructiveIndex) return i;
    return -1;
}

void UIActionSheet::present(const std::shared_ptr<UIView>& in) {
    // Showing an already visible sheet is ignored, so the delegate hooks and the application's
    // list see one presentation.
    if (_visible) return;
    // self holds the sheet as a shared pointer for the rest of the call and is what the
    // application is given.
    auto self = std::static_pointer_cast<UIActionSheet>(sharedView());
    _shownIn = in;
    if (auto d = delegate()) d->willPresentActionSheet(*this);
    _visible = true;
    UIApplication::sharedApplication()->sheetShown(self);
    if (auto d = delegate()) d->didPresentActionSheet(*this);
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) { present(view); }
void UIActionSheet::showFromRect(CGRect, const std::shared_ptr<UIView>& view, bool) { present(view); }
// No view is recorded, so shownInView yields null after showing this way.
void UIActionSheet::showFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>&, bool) { present(nullptr); }

void UIActionSheet::tapButtonAtIndex(long index) {
    // Ignored while hidden or for an index outside the buttons.
    if (!_visible || index < 0 || index >= numberOfButtons()) return;
    dismiss(index, true);
}

void UIActionSheet::dismissWithClickedButtonIndex(long index, bool) {
    // No range check here: any index, even -1, is passed on to the delegate.
    if (_visible) dismiss(index, false);
}

void UIActionSheet::dismiss(long index, bool clicked) {
    // self holds the sheet for the whole sequence, even if sheetHidden drops the application's
    // entry before the did-dismiss call.
    auto self = std::static_pointer_cast<UIActionSheet>(sharedView());
    auto d = delegate();
    if (clicked && d) d->actionSheetClickedButtonAtIndex(*this, index);
    if (d) d->actionSheetWillDismissWithButtonIndex(*this, index);
    _visible = false;
    UIApplication::sharedApplication()->sheetHidden(this);
    if (d) d->actionSheetDidDismissWithButtonIndex(*this, index);
}
