#pragma once
// A progress bar: a track the width of the view and a fill from its left
// edge in proportion to the progress (0 to 1).
#include <optional>

#include "UIColor.h"
#include "UIView.h"

class UIProgressView : public UIView {
public:
    explicit UIProgressView(CGRect frame = CGRectZero);

    float progress() const { return _progress; }
    // Clamped to 0...1; a value that is not a number counts as 0.
    void setProgress(float progress, bool animated = false);
    std::optional<UIColor> progressTintColor() const { return _progressTint; }
    void setProgressTintColor(std::optional<UIColor> c);
    std::optional<UIColor> trackTintColor() const { return _trackTint; }
    void setTrackTintColor(std::optional<UIColor> c);

    void drawRect(CGRect rect) override;

private:
    float _progress = 0;
    std::optional<UIColor> _progressTint, _trackTint;
};
