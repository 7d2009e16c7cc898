/*
 * Keeps a mutex-guarded list of shared registrations, each pairing a name and sender filter with a
 * block and an optional queue. A post copies the matching registrations under the lock, then calls
 * them outside it, either directly or through their queue, so blocks may add or remove observers
 * while being called. Removal clears each registration's alive flag, which every delivery checks,
 * so a copied or queued delivery for a removed observer does not run. A process-wide reset empties
 * the default center.
 */
#include "NSNotificationCenter.h"

#include <algorithm>
#include <atomic>

#include "NSRunLoop.h"
#include "Singleton.h"

// Derives from the token type so the token handed out by the block form is the registration
// itself.
struct NSNotificationCenter::Registration : NSNotificationObserverToken {
    std::string name;
    const void* object = nullptr;
    const void* observer = nullptr;
    dispatch_queue_t queue;
    NSNotificationBlock block;
    // Atomic because a queued delivery may read it on another thread while removal writes it.
    std::atomic<bool> alive{true};

    // An empty name or a null object is a wildcard: a registration with name "" and object A
    // matches every name posted by A.
    bool matches(const NSNotification& note) const {
        return (name.empty() || name == note.name) && (object == nullptr || object == note.object);
    }
};

namespace {
// Registered at the State reset stage so a global reset drops every observer.
const GlobalStateReset kNotificationCenterReset(ResetStage::State,
                                                [] { NSNotificationCenter::defaultCenter().removeAllObservers(); });
}  // namespace

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    static NSNotificationCenter center;
    return center;
}

NSObserverToken NSNotificationCenter::addObserverForName(std::string name, const void* object, dispatch_queue_t queue,
                                                         NSNotificationBlock block) {
    auto reg = std::make_shared<Registration>();
    reg->name = std::move(name);
    reg->object = object;
    // The block form uses the registration's own address as the observer, so token removal can
    // reuse the pointer-based removal.
    reg->observer = reg.get();
    reg->queue = std::move(queue);
    reg->block = std::move(block);
    std::lock_guard lock(_mutex);
    _registrations.push_back(reg);
    return reg;
}

void NSNotificationCenter::addObserver(const void* observer, std::string name, const void* object,
                                       NSNotificationBlock block) {
    auto reg = std::make_shared<Registration>();
    reg->name = std::move(name);
    reg->object = object;
    reg->observer = observer;
    // No queue is set here, so receiver-form blocks always run on the posting thread.
    reg->block = std::move(block);
    std::lock_guard lock(_mutex);
    _registrations.push_back(std::move(reg));
}

void NSNotificationCenter::removeObserver(const NSObserverToken& token) {
    if (!token) return;
    removeObserver(static_cast<const void*>(static_cast<const Registration*>(token.get())));
}

void NSNotificationCenter::removeObserver(const void* observer) {
    // Declared before the lock guard, so the removed blocks are destroyed after the lock is
    // released.
    std::vector<std::shared_ptr<Registration>> removed;
    std::lock_guard lock(_mutex);
    // stable_partition keeps the survivors in registration order, which is the order posts reach
    // them, and moves matches to the tail.
    auto it = std::stable_partition(_registrations.begin(), _registrations.end(),
                                    [&](const auto& r) { return r->observer != observer; });
    for (auto r = it; r != _registrations.end(); ++r) {
        (*r)->alive = false;
        removed.push_back(std::move(*r));
    }
    _registrations.erase(it, _registrations.end());
}

void NSNotificationCenter::removeObserver(const void* observer, std::string_view name, const void* object) {
    // Freed after the lock is released: a block's captures may call back in.
    std::vector<std::shared_ptr<Registration>> removed;
    std::lock_guard lock(_mutex);
    auto it = std::stable_partition(_registrations.begin(), _registrations.end(), [&](const auto& r) {
        // The observer must match exactly; an empty name or null object widens the match.
        bool match =
            r->observer == observer && (name.empty() || r->name == name) && (object == nullptr || r->object == object);
        return !match;
    });
    for (auto r = it; r != _registrations.end(); ++r) {
        (*r)->alive = false;
        removed.push_back(std::move(*r));
    }
    _registrations.erase(it, _registrations.end());
}

void NSNotificationCenter::postNotification(const NSNotification& note) {
    // The snapshot holds shared pointers, so a registration removed mid-post stays alive until
    // delivery ends.
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard lock(_mutex);
        for (auto& r : _registrations)
            if (r->matches(note)) targets.push_back(r);
    }
    for (auto& r : targets) {
        // An observer removed by an earlier one during this post is not called.
        if (!r->alive) continue;
        // With no queue, or the main queue while already on the main thread, the block runs now;
        // otherwise it goes through the queue, capturing the registration and a copy of the note
        // so both outlive this call.
        if (!r->queue || (r->queue->isMain() && NSThreadIsMainThread())) {
            r->block(note);
        } else {
            r->queue->async([r, note] {
                if (r->alive) r->block(note);
            });
        }
    }
}

void NSNotificationCenter::postNotificationName(std::string name, const void* object, nlohmann::json userInfo) {
    NSNotification note;
    note.name = std::move(name);
    note.object = object;
    note.userInfo = std::move(userInfo);
    // The note's objectValue stays empty here; the other post form leaves object null, so only
    // observers with a null sender filter receive it.
    postNotification(note);
}

void NSNotificationCenter::postNotificationNameWithObjectValue(std::string name, nlohmann::json objectValue,
                                                               nlohmann::json userInfo) {
    NSNotification note;
    note.name = std::move(name);
    note.objectValue = std::move(objectValue);
    note.userInfo = std::move(userInfo);
    postNotification(note);
}

// Counts registrations, not receivers: one receiver observing two names counts twice.
std::size_t NSNotificationCenter::observerCount() const {
    std::lock_guard lock(_mutex);
    return _registrations.size();
}

void NSNotificationCenter::removeAllObservers() {
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard lock(_mutex);
        // Swapped out under the lock; flags are cleared and blocks destroyed outside it.
        removed.swap(_registrations);
    }
    for (auto& r : removed) r->alive = false;
}
