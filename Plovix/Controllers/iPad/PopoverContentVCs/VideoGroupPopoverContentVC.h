#pragma once
// The iPad group popover's content: a show's seasons (highest first, then 0
// when it has one) or an artist's groups, with a grey checkmark on the active
// one. A tap moves the checkmark and reports the group; the popover is closed
// by the screen that opened it.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "External/Popover/ZQPopoverController.h"
#include "Models/ArtworkType.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

class ArtworkEntity;

class VideoGroupPopoverDelegate {
public:
    virtual ~VideoGroupPopoverDelegate() = default;
    // The optional method: an implementation answers true; this default
    // (false) stands for a delegate that does not implement it.
    virtual bool didSelectVideoGroupNumber(std::int64_t groupNumber) {
        (void)groupNumber;
        return false;
    }
};

class VideoGroupPopoverContentVC : public UIViewController,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate,
                                   public ZQPopoverContentPresenting {
public:
    static constexpr CGFloat kRowHeight = 31;
    static constexpr CGSize kShowContentSize{160, 175};
    static constexpr CGSize kMusicContentSize{160, 105};

    // initWithArwork: the rows and the checked group as the title has them now.
    explicit VideoGroupPopoverContentVC(const ArtworkEntity& artwork);
    static void registerNib();

    // Fixed by type; a longer list scrolls.
    CGSize contentSize() const;

    void viewDidLoad() override;
    void didPresented() override;
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }

    ArtworkType artworkType() const { return _artworkType; }
    const std::vector<std::int64_t>& groupNumbers() const { return _groupNumbers; }
    std::optional<std::int64_t> currentGroupNumber() const { return _currentGroupNumber; }
    std::shared_ptr<VideoGroupPopoverDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VideoGroupPopoverDelegate> d) { _delegate = std::move(d); }
    std::shared_ptr<UITableView> contentTableView() const { return _contentTableView.lock(); }

    // UITableViewDataSource / UITableViewDelegate
    long tableViewNumberOfRowsInSection(UITableView&, long section) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) override;

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    ArtworkType _artworkType = ArtworkTypeMovie;
    std::vector<std::int64_t> _groupNumbers;
    std::optional<std::int64_t> _currentGroupNumber;
    std::weak_ptr<VideoGroupPopoverDelegate> _delegate;
    std::weak_ptr<UITableView> _contentTableView;
};
