#include "Controllers/iPad/PopoverContentVCs/YearPopoverContentVC.h"

#include <mutex>

YearPopoverContentVC::YearPopoverContentVC(std::vector<std::string> data, std::string currentSelection)
    : DelegatingPopoverContentVC("YearPopoverContentVC", kContentSize, true, std::move(data),
                                 std::move(currentSelection)) {
    registerNib();
}

void YearPopoverContentVC::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { registerPopoverNib("YearPopoverContentVC", kContentSize); });
}
