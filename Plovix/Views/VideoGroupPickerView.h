#pragma once
// The wheel with which the iPhone details screen of a TV show or a music
// artist chooses a season or a group of videos.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Models/ArtworkType.h"
#include "UIKit/UIPickerView.h"

class ArtworkEntity;

class VideoGroupPickerView : public UIPickerView, public UIPickerViewDataSource, public UIPickerViewDelegate {
public:
    // Call setUp() once the picker is owned by a shared pointer (create() does both).
    explicit VideoGroupPickerView(CGRect frame = CGRectZero);
    static std::shared_ptr<VideoGroupPickerView> create(CGRect frame);
    // Makes the picker its own data source and delegate.
    void setUp();

    void willMoveToSuperview(UIView* newSuperview) override;

    // Fills the rows from the title and preselects its current group.
    void updateWithArtwork(const ArtworkEntity& artwork);
    std::optional<std::int64_t> selectedGroupNumber() const { return _currentGroupNumber; }

    const std::vector<std::int64_t>& groupNumbers() const { return _groupNumbers; }
    ArtworkType artworkType() const { return _artworkType; }
    std::optional<std::int64_t> currentGroupNumber() const { return _currentGroupNumber; }
    void setCurrentGroupNumber(std::optional<std::int64_t> n) { _currentGroupNumber = n; }

    long numberOfComponentsInPickerView(UIPickerView&) override { return 1; }
    long pickerViewNumberOfRowsInComponent(UIPickerView&, long) override {
        return static_cast<long>(_groupNumbers.size());
    }
    std::optional<std::string> pickerViewTitleForRowForComponent(UIPickerView&, long row, long component) override;
    std::optional<NSAttributedString> pickerViewAttributedTitleForRowForComponent(UIPickerView&, long row,
                                                                                  long component) override;
    void pickerViewDidSelectRowInComponent(UIPickerView&, long row, long component) override;

private:
    std::string rowTitle(long row) const;

    std::vector<std::int64_t> _groupNumbers;
    ArtworkType _artworkType = ArtworkTypeMovie;
    std::optional<std::int64_t> _currentGroupNumber;
};
