#pragma once
// The sort popover's list of sort orders.
#include "Controllers/iPad/PopoverContentVCs/FilterPopoverContentVC.h"

// Its one method is optional: a delegate that leaves it out hears nothing.
class SortPopoverDelegate {
public:
    virtual ~SortPopoverDelegate() = default;
    virtual void didSelectedSortFilter(const std::string& /*sorting*/) {}
};

class SortPopoverContentVC
    : public DelegatingPopoverContentVC<SortPopoverDelegate, &SortPopoverDelegate::didSelectedSortFilter> {
public:
    static constexpr CGSize kContentSize{140, 140};

    SortPopoverContentVC(std::vector<std::string> data, std::string currentSelection);
    static void registerNib();

    const std::vector<std::string>& sortDataSet() const { return dataSet(); }
};
