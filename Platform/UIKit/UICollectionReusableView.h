#pragma once
// A view a collection view reuses: a reuse identifier, prepareForReuse, and
// the layout attributes it is given.
#include <optional>
#include <string>

#include "UICollectionViewLayoutAttributes.h"
#include "UIView.h"

class UICollectionReusableView : public UIView {
public:
    explicit UICollectionReusableView(CGRect frame = CGRectZero) : UIView(frame) {}
    const std::optional<std::string>& reuseIdentifier() const { return _reuseIdentifier; }
    void setReuseIdentifier(std::optional<std::string> id) { _reuseIdentifier = std::move(id); }
    virtual void prepareForReuse() {}
    virtual void applyLayoutAttributes(const UICollectionViewLayoutAttributes& attributes);

private:
    std::optional<std::string> _reuseIdentifier;
};
