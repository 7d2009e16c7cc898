#pragma once
#include <optional>

#include "CoreData/MagicalRecord.h"

// Runs a background save and waits (at most 20 s) for its completion on the
// main queue; whether it succeeded, and its error when asked for.
bool saveInBackgroundAndWait(MagicalRecord::SaveBlock block, std::optional<NSError>* error = nullptr);
