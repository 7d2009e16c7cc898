/*
 * Keeps an alert's title, message and buttons and runs its show and dismiss sequences, much as the
 * action sheet does but with cancel first. show lists the alert with the application between the
 * delegate's will-present and did-present calls. dismiss notifies the delegate and unlists the
 * alert, and after a real tap it then runs the completion block once. showWithTitle builds a
 * delegate-less alert around such a block and shows it at once.
 */
#include "UIAlertView.h"

#include "UIApplication.h"

UIAlertView::UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
                         std::weak_ptr<UIAlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : UIView(CGRectMake(0, 0, 270, 120)),
      _title(std::move(title)),
      _message(std::move(message)),
      _delegate(std::move(delegate)) {
    // Cancel takes index 0 when given: cancel "OK" with others {"Yes"} numbers OK 0 and Yes 1, and
    // without a cancel button Yes is 0.
    if (cancelButtonTitle) {
        _buttons.push_back(*cancelButtonTitle);
        _cancelIndex = 0;
    }
    for (auto& t : otherButtonTitles) _buttons.push_back(t);
}

std::shared_ptr<UIAlertView> UIAlertView::showWithTitle(std::optional<std::string> title,
                                                        std::optional<std::string> message,
                                                        std::optional<std::string> cancelButtonTitle,
                                                        std::vector<std::string> otherButtonTitles, TapBlock tapBlock) {
    auto a = std::make_shared<UIAlertView>(std::move(title), std::move(message), std::weak_ptr<UIAlertViewDelegate>(),
                                           std::move(cancelButtonTitle), std::move(otherButtonTitles));
    a->setTapBlock(std::move(tapBlock));
    a->show();
    return a;
}

long UIAlertView::addButtonWithTitle(const std::string& title) {
    _buttons.push_back(title);
    return static_cast<long>(_buttons.size()) - 1;
}

std::optional<std::string> UIAlertView::buttonTitleAtIndex(long i) const {
    if (i < 0 || i >= numberOfButtons()) return std::nullopt;
    return _buttons[static_cast<std::size_t>(i)];
}

long UIAlertView::firstOtherButtonIndex() const {
    if (_buttons.empty()) return -1;
    // Only a cancel button at index 0 is skipped: {Cancel, OK} gives 1, {Cancel} alone gives -1,
    // and {OK} with no cancel gives 0.
    long first = _cancelIndex == 0 ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

void UIAlertView::show() {
    // A second show while visible is ignored.
    if (_visible) return;
    auto self = std::static_pointer_cast<UIAlertView>(sharedView());
    if (auto d = delegate()) d->willPresentAlertView(*this);
    _visible = true;
    UIApplication::sharedApplication()->alertShown(self);
    if (auto d = delegate()) d->didPresentAlertView(*this);
}

void UIAlertView::tapButtonAtIndex(long index) {
    if (!_visible || index < 0 || index >= numberOfButtons()) return;
    dismiss(index, true);
}

void UIAlertView::dismissWithClickedButtonIndex(long index, bool) {
    // Any index passes on, unchecked, to the delegate.
    if (!_visible) return;
    dismiss(index, false);
}

void UIAlertView::dismiss(long index, bool clicked) {
    // self holds the alert through the whole sequence, even after alertHidden drops the
    // application's entry.
    auto self = std::static_pointer_cast<UIAlertView>(sharedView());
    auto d = delegate();
    if (clicked && d) d->alertViewClickedButtonAtIndex(*this, index);
    if (d) d->alertViewWillDismissWithButtonIndex(*this, index);
    _visible = false;
    UIApplication::sharedApplication()->alertHidden(this);
    if (d) d->alertViewDidDismissWithButtonIndex(*this, index);
    // Only a tap runs the block. It is moved out and then cleared, because a moved-from
    // std::function has an unspecified state, so it runs at most once and may set a new block
    // while running.
    if (clicked && _tapBlock) {
        auto block = std::move(_tapBlock);
        _tapBlock = nullptr;
        block(*this, index);
    }
}
