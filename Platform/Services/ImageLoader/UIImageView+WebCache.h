#pragma once
// UIImageView(WebCache): loads a remote image into an image view through the
// shared image loader. Asking for another URL (or cancelling) drops the
// view's running load, so an earlier answer never lands on the view.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Services/ImageLoader/SDWebImageManager.h"
#include "UIKit/UIImageView.h"

// Shows the placeholder (none clears the image) until the image arrives; the
// completion runs when the load ends, with or without an image, unless the
// view asked for another load first. No URL ends at once with an error. The
// picture is decoded no larger than the view needs (drawnSideOf).
void setImageWithURL(const std::shared_ptr<UIImageView>& imageView, const std::optional<std::string>& url,
                     std::shared_ptr<UIImage> placeholder = nullptr,
                     SDWebImageCompletionWithFinishedBlock completed = nullptr, unsigned options = 0);
void cancelCurrentImageLoad(const UIImageView& imageView);
// The URL of the view's running load, if any.
std::optional<std::string> currentImageURL(const UIImageView& imageView);
// The view's longer side in the main screen's pixels, for the image loader;
// 0 while the view has no size, and for a view that does not scale pictures
// (its content mode draws them at their own size).
std::size_t drawnSideOf(const UIView& view);
