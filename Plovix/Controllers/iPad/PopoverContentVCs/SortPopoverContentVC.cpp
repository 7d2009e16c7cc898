/*
 * Builds the sort popover on the shared delegating popover base with its 140-by-140 size, the
 * options and the current choice, and registers its nib only on the first construction.
 */
#include "Controllers/iPad/PopoverContentVCs/SortPopoverContentVC.h"

#include "Foundation/Dispatch.h"

SortPopoverContentVC::SortPopoverContentVC(std::vector<std::string> data, std::string currentSelection)
    : DelegatingPopoverContentVC("SortPopoverContentVC", kContentSize, false, std::move(data),
                                 std::move(currentSelection)) {
    registerNib();
}

void SortPopoverContentVC::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] { registerPopoverNib("SortPopoverContentVC", kContentSize); });
}
