#pragma once
// The section header of the downloaded-files grid: a FilesSectionHeaderView
// across its whole width, at its bottom edge.
#include <memory>
#include <string>

#include "UIKit/UICollectionReusableView.h"
#include "Views/FilesSectionHeaderView.h"

class FilesCollectionReusableView : public UICollectionReusableView {
public:
    explicit FilesCollectionReusableView(CGRect frame = CGRectZero);

    static const std::string& reuseIdentifier();

    // Builds the header once, however often it is called.
    void commonInit();
    void updateHeaderText(const std::string& text);

    bool didInit() const { return _init; }
    const std::shared_ptr<FilesSectionHeaderView>& headerView() const { return _headerView; }

private:
    std::shared_ptr<FilesSectionHeaderView> _headerView;
    bool _init = false;
};
