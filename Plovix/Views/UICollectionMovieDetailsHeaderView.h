#pragma once
// The section header of the movie details grids: a MovieDetailsSectionHeaderView
// across its whole width, at its bottom edge.
#include <memory>
#include <string>

#include "UIKit/UICollectionReusableView.h"
#include "UIKit/UILabel.h"
#include "Views/MovieDetailsSectionHeaderView.h"

class UICollectionMovieDetailsHeaderView : public UICollectionReusableView {
public:
    explicit UICollectionMovieDetailsHeaderView(CGRect frame = CGRectZero);

    static const std::string& reuseIdentifier();

    // Builds the header once, however often it is called.
    void commonInit();
    void updateHeaderText(const std::string& text);

    bool didInit() const { return _init; }
    const std::shared_ptr<MovieDetailsSectionHeaderView>& headerView() const { return _headerView; }
    std::shared_ptr<UILabel> headerTitleLabel() const { return _headerTitleLabel.lock(); }

private:
    std::shared_ptr<MovieDetailsSectionHeaderView> _headerView;
    std::weak_ptr<UILabel> _headerTitleLabel;
    bool _init = false;
};
