/*
 * Lists an artwork's seasons or music groups in a picker that is its own data source and delegate.
 * Use create, so that setUp runs once the picker is held by a shared pointer. updateWithArtwork
 * fills _groupNumbers from highest to lowest and selects the artwork's active group. Choosing a
 * row records that row's group in _currentGroupNumber.
 */
#include "Views/VideoGroupPickerView.h"

#include <algorithm>

#include <fmt/format.h>

#include "CoreData/Entities/ArtworkEntity.h"

VideoGroupPickerView::VideoGroupPickerView(CGRect frame) : UIPickerView(frame) { setShowsSelectionIndicator(true); }

// setUp runs after make_shared because it takes the picker's own shared pointer through
// sharedView.
std::shared_ptr<VideoGroupPickerView> VideoGroupPickerView::create(CGRect frame) {
    auto picker = std::make_shared<VideoGroupPickerView>(frame);
    picker->setUp();
    return picker;
}

void VideoGroupPickerView::setUp() {
    auto self = std::static_pointer_cast<VideoGroupPickerView>(sharedView());
    setDataSource(std::weak_ptr<UIPickerViewDataSource>(self));
    setDelegate(std::weak_ptr<UIPickerViewDelegate>(self));
}

void VideoGroupPickerView::willMoveToSuperview(UIView* newSuperview) {
    UIPickerView::willMoveToSuperview(newSuperview);
    // The background is set again each time the picker is moved to a superview.
    setBackgroundColor(UIColor::blackColor());
}

void VideoGroupPickerView::updateWithArtwork(const ArtworkEntity& artwork) {
    _artworkType = artworkTypeFrom(artwork.type());
    _currentGroupNumber = artwork.activeGroupNumber();
    _groupNumbers.clear();
    // The numbers go down: three seasons plus a zero season give 3, 2, 1, 0. With no season count
    // the list holds only 0, or nothing at all.
    for (std::int64_t n = artwork.seasonsCount().value_or(0); n >= 1; --n) _groupNumbers.push_back(n);
    if (artwork.hasZeroSeason().value_or(false)) _groupNumbers.push_back(0);
    reloadAllComponents();
    if (!_currentGroupNumber) return;
    auto it = std::find(_groupNumbers.begin(), _groupNumbers.end(), *_currentGroupNumber);
    // An active group missing from the list leaves the picker's selection as it was.
    if (it != _groupNumbers.end()) selectRow(static_cast<long>(it - _groupNumbers.begin()), 0, false);
}

std::string VideoGroupPickerView::rowTitle(long row) const {
    // A row outside the list gets an empty title instead of reading past the end.
    if (row < 0 || row >= static_cast<long>(_groupNumbers.size())) return "";
    std::int64_t group = _groupNumbers[static_cast<std::size_t>(row)];
    // A TV show reads like "SEASON 2"; every other type takes the music group title for the
    // number.
    if (_artworkType == ArtworkTypeTVShow) return fmt::format("{} {}", "SEASON", group);
    return ArtworkEntity::musicGroupTitle(group);
}

std::optional<std::string> VideoGroupPickerView::pickerViewTitleForRowForComponent(UIPickerView&, long row, long) {
    return rowTitle(row);
}

std::optional<NSAttributedString> VideoGroupPickerView::pickerViewAttributedTitleForRowForComponent(UIPickerView&,
                                                                                                    long row, long) {
    NSAttributes attributes;
    attributes.foregroundColor = UIColor::whiteColor();
    // White text shows against the black background set in willMoveToSuperview.
    return NSAttributedString(rowTitle(row), attributes);
}

void VideoGroupPickerView::pickerViewDidSelectRowInComponent(UIPickerView&, long row, long) {
    // An empty list or a row out of range leaves the current group unchanged.
    if (_groupNumbers.empty() || row < 0 || row >= static_cast<long>(_groupNumbers.size())) return;
    _currentGroupNumber = _groupNumbers[static_cast<std::size_t>(row)];
}
