#pragma once
// A drawn screen held against a picture kept in the source tree (looked at
// by a person when it was kept). PLOVIX_UPDATE_SNAPSHOTS=1 keeps the drawn
// picture instead; a picture that differs is written under the build folder's
// snapshot-failures/ for a look.
#include <cstddef>
#include <memory>
#include <string>

#include "UIKit/CGImage.h"
#include "UIKit/UIImage.h"

// folder is relative to the source tree, e.g. "tests/Plovix/Controllers/WebPages/Snapshots".
void expectLooksAsKept(const CGImageRef& shot, const std::string& folder, const std::string& name);

// A poster of its own colour for each index (a vertical shade with a dark
// band), for image loads answered in pictures that are kept.
std::shared_ptr<UIImage> colouredPoster(std::size_t index);
