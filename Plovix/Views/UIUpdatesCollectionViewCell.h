#pragma once
// The grid cell of one news entry on the updates screens: poster and date.
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

class UIUpdatesCollectionViewCell : public UICollectionViewCell {
public:
    using UICollectionViewCell::UICollectionViewCell;

    // The cell from the device's nib (the frame is not applied).
    static std::shared_ptr<UIUpdatesCollectionViewCell> create(CGRect frame);
    static const std::string& reuseIdentifier();
    static void registerNibs();

    // Shows a news entry (a dictionary with "date" and "posterURL" texts).
    // Only the fetch for the entry shown last may set the poster.
    void reloadWithUpdateItem(const nlohmann::json& item);

    std::shared_ptr<UIImageView> posterImageView() const { return _posterImageView.lock(); }
    std::shared_ptr<UIActivityIndicatorView> indicatorView() const { return _indicatorView.lock(); }
    std::shared_ptr<UILabel> dateLabel() const { return _dateLabel.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::weak_ptr<UIImageView> _posterImageView;
    std::weak_ptr<UIActivityIndicatorView> _indicatorView;
    std::weak_ptr<UILabel> _dateLabel;
    std::string _posterURL;
};
