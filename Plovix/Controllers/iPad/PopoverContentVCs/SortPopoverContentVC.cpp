#include "Controllers/iPad/PopoverContentVCs/SortPopoverContentVC.h"

#include <mutex>

SortPopoverContentVC::SortPopoverContentVC(std::vector<std::string> data, std::string currentSelection)
    : DelegatingPopoverContentVC("SortPopoverContentVC", kContentSize, false, std::move(data),
                                 std::move(currentSelection)) {
    registerNib();
}

void SortPopoverContentVC::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { registerPopoverNib("SortPopoverContentVC", kContentSize); });
}
