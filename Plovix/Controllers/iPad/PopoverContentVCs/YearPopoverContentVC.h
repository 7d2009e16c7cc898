#pragma once
// The year popover's list ("All" first).
#include "Controllers/iPad/PopoverContentVCs/FilterPopoverContentVC.h"

// Its one method is optional: a delegate that leaves it out hears nothing.
class YearPopoverDelegate {
public:
    virtual ~YearPopoverDelegate() = default;
    virtual void didSelectedYearFilter(const std::string& /*year*/) {}
};

class YearPopoverContentVC
    : public DelegatingPopoverContentVC<YearPopoverDelegate, &YearPopoverDelegate::didSelectedYearFilter> {
public:
    static constexpr CGSize kContentSize{140, 170};

    YearPopoverContentVC(std::vector<std::string> data, std::string currentSelection);
    static void registerNib();

    const std::vector<std::string>& yearDataSet() const { return dataSet(); }
};
