#pragma once
// Process-wide singletons (+shared) are created on first use and registered
// here, so a test can tear every one of them down and start again ("restart").
#include <functional>
#include <memory>
#include <mutex>

namespace detail {
void registerSingletonReset(std::function<void()> reset);
}

// Destroys every singleton created so far; the next shared() makes a new one.
void resetAllSingletons();

// Process-wide state that is not a SharedInstance: arm() on each use makes
// the next restart run the reset (a restart forgets what was registered).
// Lives as a static for the whole run.
class SingletonResetSlot {
public:
    explicit SingletonResetSlot(std::function<void()> reset) : _reset(std::move(reset)) {}
    void arm() {
        std::lock_guard lock(_mutex);
        if (_armed) return;
        _armed = true;
        detail::registerSingletonReset([this] {
            {
                std::lock_guard l(_mutex);
                _armed = false;
            }
            _reset();
        });
    }

private:
    std::mutex _mutex;
    bool _armed = false;
    std::function<void()> _reset;
};

// Usage: static std::shared_ptr<Foo> shared() { return SharedInstance<Foo>::get(); }
template <typename T>
class SharedInstance {
public:
    static std::shared_ptr<T> get() {
        std::lock_guard lock(mutex());
        auto& slot = instance();
        if (!slot) {
            slot = std::make_shared<T>();
            detail::registerSingletonReset([] {
                std::shared_ptr<T> old;
                {
                    std::lock_guard l(mutex());
                    old.swap(instance());
                }
            });
        }
        return slot;
    }

private:
    static std::recursive_mutex& mutex() {
        static std::recursive_mutex m;
        return m;
    }
    static std::shared_ptr<T>& instance() {
        static std::shared_ptr<T> p;
        return p;
    }
};
