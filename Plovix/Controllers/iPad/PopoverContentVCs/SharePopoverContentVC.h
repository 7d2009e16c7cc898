#pragma once
// The iPad share popover's content: "FACEBOOK", "TWITTER" and "EMAIL"; a tap
// tells the delegate the row (0, 1, 2). The delegate shares and closes.
#include <memory>
#include <optional>

#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

class ShareContentVCDelegate {
public:
    virtual ~ShareContentVCDelegate() = default;
    // The optional method: an implementation answers true; this default
    // (false) stands for a delegate that does not implement it.
    virtual bool didSelectedSharingBy(long index) {
        (void)index;
        return false;
    }
};

class SharePopoverContentVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr CGFloat kRowHeight = 31;
    static constexpr const char* kRowTitles[] = {"FACEBOOK", "TWITTER", "EMAIL"};

    SharePopoverContentVC();

    void viewDidLoad() override;

    std::shared_ptr<ShareContentVCDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<ShareContentVCDelegate> d) { _delegate = std::move(d); }
    std::shared_ptr<UITableView> contentTableView() const { return _contentTableView.lock(); }

    long tableViewNumberOfRowsInSection(UITableView&, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) override;

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;
    static void registerNib();

private:
    std::weak_ptr<ShareContentVCDelegate> _delegate;
    std::weak_ptr<UITableView> _contentTableView;
};
