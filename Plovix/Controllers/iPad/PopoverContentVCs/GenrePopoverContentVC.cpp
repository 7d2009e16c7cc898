/*
 * Builds the genre list at its fixed 200 by 240 size with flashing scroll indicators, registering
 * its nib only the first time one is constructed.
 */
#include "Controllers/iPad/PopoverContentVCs/GenrePopoverContentVC.h"

#include "Foundation/Dispatch.h"

GenrePopoverContentVC::GenrePopoverContentVC(std::vector<std::string> data, std::string currentSelection)
    : DelegatingPopoverContentVC("GenrePopoverContentVC", kContentSize, true, std::move(data),
                                 std::move(currentSelection)) {
    registerNib();
}

void GenrePopoverContentVC::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] { registerPopoverNib("GenrePopoverContentVC", kContentSize); });
}
