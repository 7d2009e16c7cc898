#pragma once
// A drawn screen held against a picture kept in the source tree (looked at
// by a person when it was kept). PLOVIX_UPDATE_SNAPSHOTS=1 keeps the drawn
// picture instead; a picture that differs is written under the build folder's
// snapshot-failures/ for a look.
#include <string>

#include "UIKit/CGImage.h"

// folder is relative to the source tree, e.g. "tests/Plovix/Controllers/WebPages/Snapshots".
void expectLooksAsKept(const CGImageRef& shot, const std::string& folder, const std::string& name);
