#include "Controllers/iPad/PopoverContentVCs/GenrePopoverContentVC.h"

#include <mutex>

GenrePopoverContentVC::GenrePopoverContentVC(std::vector<std::string> data, std::string currentSelection)
    : DelegatingPopoverContentVC("GenrePopoverContentVC", kContentSize, true, std::move(data),
                                 std::move(currentSelection)) {
    registerNib();
}

void GenrePopoverContentVC::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { registerPopoverNib("GenrePopoverContentVC", kContentSize); });
}
