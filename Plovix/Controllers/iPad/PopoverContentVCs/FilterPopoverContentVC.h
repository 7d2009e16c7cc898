#pragma once
// The content of the iPad sort, year and genre popovers: a list of values,
// upper-cased, with a grey checkmark on the current one. A tap moves the
// checkmark and reports the value; the list stores nothing and never closes
// itself.
#include <memory>
#include <string>
#include <vector>

#include "External/Popover/ZQPopoverController.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

class FilterPopoverContentVC : public UIViewController,
                               public UITableViewDataSource,
                               public UITableViewDelegate,
                               public ZQPopoverContentPresenting {
public:
    static constexpr CGFloat kRowHeight = 31;

    const std::vector<std::string>& dataSet() const { return _dataSet; }
    const std::string& currentSelection() const { return _currentSelection; }
    void setCurrentSelection(std::string value) { _currentSelection = std::move(value); }
    std::shared_ptr<UITableView> contentTableView() const { return _contentTableView.lock(); }

    void viewDidLoad() override;
    // After the popover's fade-in.
    void didPresented() override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }

    // UITableViewDataSource / UITableViewDelegate
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    long tableViewNumberOfRowsInSection(UITableView&, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) override;

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

    // Registers the nib of a popover list: a clear table of the popover's
    // size whose data source and delegate are the nib's owner.
    static void registerPopoverNib(const std::string& name, CGSize size);

protected:
    // The nib named after the class: a table of the popover's size.
    FilterPopoverContentVC(const std::string& nibName, CGSize size, bool flashesWhenPresented,
                           std::vector<std::string> data, std::string currentSelection);
    // Hands the chosen value to the delegate, when there is one.
    virtual void reportSelection(const std::string& value) = 0;

private:
    CGSize _size;
    bool _flashesWhenPresented;
    std::vector<std::string> _dataSet;
    std::string _currentSelection;
    std::weak_ptr<UITableView> _contentTableView;
};

// A member of the family that reports to a delegate of its own protocol,
// through that protocol's one method; the delegate is not retained.
template <typename Delegate, void (Delegate::*Report)(const std::string&)>
class DelegatingPopoverContentVC : public FilterPopoverContentVC {
public:
    std::shared_ptr<Delegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<Delegate> delegate) { _delegate = std::move(delegate); }

protected:
    using FilterPopoverContentVC::FilterPopoverContentVC;
    void reportSelection(const std::string& value) override {
        if (auto d = delegate()) ((*d).*Report)(value);
    }

private:
    std::weak_ptr<Delegate> _delegate;
};
