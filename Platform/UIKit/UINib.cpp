/*
 * Keeps a process-wide map from nib name to builder behind one mutex and turns a lookup into a
 * UINib that holds a copy of the builder. Instantiating runs the builder, connects the outlets on
 * the owner, then awakes each top-level object and, for views, every subview beneath it.
 */
#include "UINib.h"

#include <map>
#include <mutex>

#include "Foundation/NSLog.h"
#include "Foundation/Singleton.h"
#include "UIView.h"

namespace {
std::mutex gUINibMutex;
// A function-local static, so the map exists on first use regardless of static initialisation
// order.
std::map<std::string, UINib::Builder>& registry() {
    static std::map<std::string, UINib::Builder> r;
    return r;
}

// Nibs are registered again on first use after a reset (dispatch_once).
const GlobalStateReset kUINibReset(ResetStage::State, [] {
    std::lock_guard lock(gUINibMutex);
    registry().clear();
});

void awake(const std::shared_ptr<UIResponder>& object) {
    if (!object) return;
    object->awakeFromNib();
    if (auto view = std::dynamic_pointer_cast<UIView>(object)) {
        // Copies the subview list so an awakeFromNib that adds or removes subviews does not
        // disturb the walk.
        auto subs = view->subviews();
        for (auto& s : subs) awake(s);
    }
}
}  // namespace

void UINib::registerNib(const std::string& name, Builder builder) {
    std::lock_guard lock(gUINibMutex);
    // Registering again under the same name replaces the earlier builder.
    registry()[name] = std::move(builder);
}

void UINib::unregisterNib(const std::string& name) {
    std::lock_guard lock(gUINibMutex);
    registry().erase(name);
}

bool UINib::hasNib(const std::string& name) {
    std::lock_guard lock(gUINibMutex);
    return registry().count(name) > 0;
}

std::shared_ptr<UINib> UINib::nibWithNibName(const std::string& name) {
    std::lock_guard lock(gUINibMutex);
    auto it = registry().find(name);
    if (it == registry().end()) return nullptr;
    // The builder is copied out under the lock, so the returned nib keeps working after
    // unregisterNib.
    return std::make_shared<UINib>(name, it->second);
}

std::vector<std::shared_ptr<UIResponder>> UINib::loadNibNamed(const std::string& name,
                                                              const std::shared_ptr<UIResponder>& owner) {
    auto nib = nibWithNibName(name);
    if (!nib) {
        PLog("UINib", "Could not load NIB in bundle with name '{}'", name);
        return {};
    }
    return nib->instantiateWithOwner(owner);
}

std::vector<std::shared_ptr<UIResponder>> UINib::instantiateWithOwner(const std::shared_ptr<UIResponder>& owner) const {
    // A nib made with an empty builder yields no objects.
    if (!_builder) return {};
    Contents c = _builder(owner);
    // Outlets are connected before any awakeFromNib, so awake code sees the owner wired up;
    // without an owner the outlets are dropped.
    if (owner)
        for (auto& [outlet, object] : c.outlets) owner->setOutlet(outlet, object);
    for (auto& o : c.topLevelObjects) awake(o);
    return c.topLevelObjects;
}
