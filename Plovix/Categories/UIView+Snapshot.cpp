/*
 * Both snapshots wait for pending screen updates; the rect version uses zero cap insets.
 */
#include "UIView+Snapshot.h"

#include "UIKit/Render/UIViewSnapshotting.h"

std::shared_ptr<UIView> snapshot(UIView& view) { return snapshotViewAfterScreenUpdates(view, true); }

std::shared_ptr<UIView> snapshotWithRect(UIView& view, CGRect rect) {
    return resizableSnapshotViewFromRect(view, rect, true, UIEdgeInsetsZero);
}
