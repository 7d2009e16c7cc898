#pragma once
// Screens drawn in tests held against the pictures kept beside the tests
// (looked at when they were made). PLOVIX_UPDATE_SNAPSHOTS=1 writes the
// pictures anew; a picture that differs is written to the build's
// snapshot-failures folder for a look.
#include <memory>
#include <string>

#include "UIKit/CGImage.h"
#include "UIKit/UIImage.h"

namespace testing_support {

// Adds a test failure when shot differs from the picture kept at keptPath
// by more than antialiasing would (one pixel in 500).
void expectLooksAsKept(const CGImage& shot, const std::string& keptPath, const std::string& name);

// A poster of its own colour for the index: a vertical shade with a band.
std::shared_ptr<UIImage> colouredPoster(std::size_t index);

}  // namespace testing_support
