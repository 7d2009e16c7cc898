#pragma once
// The genre popover's list ("All" first).
#include "Controllers/iPad/PopoverContentVCs/FilterPopoverContentVC.h"

// Its one method is optional: a delegate that leaves it out hears nothing.
class GenrePopoverDelegate {
public:
    virtual ~GenrePopoverDelegate() = default;
    virtual void didSelectedGenreFilter(const std::string& /*genre*/) {}
};

class GenrePopoverContentVC
    : public DelegatingPopoverContentVC<GenrePopoverDelegate, &GenrePopoverDelegate::didSelectedGenreFilter> {
public:
    static constexpr CGSize kContentSize{200, 240};

    GenrePopoverContentVC(std::vector<std::string> data, std::string currentSelection);
    static void registerNib();

    const std::vector<std::string>& genreDataSet() const { return dataSet(); }
};
