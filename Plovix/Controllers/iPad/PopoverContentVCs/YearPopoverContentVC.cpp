/*
 * Builds the year popover on the shared delegating popover base with its 140-by-170 size, passing
 * true where the sort popover passes false, and registers its nib only once.
 */
#include "Controllers/iPad/PopoverContentVCs/YearPopoverContentVC.h"

#include "Foundation/Dispatch.h"

YearPopoverContentVC::YearPopoverContentVC(std::vector<std::string> data, std::string currentSelection)
    : DelegatingPopoverContentVC("YearPopoverContentVC", kContentSize, true, std::move(data),
                                 std::move(currentSelection)) {
    registerNib();
}

void YearPopoverContentVC::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] { registerPopoverNib("YearPopoverContentVC", kContentSize); });
}
