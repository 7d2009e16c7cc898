#pragma once
// The import targets' store: a fresh application store in the sandbox, the
// seed catalogue's titles in it, and a way to wait for an import's end.
#include <functional>

namespace fuzz {

// Opens a new store holding a small generated catalogue; called again every
// few hundred inputs so the file stays small.
void openCatalogueStore();
// Starts an import with a completion that takes the result and waits for it;
// true when it succeeded.
bool importAndWait(const std::function<void(std::function<void(bool)> done)>& start);

}  // namespace fuzz
