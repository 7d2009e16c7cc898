#pragma once
// A row of equal segments (title, optional details line, optional badge);
// the selected one carries a bar along its bottom. Sends value-changed when
// the selection changes. Style properties are read while setSegments builds.
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "QKSegmentButton.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIFont.h"

// Keys of a segment dictionary (string values; a missing key means no line).
inline constexpr std::string_view kQKSegmentTitleKey = "kQKSegmentTitleKey";
inline constexpr std::string_view kQKSegmentDetailsKey = "kQKSegmentDetailsKey";

class QKSegmentedControl : public UIControl {
public:
    // init uses the empty frame.
    explicit QKSegmentedControl(CGRect frame = CGRectZero);

    // Rebuilds every segment from the dictionaries, then selects segment 0
    // (sending value-changed) when there is any.
    void setSegments(const std::vector<nlohmann::json>& segments);
    long long selectedIndex() const { return _selectedIndex; }
    void setSelectedIndex(long long index);
    // Selects without an event (restoring a stored choice).
    void updateSelectedIndex(long long index);
    void updateBageCounter(long long count, long long segmentIndex);
    void segmentButtonClicked(UIControl& button);

    CGSize segmentSize() const { return _segmentSize; }
    void setSegmentSize(CGSize s) { _segmentSize = s; }
    CGSize separatorSize() const { return _separatorSize; }
    void setSeparatorSize(CGSize s) { _separatorSize = s; }
    float selectorHeight() const { return _selectorHeight; }
    void setSelectorHeight(float h) { _selectorHeight = h; }
    UIColor selectorColor() const { return _selectorColor; }
    void setSelectorColor(UIColor c) { _selectorColor = c; }
    UIColor separatorColor() const { return _separatorColor; }
    void setSeparatorColor(UIColor c) { _separatorColor = c; }
    UIColor titleLabelColor() const { return _titleLabelColor; }
    void setTitleLabelColor(UIColor c) { _titleLabelColor = c; }
    const UIFont& titleLabelFont() const { return _titleLabelFont; }
    void setTitleLabelFont(UIFont f) { _titleLabelFont = std::move(f); }
    UIColor detailsLabelColor() const { return _detailsLabelColor; }
    void setDetailsLabelColor(UIColor c) { _detailsLabelColor = c; }
    const UIFont& detailsLabelFont() const { return _detailsLabelFont; }
    void setDetailsLabelFont(UIFont f) { _detailsLabelFont = std::move(f); }
    float labelsDistance() const { return _labelsDistance; }
    void setLabelsDistance(float d) { _labelsDistance = d; }
    UIColor bagesColor() const { return _bagesColor; }
    void setBagesColor(UIColor c) { _bagesColor = c; }
    const UIFont& bagesFont() const { return _bagesFont; }
    void setBagesFont(UIFont f) { _bagesFont = std::move(f); }
    const std::vector<std::shared_ptr<QKSegmentButton>>& segmentButtons() const { return _segmentButtons; }
    void setSegmentButtons(std::vector<std::shared_ptr<QKSegmentButton>> b) { _segmentButtons = std::move(b); }

private:
    void setup();

    long long _selectedIndex = 0;
    CGSize _segmentSize{140, 60};
    CGSize _separatorSize{1, 34};
    float _selectorHeight = 6;
    UIColor _selectorColor = UIColor::whiteColor();
    UIColor _separatorColor = UIColor::whiteColor();
    UIColor _titleLabelColor = UIColor::whiteColor();
    UIFont _titleLabelFont = UIFont::fontWithName("HelveticaNeue-Light", 21);
    UIColor _detailsLabelColor = UIColor::whiteColor();
    UIFont _detailsLabelFont = UIFont::fontWithName("HelveticaNeue-Light", 12);
    float _labelsDistance = 0;
    UIColor _bagesColor = UIColor::whiteColor();
    UIFont _bagesFont = UIFont::fontWithName("HelveticaNeue", 10);
    std::vector<std::shared_ptr<QKSegmentButton>> _segmentButtons;
};
