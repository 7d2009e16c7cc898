#pragma once
// The menu's catalogue-update indicator: a spinning icon and a percentage.
// Starts invisible; the catalogue update shows, advances and hides it.
#include <memory>
#include <string_view>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

inline constexpr std::string_view kTransformAnimationKey = "transform.rotation";

class SyncView : public UIView {
public:
    static constexpr double kFadeDuration = 0.3;
    static constexpr double kTurnDuration = 1.2;

    explicit SyncView(CGRect frame = CGRectZero);

    void show(bool show, bool animated);
    void updatedProgress(CGFloat fraction);
    void reset();
    void startAnimating();
    void stopAnimating();

    std::shared_ptr<UIImageView> icon() const { return _icon.lock(); }
    std::shared_ptr<UILabel> progressLabel() const { return _progressLabel.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

    // Registers the nib "SyncView" (once).
    static void registerNib();

private:
    std::weak_ptr<UIImageView> _icon;
    std::weak_ptr<UILabel> _progressLabel;
};
