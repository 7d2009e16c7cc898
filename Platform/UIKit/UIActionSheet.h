/*
 * Declares the action sheet and its delegate. Button indices are longs, and -1 means no such
 * button for both cancel and destructive; the setters accept any value unchecked. The delegate is
 * held through a weak pointer, so a sheet does not keep its delegate alive, and every delegate
 * method has an empty default so a delegate overrides only what it needs.
 */
#pragma once
// An action sheet: buttons numbered as the platform numbers them (the
// destructive button first, then the others in their order, the cancel
// button last). Showing lists it with the application; tapButtonAtIndex
// taps as a person would.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIView.h"

class UIActionSheet;
class UIBarButtonItem;

enum UIActionSheetStyle : int {
    UIActionSheetStyleAutomatic = -1,
    UIActionSheetStyleDefault = 0,
    UIActionSheetStyleBlackTranslucent = 2,
    UIActionSheetStyleBlackOpaque = 1,
};

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    // Heard only for a tap through tapButtonAtIndex, before both dismiss calls.
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet&, long /*buttonIndex*/) {}
    virtual void actionSheetCancel(UIActionSheet&) {}
    virtual void willPresentActionSheet(UIActionSheet&) {}
    virtual void didPresentActionSheet(UIActionSheet&) {}
    // Both dismiss calls come for a tap and for dismissWithClickedButtonIndex; will-dismiss
    // arrives before the sheet is unlisted from the application, did-dismiss after.
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet&, long) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet&, long) {}
};

class UIActionSheet : public UIView {
public:
    UIActionSheet(std::optional<std::string> title, std::weak_ptr<UIActionSheetDelegate> delegate,
                  std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                  std::vector<std::string> otherButtonTitles);

    const std::optional<std::string>& title() const { return _title; }
    // Null once the delegate's owners have released it.
    std::shared_ptr<UIActionSheetDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UIActionSheetDelegate> d) { _delegate = std::move(d); }
    UIActionSheetStyle actionSheetStyle() const { return _style; }
    void setActionSheetStyle(UIActionSheetStyle s) { _style = s; }

    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return static_cast<long>(_buttons.size()); }
    std::optional<std::string> buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return _cancelIndex; }
    // Not checked against the buttons; the index is only compared in firstOtherButtonIndex and
    // reported back, and no button is moved.
    void setCancelButtonIndex(long i) { _cancelIndex = i; }
    long destructiveButtonIndex() const { return _destructiveIndex; }
    void setDestructiveButtonIndex(long i) { _destructiveIndex = i; }
    long firstOtherButtonIndex() const;

    void showInView(const std::shared_ptr<UIView>& view);
    void showFromRect(CGRect rect, const std::shared_ptr<UIView>& view, bool animated);
    void showFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated);
    bool isVisible() const { return _visible; }
    // Where it was shown.
    std::shared_ptr<UIView> shownInView() const { return _shownIn.lock(); }

    // Acts only on a visible sheet and a valid index; the delegate then hears clicked,
    // will-dismiss and did-dismiss with that index.
    void tapButtonAtIndex(long index);
    // animated is ignored, and the delegate hears no clickedButtonAtIndex.
    void dismissWithClickedButtonIndex(long index, bool animated);

private:
    void present(const std::shared_ptr<UIView>& in);
    void dismiss(long index, bool clicked);

    std::optional<std::string> _title;
    std::weak_ptr<UIActionSheetDelegate> _delegate;
    std::vector<std::string> _buttons;
    // Each is -1 when the sheet has no such button.
    long _cancelIndex = -1, _destructiveIndex = -1;
    UIActionSheetStyle _style = UIActionSheetStyleAutomatic;
    bool _visible = false;
    // Weak, so the sheet does not keep the view it was shown in alive; empty when shown from a bar
    // button item.
    std::weak_ptr<UIView> _shownIn;
};
