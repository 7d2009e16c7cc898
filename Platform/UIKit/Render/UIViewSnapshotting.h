#pragma once
// Snapshot views, as the platform makes them: a new view, sized like the
// part of the view it shows, whose layer holds a picture of that part drawn
// now (at the main screen's scale). The view pictured is left as it was.
#include <memory>

#include "UIKit/CGGeometry.h"
#include "UIKit/UIView.h"

// afterUpdates runs the pending layout before drawing; without it the tree
// is drawn as it stands. Nothing for a view of zero size.
std::shared_ptr<UIView> snapshotViewAfterScreenUpdates(UIView& view, bool afterUpdates);
// Only rect (in the view's bounds coordinates); the picture stretches by the
// cap insets when the snapshot view is resized. Nothing for an empty rect.
std::shared_ptr<UIView> resizableSnapshotViewFromRect(UIView& view, CGRect rect, bool afterUpdates,
                                                      UIEdgeInsets capInsets);
